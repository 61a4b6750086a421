// sweep: the editor's mark old from the shell. The dry run judges every
// record by the record layer's own verdict and lists those whose flags mark
// old would change (every record, with --all), each with its reason;
// --apply runs the record layer's mark old itself over every record, which
// writes back only the records whose flags change, each change
// journaled.
#include <cstdio>

#include "cli/output.h"
#include "cli/users.h"
#include "journal/journal.h"
#include "system/files.h"
#include "userfile/boardsafe.h"
#include "userfile/markold.h"
#include "userfile/stamp.h"

namespace {

const char* Reason(CallerVerdict verdict) {
    switch (verdict) {
    case CallerOld: return "age";
    case CallerNoDate: return "no date";
    case CallerRecent: return "age";
    case CallerHasCredit: return "credit";
    case CallerIsSysop: return "sysop";
    }
    return "";
}

// Stops the walk once it has come round to record 1 again: with no
// record of the editor's to leave alone, one pass over all of them.
bool StopOnSecondPass(void* context, uint16_t number) {
    uint16_t* last = (uint16_t*)context;
    bool again = number <= *last;
    *last = number;
    return again;
}

int Apply(const UsersOptions& options) {
    int file = OpenForWriting(options.Path);
    if (file < 0) return ExitProblems;
    if (!ReadsWhole(options.Path, "nothing marked")) {
        FileClose(file);
        return ExitProblems;
    }
    // Another program's purge may swap a new file in under the name while
    // the sweep runs: the sweep then marks again in the file now there,
    // which holds what it marked before the swap already.
    WalkResult result;
    Journal journal;
    BeginJournal(&journal, options.Path, "sweep");
    for (int tries = 0;; ++tries) {
        uint16_t last = 0;
        WalkHooks hooks{StopOnSecondPass, nullptr, &last};
        result = JournalMarkOldCallers(&journal, file, options.Path.c_str(), 0, options.Days, hooks);
        if (result.Outcome != WalkReplaced) break;
        std::string stopped = "; " + std::to_string(result.Marked) + " marked before, the rest not looked at";
        if (FollowFileName(&file, options.Path.c_str()) == FileNameLost) {
            EndJournal(&journal, options.Path);
            FileClose(file);
            return Refuse(options.Path, "replaced while sweeping by a file that cannot be opened" + stopped);
        }
        if (tries == 2) {
            EndJournal(&journal, options.Path);
            FileClose(file);
            return Refuse(options.Path, "replaced again and again while sweeping" + stopped);
        }
        if (!ReadsWhole(options.Path, "nothing marked")) {
            EndJournal(&journal, options.Path);
            FileClose(file);
            return ExitProblems;
        }
    }
    EndJournal(&journal, options.Path);
    FileClose(file);
    if (result.Outcome == WalkReadError)
        return Refuse(options.Path, "read error after record " + std::to_string(result.Number) + "; " +
                                        std::to_string(result.Marked) +
                                        " marked before it, the records after it not looked at");
    OutString("marked " + std::to_string(result.Marked) + " as deleted, unmarked " + std::to_string(result.Unmarked) +
              "\n");
    if (result.NotSaved) {
        Refuse(options.Path, CountOf(result.NotSaved, "changed record", "changed records") + " could not be written");
        return FinishOutput(ExitProblems);
    }
    return FinishOutput(ExitDone);
}

}  // namespace

int SweepCommand(const UsersOptions& options) {
    if (options.Apply) return Apply(options);
    RecordScan scan;
    if (!BeginScan(&scan, options.Path)) return ExitProblems;
    unsigned long mark = 0, already = 0, unmark = 0, spare = 0;
    OutString("  Rec  Action  Reason           Name\n");
    while (const UserRecord* r = NextRecord(&scan)) {
        if (scan.Number > MaxRecordNumber) break;  // mark old reaches no further
        CallerVerdict verdict = JudgeCaller(*r, options.Days);
        uint16_t flags = Word(r->Flags), newFlags = MarkOldFlags(*r, options.Days);
        const char* action;
        if (verdict == CallerOld) {
            action = flags == newFlags ? "marked" : "mark";
            ++(flags == newFlags ? already : mark);
        } else if (flags != newFlags) {
            action = "unmark";
            ++unmark;
        } else {
            action = "spare";
            ++spare;
        }
        // Without --all only what the sweep would write is worth a line.
        if (flags == newFlags && !options.All) continue;
        char line[64];
        std::string reason = Reason(verdict);
        if (verdict == CallerOld || verdict == CallerRecent)
            reason += " " + CountOf(DaysBetween(r->LastCalled, TodayStamp), "day", "days");
        std::snprintf(line, sizeof line, "%5lu  %-7s %-16s ", scan.Number, action, reason.c_str());
        OutString(line);
        OutText(r->Name, sizeof r->Name, '?', 40);
        OutChar('\n');
    }
    bool failed = scan.ReadFailed;
    EndScan(&scan);
    if (failed) return Refuse(options.Path, "read error");
    OutString(CountOf(mark + unmark, "record would change", "records would change") + " (" + std::to_string(mark) +
              " to be marked, " + std::to_string(unmark) + " to be unmarked); " + std::to_string(already) +
              " marked already, " + std::to_string(spare) + " spared; dry run, nothing written\n");
    return FinishOutput(ExitDone);
}
