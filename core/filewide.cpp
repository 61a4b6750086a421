// The commands that read other records or rewrite the file: find, mark
// old, purge, and the walk to the next marked record. The record layer
// does the work and says how it went; the messages are said here.
#include <cstdio>
#include <cstring>

#include "core/editor.h"
#include "core/walkdriver.h"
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

void ShowFailure(const char* format, const std::string& path) {
    char message[60];
    FormatString(message, sizeof message, format, BaseName(path).c_str());
    ShowStatus(message);
}

// Back on record, read from the user file; an empty record, which a save
// appends, when the file no longer has it.
void ReturnTo(uint16_t record) {
    if (LoadRecord(record)) return;
    UserRecord empty;
    std::memset(&empty, 0, sizeof empty);
    TakeRecord(record, empty, false);
}

}  // namespace

void FindCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Find Someone");
    PromptEntry("Who to look for", AnswerBuffer, 20);
    if (InputEnded || AnswerBuffer[0] == 0) return;
    SearchForName(AnswerBuffer);
}

void SearchForName(const char* text) {
    FollowUserFile();
    WalkDriver driver;
    StartWalkDriver(&driver, "Searching Recd #%u");
    WalkResult result = FindByName(UserFile, CurrentRecord, text, driver.Hooks);
    TakeWalkEnd(result);
    ShowStatus(result.Outcome == WalkFound ? "Found It" : "Cant Find It");
}

void MarkOldCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Mark Old Users as Deleted");
    char answer[84];
    if (!EnterField(answer, "Delete Users how many days old: ", 0, 1, 10, true)) return;
    int16_t days = int16_t(ReadNumber(answer));
    if (days < 2) {
        ShowStatus("Aborted");
        return;
    }
    MarkOldFrom(uint16_t(days));
}

void MarkOldFrom(uint16_t days) {
    FollowUserFile();
    WalkDriver driver;
    StartWalkDriver(&driver, "Checking Recd #%u");
    WalkResult result = MarkOldCallers(UserFile, CurrentRecord, days, driver.Hooks);
    TakeWalkEnd(result);
    char message[40];
    if (result.NotSaved)
        FormatString(message, sizeof message, "Marked %u, %u not saved", result.Marked,
                     result.NotSaved);
    else
        FormatString(message, sizeof message, "Marked %u as deleted", result.Marked);
    ShowStatus(message);
}

void PurgeCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Purge Deleted");
    // Asked first: a purge cannot be taken back, and one with nothing to
    // remove would still replace the backup and the old-records file. The
    // count is of the file now under the name, as the walks look at.
    FollowUserFile();
    unsigned removable = CountPurgeable(UserFile);
    if (removable == 0) {
        ShowStatus("Nothing to purge");
        return;
    }
    MoveCursor(0, 0);
    PrintFormatted("Purge %u of %u recds? (Y/N) ", removable, CountRecords(UserFile));
    EraseToEndOfLine();
    unsigned char answer = GetKey();
    if (InputEnded || LowerAscii(answer) != 'y') {
        ShowStatus("Purge cancelled");
        return;
    }
    RunPurge(UserFilePath);
}

void RunPurge(const std::string& openedPath) {
    uint16_t startRecord = CurrentRecord;
    PurgeResult result = PurgeUserFile(UserFile, openedPath);
    UserFile = result.File;
    // Refused before anything was read: the record shown is still the
    // file's, unless the file is another one now.
    bool reread = result.Reopened;
    if (result.Reopened) ShowStatus("File replaced, reopened");
    switch (result.Outcome) {
    case PurgeNameClash: ShowStatus("Purge refused: file name clash"); break;
    case PurgeTooManyRecords: ShowStatus("Purge refused: over 65535 recds"); break;
    case PurgeFileInUse: ShowStatus("File in use"); break;
    case PurgeUserFileGone: ShowFailure("Cant find %.24s", result.Name); break;
    case PurgeCantCreateTemp: ShowStatus("Cant create temp file!"); break;
    case PurgeCantCreateOld: ShowStatus("cant create old user file"); break;
    case PurgeCantKeepOwner: ShowStatus("Cant keep owner"); break;
    case PurgeFileChanged:
        ShowStatus("File changed, purge again");
        reread = true;
        break;
    case PurgeDiskFull:
        ShowStatus("Disk Full");
        // The file's copy of the record is the truth, not the purge's.
        ReturnTo(result.StoppedAt ? result.StoppedAt : startRecord);
        return;
    case PurgeCantRemoveBackup: ShowFailure("Cant remove %.24s", result.Name); reread = true; break;
    case PurgeCantMakeBackup: ShowFailure("Cant make %.24s", result.Name); reread = true; break;
    case PurgeCantReplace: ShowFailure("Cant replace %.24s", result.Name); reread = true; break;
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
        if (result.Outcome == PurgeCantReopen) {
            ShowFailure("Cant reopen %.24s", result.Name);
            SendScreen();
            // The editor's screen goes when it ends: say it on the shell's.
            ConsoleRestore();
            std::fprintf(stderr, "sysop: Cant reopen %s\n", result.Name.c_str());
            ProcessExit(1);
        }
        RecordDirty = false;
        ReturnTo(1);
        return;
    }
    }
    if (reread) ReturnTo(startRecord);
}

void NextMarkedCommand() {
    if (!SaveFirst()) return;
    FollowUserFile();
    WalkDriver driver;
    StartWalkDriver(&driver, "Recd #%u");
    TakeWalkEnd(FindNextMarked(UserFile, CurrentRecord, driver.Hooks));
    // The status line ends on the message of the record before this one.
    FinishProgress();
}
