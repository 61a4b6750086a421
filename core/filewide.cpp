// The commands that read other records or rewrite the file: find, mark
// old, purge, and the walk to the next marked record. The record layer
// does the work and says how it went; the messages are said here.
#include <cstdio>
#include <cstring>

#include "core/answers.h"
#include "core/editor.h"
#include "core/walkdriver.h"
#include "journal/journal.h"
#include "input/field.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "system/console.h"
#include "system/process.h"
#include "userfile/find.h"
#include "userfile/markold.h"
#include "userfile/purge.h"
#include "userfile/record.h"
#include "userfile/survey.h"

namespace {

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Back on record, read from the user file; an empty record, which a save
// appends, when the file no longer has it.
void ReturnTo(FormState* form, uint16_t record) {
    if (LoadRecord(form, record)) return;
    UserRecord empty;
    std::memset(&empty, 0, sizeof empty);
    TakeRecord(form, record, empty, false);
}

}  // namespace

void FindCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Find Someone");
    EntryResult entry = PromptEntry("Who to look for", AnswerBuffer, 20);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    if (entry != EntryStored) return;
    SearchForName(form, AnswerBuffer);
}

void SearchForName(FormState* form, const char* text) {
    FollowUserFile(form);
    WalkDriver driver;
    StartWalkDriver(&driver, "Searching Recd #%u");
    WalkResult result = FindByName(form->File, form->Number, text, driver.Hooks);
    TakeWalkEnd(form, result);
    ShowStatus(result.Outcome == WalkReadError ? "Read error"
               : result.Outcome == WalkFound   ? "Found It"
                                               : "Cant Find It");
}

void MarkOldCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Mark Old Users as Deleted");
    char answer[84];
    EntryResult entry = EnterField(answer, "Delete Users how many days old: ", DaysAnswer);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    if (entry != EntryStored) return;
    int16_t days = int16_t(ReadNumber(answer));
    if (days < 2) {
        ShowStatus("Aborted");
        return;
    }
    MarkOldFrom(form, uint16_t(days));
}

void MarkOldFrom(FormState* form, uint16_t days) {
    FollowUserFile(form);
    WalkDriver driver;
    StartWalkDriver(&driver, "Checking Recd #%u");
    // Marked again from the start in a file another program's purge put
    // under the name meanwhile; what went before is in it already.
    BeginJournalRun(form, "mark old");
    WalkResult result;
    for (int tries = 0;; ++tries) {
        result = JournalMarkOldCallers(&form->Changes, form->File, form->Path.c_str(), form->Number, days,
                                       driver.Hooks);
        if (result.Outcome != WalkReplaced || tries == 2 || !FollowUserFile(form)) break;
    }
    bool journaled = EndJournalRun(form);
    TakeWalkEnd(form, result);
    char message[40];
    if (result.Outcome == WalkReadError)
        FormatString(message, sizeof message, "Read error");
    else if (result.NotSaved)
        FormatString(message, sizeof message, "Marked %u, %u not saved", result.Marked,
                     result.NotSaved);
    else
        FormatString(message, sizeof message, "Marked %u as deleted", result.Marked);
    ShowStatus(message);
    if (!journaled) AddToStatus("not journaled");
}

void PurgeCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Purge Deleted");
    // Asked first: a purge cannot be taken back, and one with nothing to
    // remove would still replace the backup and the old-records file. The
    // count is of the file now under the name, as the walks look at.
    FollowUserFile(form);
    int removable = CountPurgeable(form->File);
    if (removable < 0) {
        ShowStatus("Read error");
        return;
    }
    if (removable == 0) {
        ShowStatus("Nothing to purge");
        return;
    }
    MoveCursor(0, 0);
    PrintFormatted("Purge %u of %u recds? (Y/N) ", unsigned(removable), CountRecords(form->File));
    EraseToEndOfLine();
    int answer = GetKey();
    if (!InputEnded && answer == KeyEscape) {
        ShowStatus("Cancelled");
        return;
    }
    if (InputEnded || answer > 255 || LowerAscii((unsigned char)answer) != 'y') {
        ShowStatus("Purge cancelled");
        return;
    }
    RunPurge(form, form->Path);
}

void RunPurge(FormState* form, const std::string& openedPath) {
    uint16_t startRecord = form->Number;
    WriteHooks hooks = BeginJournalRun(form, "purge");
    PurgeResult result = PurgeUserFile(form->File, openedPath, &hooks);
    bool journaled = EndJournalRun(form);
    form->File = result.File;
    // Refused before anything was read: the record shown is still the
    // file's, unless the file is another one now.
    bool reread = result.Reopened;
    if (result.Reopened) ShowStatus("File replaced, reopened");
    switch (result.Outcome) {
    case PurgeNameClash: ShowStatus("Purge refused: file name clash"); break;
    case PurgeTooManyRecords: ShowStatus("Purge refused: over 65535 recds"); break;
    case PurgeFileInUse: ShowStatus("File in use"); break;
    case PurgeUserFileGone: ShowFileFailure("Cant find %.24s", result.Name); break;
    case PurgeCantCreateTemp: ShowStatus("Cant create temp file!"); break;
    case PurgeCantCreateOld: ShowStatus("cant create old user file"); break;
    case PurgeCantKeepOwner: ShowStatus("Cant keep owner"); break;
    case PurgeReadError: ShowStatus("Read error"); break;
    case PurgeFileChanged:
        ShowStatus("File changed, purge again");
        reread = true;
        break;
    case PurgeDiskFull:
        ShowStatus("Disk Full");
        // The file's copy of the record is the truth, not the purge's.
        ReturnTo(form, result.StoppedAt ? result.StoppedAt : startRecord);
        return;
    case PurgeCantRemoveBackup: ShowFileFailure("Cant remove %.24s", result.Name); reread = true; break;
    case PurgeCantMakeBackup: ShowFileFailure("Cant make %.24s", result.Name); reread = true; break;
    case PurgeCantReplace: ShowFileFailure("Cant replace %.24s", result.Name); reread = true; break;
    case PurgeDone:
    case PurgeNotFlushed:
    case PurgeArchiveNotPlaced:
    case PurgeCantReopen: {
        char message[60];
        if (result.Outcome == PurgeArchiveNotPlaced)
            FormatString(message, sizeof message, "Purged %u, cant make %.20s", result.Removed,
                         BaseName(result.Name).c_str());
        else
            FormatString(message, sizeof message,
                         !result.Flushed ? "Purged %u, not flushed" : "Purged %u recds",
                         result.Removed);
        ShowStatus(message);
        if (!journaled) AddToStatus("not journaled");
        if (result.Outcome == PurgeCantReopen) {
            ShowFileFailure("Cant reopen %.24s", result.Name);
            SendScreen();
            // The editor's screen goes when it ends: say it on the shell's.
            ConsoleRestore();
            std::fprintf(stderr, "sysop: Cant reopen %s\n", result.Name.c_str());
            ProcessExit(1);
        }
        ReturnTo(form, 1);
        return;
    }
    }
    if (reread) ReturnTo(form, startRecord);
}

void NextMarkedCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    FollowUserFile(form);
    WalkDriver driver;
    StartWalkDriver(&driver, "Recd #%u");
    WalkResult result = FindNextMarked(form->File, form->Number, driver.Hooks);
    TakeWalkEnd(form, result);
    if (result.Outcome == WalkReadError)
        ShowStatus("Read error");
    else  // the status line ends on the message of the record before this one
        FinishProgress();
}

void ShowFileFailure(const char* format, const std::string& path) {
    char message[60];
    FormatString(message, sizeof message, format, BaseName(path).c_str());
    ShowStatus(message);
}
