// set: fields of chosen records changed from the shell. Each FIELD=VALUE
// is read by the record layer's answer rules, the form's own, so a value
// the form refuses is refused here, before any record is read. Records
// are chosen by number, by part of the name (the editor's find) or by a
// --where of the query language. Without --apply every change is printed
// and nothing written; with it the changed records go back through the
// record layer's run rewrite, in runs of neighbouring records under one
// lock each, read again under the lock and merged with what the board
// wrote meanwhile: only the fields named are put over the board's bytes,
// and no stamp is written. Each change is journaled ("set") first. The write path writes only while the name
// still leads to the file open; set follows it when another file took it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "cli/users.h"
#include "journal/journal.h"
#include "system/files.h"
#include "system/switchchar.h"
#include "userfile/boardsafe.h"
#include "userfile/cp437.h"
#include "userfile/fieldanswer.h"
#include "userfile/fields.h"
#include "userfile/find.h"
#include "userfile/write.h"

namespace {

struct Assignment {
    const RecordField* Field;
    std::string Typed;  // VALUE as given, for messages
    std::string Value;  // the same in the board's code page 437
};

// The text of a value as the board keeps it: converted from UTF-8 where
// the locale says the shell speaks it, else its bytes as they are.
bool DecodeValue(const std::string& text, std::string* bytes) {
    if (!TextIsUtf8) {
        *bytes = text;
        return true;
    }
    return Utf8TextToCp437(text, bytes);
}

std::string Why(const RecordField& field, AnswerOutcome outcome) {
    const EditRule& rule = field.Rule;
    switch (outcome) {
    case AnswerStored: return "";
    case AnswerTooLong: return "longer than " + std::to_string(rule.MaxLength) + " characters";
    case AnswerWordCount:
        if (rule.MinWords == 0)
            return "more than " + CountOf(unsigned(rule.MaxWords), "word", "words");
        return "not " + std::to_string(rule.MinWords) + " to " + std::to_string(rule.MaxWords) +
               " words";
    case AnswerEmpty: return "empty; a password is never emptied";
    case AnswerBadNumber:
        return "not a number from " + std::to_string(rule.Low) + " to " + std::to_string(rule.High);
    case AnswerBadAmount: return "not dollars from -327.68 to 327.67, with up to two decimals";
    case AnswerBadDate:
        return "not a real date from 1980 to 2079 (DD Mon YY or YYYY-MM-DD, "
               "a time HH:MM[:SS] or not)";
    case AnswerBadLevel:
        return "not a privilege level: Twit, Disgrace, Normal, Priveleged, Extra, Sysop or a "
               "number from -32768 to 32767";
    case AnswerNotEditable: return "the board's own bytes, which set does not change";
    }
    return "";
}

std::string SettableNames() {
    std::string names;
    for (size_t i = 0; i < RecordFieldCount; ++i)
        if (FieldTakesAnswer(RecordFields[i]))
            names += (names.empty() ? "" : ", ") + std::string(RecordFields[i].Name);
    return names;
}

// Reads the FIELD=VALUE arguments. ExitDone with *out filled, or the exit
// code after the message: ExitUsage for a field set cannot change or a
// field named twice, ExitProblems for a value that cannot be stored.
int ReadAssignments(const UsersOptions& options, std::vector<Assignment>* out) {
    for (const std::string& argument : options.Assignments) {
        size_t equals = argument.find('=');
        const RecordField* field =
            equals == std::string::npos ? nullptr : FieldByName(argument.substr(0, equals).c_str());
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(
                stderr,
                "sysop-users: not FIELD=VALUE: %s\nRun 'sysop-users set --help' for more.\n",
                argument.c_str());
            return ExitUsage;
        }
        if (!field || !FieldTakesAnswer(*field)) {
            std::fprintf(stderr, "sysop-users: set changes no field named %s; it changes %s\n",
                         argument.substr(0, equals).c_str(), SettableNames().c_str());
            return ExitUsage;
        }
        for (const Assignment& earlier : *out)
            if (earlier.Field == field) {
                std::fprintf(stderr, "sysop-users: %s is named twice\n", field->Name);
                return ExitUsage;
            }
        Assignment a{field, argument.substr(equals + 1), ""};
        std::string named = std::string(field->Name) + "=" + a.Typed;
        if (!DecodeValue(a.Typed, &a.Value))
            return Refuse(
                options.Path,
                named + ": a character that code page 437 does not have; nothing written");
        UserRecord trial{};
        AnswerOutcome outcome = StoreFieldAnswer(*field, a.Value.c_str(), GetSwitchChar(), &trial);
        if (outcome != AnswerStored)
            return Refuse(options.Path, named + ": " + Why(*field, outcome) + "; nothing written");
        out->push_back(a);
    }
    return ExitDone;
}

void Assign(const std::vector<Assignment>& assignments, UserRecord* record) {
    char switchChar = GetSwitchChar();
    for (const Assignment& a : assignments)
        StoreFieldAnswer(*a.Field, a.Value.c_str(), switchChar, record);
}

// One field's value for the eye: text as the terminal takes it, the
// password never.
void OutValue(const RecordField& field, const UserRecord& record) {
    std::string text = FieldAnswerText(field, record);
    OutText(text.data(), text.size(), '?', 80);
}

// "Recd #5 Bob Baker: Privilege Normal -> Extra", a "; " between fields.
void PrintChange(unsigned long number, const UserRecord& before, const UserRecord& after,
                 const std::vector<Assignment>& assignments) {
    OutString("Recd #");
    OutUnsigned(number);
    OutChar(' ');
    OutText(before.Name, sizeof before.Name, '?', 40);
    OutChar(':');
    bool first = true;
    for (const Assignment& a : assignments) {
        const RecordField& field = *a.Field;
        if (!FieldDiffers(field, before, after)) continue;
        OutString(first ? " " : "; ");
        first = false;
        OutString(field.Name);
        if (field.Secret) {
            OutString(" changed");
            continue;
        }
        OutChar(' ');
        OutValue(field, before);
        OutString(" -> ");
        OutValue(field, after);
    }
    OutChar('\n');
}

const unsigned RunRecords = 728;  // about 128 KB, a block of the scan

// Runs whose journal entries are committed together before the first of
// them is written: a commit (and its flush) for about 1 MB of records
// rather than for each run.
const unsigned BatchRuns = 8;

// Neighbouring changed records waiting to be written together, in up to
// BatchRuns runs, and the counts of what the writes did.
struct Writer {
    int File = -1;
    std::string Path;
    const std::vector<Assignment>* Assignments = nullptr;
    Journal* Changes = nullptr;  // the journal the writes are entered in first
    const WriteHooks* Hooks = nullptr;
    unsigned Runs = 0;                     // runs gathered, the last one still growing
    unsigned First[BatchRuns] = {};        // each run's first record number
    unsigned Count[BatchRuns] = {};        // and its records
    unsigned Used = 0;                     // records gathered in all the runs
    unsigned long Changed = 0;             // records written with a change
    unsigned long Merged = 0;              // of them, records the board had rewritten meanwhile
    unsigned long Moved = 0;               // slots holding another caller by the time of the write
    unsigned RunMerged = 0, RunMoved = 0;  // the same in the run being written
    unsigned long NotSaved = 0;            // held locked all the wait, or cut off the file
    bool Stopped = false;  // a read failed, or the name leads to no file: nothing more written
    std::string Problem;   // why it stopped
    UserRecord Before[BatchRuns * RunRecords];
    UserRecord After[BatchRuns * RunRecords];
};

// A slot the board rewrote since it was read: still the same caller, the
// fields named go over the board's bytes; another caller, it is left as
// it is.
void Remake(void* context, uint32_t, const UserRecord& asRead, const UserRecord& fresh,
            UserRecord* out) {
    Writer* w = (Writer*)context;
    *out = fresh;
    if (!SameCaller(fresh, asRead)) {
        ++w->RunMoved;
        return;
    }
    Assign(*w->Assignments, out);
    if (std::memcmp(out, &fresh, RecordSize) != 0) ++w->RunMerged;
}

void WriteRun(Writer* w, unsigned first, unsigned count, UserRecord* before, UserRecord* after) {
    if (w->Stopped) return;
    // Another program's purge may swap a new file in under the name: the
    // run then goes into the file now there, where a slot that holds
    // another caller is left alone. What went in before the swap the purge
    // carried over itself.
    RunResult result;
    for (int tries = 0;; ++tries) {
        w->RunMerged = w->RunMoved = 0;
        result = RewriteRun(w->File, w->Path.c_str(), uint16_t(first), count, before, after, Remake, w,
                            w->Hooks);
        if (!result.Replaced) break;
        if (tries == 2 || FollowFileName(&w->File, w->Path.c_str()) != FileReopened) {
            w->Stopped = true;
            w->Problem = tries == 2 ? "replaced again and again under its name before record " +
                                          std::to_string(first)
                                    : "replaced by a file that cannot be opened before record " +
                                          std::to_string(first);
            return;
        }
        Warn(w->Path, "replaced under its name; writing into the new file from record " +
                          std::to_string(first));
    }
    if (result.ReadFailed) {
        w->Stopped = true;
        w->Problem = "read error before record " + std::to_string(first);
    }
    w->NotSaved += result.NotSaved;
    for (unsigned i = 0; i < result.Written; ++i)
        if (std::memcmp(&before[i], &after[i], RecordSize) != 0) ++w->Changed;
    if (result.Written) {
        w->Merged += w->RunMerged;
        w->Moved += w->RunMoved;
    }
}

// Stages the entries of every gathered run in the journal, commits them
// at once, then writes the runs. A record the board rewrote meanwhile
// gets entries of its own at its write; staged ones no write came with
// are marked failed as the journal's run ends.
void FlushRuns(Writer* w) {
    if (w->Used == 0 || w->Stopped) return;
    if (w->Changes && w->Changes->Action && w->Changes->State != JournalOff) {
        std::vector<SlotChange> changes(w->Used);
        for (unsigned r = 0, i = 0; r < w->Runs; ++r)
            for (unsigned k = 0; k < w->Count[r]; ++k, ++i)
                changes[i] = SlotChange{SlotRewritten, w->First[r] + k, &w->Before[i], &w->After[i]};
        JournalExpect(w->Changes, changes.data(), w->Used);
        JournalCommitExpected(w->Changes);
    }
    for (unsigned r = 0, i = 0; r < w->Runs; i += w->Count[r], ++r)
        WriteRun(w, w->First[r], w->Count[r], &w->Before[i], &w->After[i]);
    w->Runs = w->Used = 0;
}

void AddToRun(Writer* w, unsigned long number, const UserRecord& before, const UserRecord& after) {
    unsigned last = w->Runs - 1;
    bool extends = w->Runs && w->Count[last] < RunRecords && number == w->First[last] + w->Count[last];
    if (!extends && w->Runs == BatchRuns) FlushRuns(w);
    if (w->Stopped) return;
    if (!extends) {
        last = w->Runs++;
        w->First[last] = unsigned(number);
        w->Count[last] = 0;
    }
    w->Before[w->Used] = before;
    w->After[w->Used] = after;
    ++w->Count[last];
    ++w->Used;
}

// The records chosen, one after another: by number, or through the scan.
struct Chooser {
    const UsersOptions* Options;
    RecordScan Scan;
    std::vector<unsigned> Numbers;  // --record, in file order, each once
    size_t Next = 0;
    UserRecord Record;
    bool ReadFailed = false;
};

const UserRecord* NextChosen(Chooser* c, unsigned long* number) {
    if (!c->Options->Records.empty()) {
        if (c->Next == c->Numbers.size()) return nullptr;
        *number = c->Numbers[c->Next++];
        if (!ReadRecordFrom(c->Scan.File, uint16_t(*number), &c->Record)) {
            c->ReadFailed = true;
            return nullptr;
        }
        return &c->Record;
    }
    for (;;) {
        const UserRecord* r = NextRecord(&c->Scan);
        if (!r) return nullptr;
        *number = c->Scan.Number;
        if (*number > MaxRecordNumber) return nullptr;  // no slot the write path can number
        if (c->Options->Name.empty() ||
            NameMatches(c->Options->Name.c_str(), r->Name, sizeof r->Name))
            return r;
    }
}

}  // namespace

int SetCommand(const UsersOptions& options) {
    std::vector<Assignment> assignments;
    int code = ReadAssignments(options, &assignments);
    if (code != ExitDone) return code;

    static Writer writer;  // runs of records: too large for the stack
    writer.Path = options.Path;
    writer.Assignments = &assignments;
    if (options.Apply) {
        writer.File = OpenForWriting(options.Path);
        if (writer.File < 0) return ExitProblems;
        if (!ReadsWhole(options.Path, "nothing written")) {
            FileClose(writer.File);
            return ExitProblems;
        }
    }
    Chooser chooser;
    chooser.Options = &options;
    if (!BeginScan(&chooser.Scan, options.Path)) {
        FileClose(writer.File);
        return ExitProblems;
    }
    if (!options.Records.empty()) {
        chooser.Numbers = options.Records;
        std::sort(chooser.Numbers.begin(), chooser.Numbers.end());
        chooser.Numbers.erase(std::unique(chooser.Numbers.begin(), chooser.Numbers.end()),
                              chooser.Numbers.end());
        unsigned count = CountRecords(chooser.Scan.File);
        if (chooser.Numbers.back() > count) {
            EndScan(&chooser.Scan);
            FileClose(writer.File);
            return Refuse(options.Path, "no record " + std::to_string(chooser.Numbers.back()) +
                                            " (the file holds " +
                                            CountOf(count, "record", "records") +
                                            "); nothing written");
        }
    }
    code = SelectInScan(&chooser.Scan, options.Where, "");
    if (code != ExitDone) {
        EndScan(&chooser.Scan);
        FileClose(writer.File);
        return code;
    }

    // Every change is entered in the journal before it is written.
    Journal journal;
    WriteHooks hooks{};
    if (options.Apply) {
        BeginJournal(&journal, options.Path, "set");
        hooks = JournalHooks(&journal);
        writer.Changes = &journal;
        writer.Hooks = &hooks;
    }
    unsigned long chosen = 0, changes = 0, number = 0;
    while (const UserRecord* r = NextChosen(&chooser, &number)) {
        ++chosen;
        UserRecord after = *r;
        Assign(assignments, &after);
        if (std::memcmp(r, &after, RecordSize) == 0) continue;
        ++changes;
        if (options.Apply)
            AddToRun(&writer, number, *r, after);
        else
            PrintChange(number, *r, after, assignments);
        if (writer.Stopped) break;
    }
    bool readFailed = chooser.ReadFailed || chooser.Scan.ReadFailed;
    bool queryFailed = !chooser.Scan.QueryError.empty();
    // Runs waiting when the reading failed are not written.
    if (!readFailed && !queryFailed) FlushRuns(&writer);
    if (options.Apply) EndJournal(&journal, options.Path);
    if (queryFailed) {
        code = ScanOutcome(chooser.Scan, options.Path);  // said, and nothing printed stays
        EndScan(&chooser.Scan);
        FileClose(writer.File);
        return code;
    }
    EndScan(&chooser.Scan);
    FileClose(writer.File);
    if (readFailed && !writer.Stopped) {
        writer.Stopped = true;
        writer.Problem = "read error after record " + std::to_string(number);
    }
    if (!options.Apply) {
        if (readFailed)
            return Refuse(options.Path, "read error after record " + std::to_string(number));
        if (chosen == 0) return Refuse(options.Path, "no record matches");
        OutString(CountOf(changes, "record would change", "records would change") + "\n");
        return FinishOutput(ExitDone);
    }
    if (chosen == 0 && !writer.Stopped) return Refuse(options.Path, "no record matches");
    OutString(CountOf(writer.Changed, "record changed", "records changed") + "\n");
    if (writer.Merged)
        OutString(CountOf(writer.Merged, "of them was", "of them were") +
                  " merged with the board's update\n");
    code = ExitDone;
    if (writer.Moved) {
        Refuse(options.Path, CountOf(writer.Moved, "record holds", "records hold") +
                                 " another caller by now; left as it is");
        code = ExitProblems;
    }
    if (writer.NotSaved) {
        Refuse(options.Path,
               CountOf(writer.NotSaved, "record", "records") +
                   " could not be written: held locked all the wait, or cut off the file");
        code = ExitProblems;
    }
    if (writer.Stopped) {
        Refuse(options.Path, writer.Problem + "; the records after it were not changed");
        code = ExitProblems;
    }
    return FinishOutput(code);
}
