// Start-up and the command loop: the command line, the files, the form,
// and the loop that shows the record and reads one command key at a time.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/editor.h"
#include "input/field.h"
#include "screen/charset.h"
#include "screen/form.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/console.h"
#include "system/files.h"
#include "system/locale.h"
#include "system/process.h"
#include "userfile/purge.h"
#include "userfile/record.h"
#include "userfile/stamp.h"

#ifndef SYSOP_VERSION
#define SYSOP_VERSION "1.0"
#endif
#ifndef SYSOP_INSTALLED_HELP
#define SYSOP_INSTALLED_HELP "/usr/local/share/sysop/sysop.hlp"
#endif

namespace {

const char* const Banner = "Zarn's Sysop Utility 10 July 84";

const char* const UsageLine = "usage: sysop [--help] [--version] [--] [path]\n";

const char* const Usage =
    "Edits a bulletin board's caller file (user.bbs in the current directory\n"
    "unless a path is given) on a 24 x 80 terminal. Press ? in the editor for\n"
    "help on its commands.\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "  --          what follows is a path, even when it starts with -\n";

// How often the file is looked at while the editor waits for a command.
const int IdleLookMillis = 1000;

// The next key, with a look at the file about once a second while none
// comes and the record on the form holds no unsaved change.
int NextCommandKey(FormState* form) {
    IdleWatch watch;
    StartIdleWatch(&watch);
    while (!RecordChanged(*form) && form->InFile && !WaitForKey(IdleLookMillis)) {
        // The journal's log is folded back while nothing is typed, never in
        // the command that filled it.
        JournalTidy(&form->Changes);
        RefreshIfChanged(form, &watch);
    }
    return GetCommandKey();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line{"", false, false, ""};
    // The shell has split the words already: an argument is a path whole,
    // blanks, commas and plus signs included.
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;  // names no file
        if (optionsEnded || argument[0] != '-') {
            line.Path = argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            line.ShowHelp = true;
        } else if (argument == "--version") {
            line.ShowVersion = true;
        } else if (line.UnknownOption.empty()) {
            line.UnknownOption = argument;
        }
    }
    if (line.Path.empty()) line.Path = "user.bbs";
    return line;
}

std::vector<std::string> HelpFileCandidates(const std::string& programPath) {
    std::vector<std::string> paths = {"sysop.hlp"};
    // An install into another prefix than the configured one keeps its
    // help file in the same place relative to the program.
    size_t slash = programPath.rfind('/');
    if (slash != std::string::npos)
        paths.push_back(programPath.substr(0, slash) + "/../share/sysop/sysop.hlp");
    paths.push_back(SYSOP_INSTALLED_HELP);
    return paths;
}

bool StartEditor(FormState* form, const std::string& userPath,
                 const std::vector<std::string>& helpPaths, int* openError) {
    JournalDetach(&form->Changes);
    *form = FormState();
    form->Path = userPath;
    // Before anything is drawn, so a file that will not open is reported
    // on the shell's own screen.
    form->File = FileOpen(form->Path.c_str(), OpenReadWrite);
    if (form->File < 0) {
        if (openError) *openError = errno;
        return false;
    }
    AnswerBuffer[0] = 0;
    OpenHelpFile(helpPaths);
    TerminalUtf8 = LocaleIsUtf8();
    InitTerminalGeometry();
    ResetScreen();
    ClearScreen();
    // First of all: the callers a purge stopped after its swap left under
    // temporary names belong in the old-records file before anything else
    // happens to this file.
    FinishResult finished = FinishEarlierPurge(form->File, form->Path);
    JournalAttach(&form->Changes, form->Path, "sysop");
    WriteDateStamp(TodayStamp);
    DrawEditorForm();
    ShowStatus(Banner);
    if (form->Changes.State == JournalNotOne) {
        char message[60];
        FormatString(message, sizeof message, "%.32s is not a journal", JournalName(form->Changes).c_str());
        ShowStatus(message);
    }
    if (finished.Outcome == FinishDone) ShowStatus("Earlier purge finished");
    if (finished.Outcome == FinishFailed) ShowFileFailure("Cant make %.24s", finished.Name);
    // An empty file shows an empty record, which a save appends.
    if (!LoadRecord(form, 1)) TakeRecord(form, 1, form->Record, false);
    return true;
}

void RedrawScreen() {
    // The model holds the screen as it stands, the status line included.
    SendWholeScreen();
}

bool RunOneCommand(FormState* form) {
    ShowFormRecord(*form);
    MoveCursor(0, 0);
    PutString("Command: ");
    EraseToEndOfLine();
    // Enter runs a command only on a focused field; otherwise it and the
    // blank are passed over without disarming a second Q.
    int key;
    do {
        key = NextCommandKey(form);
    } while (!InputEnded && ((key == 13 && form->Focus < 0) || key == ' '));
    if (InputEnded) return false;
    // Not a command: a second Q after a failed save stays armed.
    if (key == KeyCtrlL || key == KeyRedraw) {
        RedrawScreen();
        return true;
    }
    DispatchCommand(form, key);
    return !InputEnded;
}

void CommandLoop(FormState* form) {
    while (RunOneCommand(form)) {
    }
    // The terminal went away: keep what was changed and end as quit does.
    EndEditor(form, 0, true);
}

int SysopMain(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line = ParseCommandLine(arguments);
    if (!line.UnknownOption.empty()) {
        std::fprintf(stderr, "sysop: unknown option %s\n%s", line.UnknownOption.c_str(), UsageLine);
        return 2;
    }
    if (line.ShowHelp) {
        std::fputs(UsageLine, stdout);
        std::fputs(Usage, stdout);
        return 0;
    }
    if (line.ShowVersion) {
        std::fputs("sysop " SYSOP_VERSION "\n", stdout);
        return 0;
    }
    // A form that does not fit would be drawn garbled; say so before the
    // screen is touched. A terminal that gives no size is taken at its word.
    unsigned rows, columns;
    if (!WindowFits(&rows, &columns)) {
        std::fprintf(stderr, "sysop: the terminal is %ux%u; the form needs %dx%d\n", columns,
                     rows, FormColumns, FormRows);
        return 2;
    }
    FormState form;
    int openError = 0;
    if (!StartEditor(&form, line.Path, HelpFileCandidates(RunningProgramPath()), &openError)) {
        std::fprintf(stderr, "sysop: Cant find %s: %s\n", line.Path.c_str(), std::strerror(openError));
        return 1;
    }
    // Only now does the terminal change: raw keys, the alternate screen.
    ConsoleStart();
    CommandLoop(&form);
}
