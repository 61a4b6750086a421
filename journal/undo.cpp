// Undo. The entries of one record are undone together, newest first, in
// one rewrite of its slot; what the slot holds is judged again under the
// write's lock, so a change the board made meanwhile is never written
// over. Purged records go back one append each.
#include "journal/undo.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "journal/history.h"
#include "userfile/fields.h"
#include "userfile/write.h"

namespace {

// Results carry this in place of a secret field's value, so neither a conflict nor a finished undo
// gives the value away.
const std::string Masked = "***";

// One requested entry that passed the first checks. RecordUndo and the list of purged records
// point at these, so the vector that holds them must not grow or move once the grouping has begun.
struct Pick {
    size_t Result;  // in the results
    JournalEntry Entry;
};

// The undos of one record and what they make of it.
struct RecordUndo {
    // The number NumberNow gives, which need not be the one stored in the entry.
    uint32_t Number;
    std::vector<Pick*> Picks;  // newest first
    std::vector<UndoResult>* Results;
};

int FlagsField() { return int(FieldByName("Flags") - RecordFields); }
int NameField() { return int(FieldByName("Name") - RecordFields); }

std::string Shown(int field, const FormValue& value) {
    return RecordFields[field].Secret ? Masked : ValueText(value);
}

// Reports what the record holds against what the entry needs it to hold. Leaves the record as it
// is, so the other picks of the same record can still go through.
void Conflict(UndoResult* r, uint32_t number, int field, const FormValue& present, const FormValue& expected) {
    r->Outcome = UndoConflict;
    r->Number = number;
    r->Field = RecordFields[field].Name;
    r->Present = Shown(field, present);
    r->Expected = Shown(field, expected);
}

// Makes *out from present with every pick that still holds undone, and
// says each pick's outcome.
void Apply(const RecordUndo& undo, const UserRecord& present, UserRecord* out) {
    *out = present;
    // Each pick is judged against out as the newer picks left it. If entry 4 made A into B and
    // entry 7 made B into C, a record holding C goes back to B by 7, and only then does 4 find its
    // B and restore A. Oldest first, 4 would meet C and conflict.
    for (Pick* pick : undo.Picks) {
        const JournalEntry& e = pick->Entry;
        UndoResult& r = (*undo.Results)[pick->Result];
        r.Number = undo.Number;
        FormValue name, now;
        FieldValue(NameField(), *out, &name);
        bool renames = e.Field == NameField();
        // Another name in the slot counts as another caller, so the pick conflicts. An entry for
        // the name itself skips this, as the comparison with its new value below settles it.
        if (!renames && name.Text != e.Name) {
            FormValue expected;
            expected.Text = e.Name;
            Conflict(&r, undo.Number, NameField(), name, expected);
            continue;
        }
        if (e.Field < 0) {  // an appended record: mark it deleted
            // The record stays in its slot and its other flag bits are kept.
            SetWord(out->Flags, Word(out->Flags) | DeletedFlag);
            r.Outcome = UndoDone;
            r.Kind = UndoMarked;
            continue;
        }
        FieldValue(e.Field, *out, &now);
        if (!SameValue(now, e.New)) {
            Conflict(&r, undo.Number, e.Field, now, e.New);
            continue;
        }
        // StoreFieldValue answers with an empty string when the value went in.
        r.Outcome = StoreFieldValue(e.Field, e.Old, out).empty() ? UndoDone : UndoFailed;
        r.Kind = UndoFieldBack;
        r.Field = RecordFields[e.Field].Name;
        r.Value = Shown(e.Field, e.Old);
    }
}

// Under the write's lock, on the slot's fresh bytes.
void Rejudge(void* context, uint32_t, const UserRecord&, const UserRecord& fresh, UserRecord* out) {
    // Judges afresh from the bytes under the lock, replacing both the planned record and the
    // outcomes that the earlier Apply gave.
    Apply(*(const RecordUndo*)context, fresh, out);
}

// Touches only picks that Apply counted as done; conflicts keep their own outcome and details.
void SetOutcome(const RecordUndo& undo, UndoOutcome outcome) {
    for (Pick* pick : undo.Picks) {
        UndoResult& r = (*undo.Results)[pick->Result];
        if (r.Outcome == UndoDone) r.Outcome = outcome;
    }
}

void TagUndos(Journal* j, const RecordUndo& undo) {
    for (Pick* pick : undo.Picks) {
        const JournalEntry& e = pick->Entry;
        // Undoing an append changes the flags of a record that stays, so its tag goes on the flags
        // field and not on the whole record (-1).
        JournalTagUndo(j, undo.Number, e.Field < 0 ? FlagsField() : e.Field, e.Id);
    }
}

void WriteRecordUndo(int file, const char* name, const RecordUndo& undo, const WriteHooks& hooks) {
    UserRecord before, after;
    if (!ReadRecordFrom(file, uint16_t(undo.Number), &before)) {
        SetOutcome(undo, CountRecords(file) < undo.Number ? UndoGone : UndoFailed);
        return;
    }
    Apply(undo, before, &after);
    if (std::memcmp(&before, &after, RecordSize) == 0) return;  // nothing holds: conflicts only
    RunResult result =
        RewriteRun(file, name, uint16_t(undo.Number), 1, &before, &after, Rejudge, (void*)&undo, &hooks);
    if (result.ReadFailed || result.Replaced)
        SetOutcome(undo, UndoFailed);
    else if (result.Written == 0)
        SetOutcome(undo, CountRecords(file) < undo.Number ? UndoGone : UndoLocked);
}

void PutBack(Journal* j, int file, Pick* pick, std::vector<UndoResult>* results, const WriteHooks& hooks) {
    UndoResult& r = (*results)[pick->Result];
    r.Kind = UndoRecordBack;
    // The field undos are all written: the append's tag is the only one.
    JournalClearUndoTags(j);
    JournalTagUndo(j, 0, -1, pick->Entry.Id);
    SaveResult saved = AppendRecordTo(file, j->UserPath.c_str(), pick->Entry.Bytes, &hooks);
    // Number 0 fits any append, so a tag left behind could be taken by the next one.
    JournalClearUndoTags(j);
    r.Number = saved.Number;
    r.Outcome = saved.Outcome == SaveAppended ? UndoDone
                : saved.Outcome == SaveLocked ? UndoLocked
                : saved.Outcome == SaveFileFull ? UndoFull
                                                : UndoFailed;
}

}  // namespace

// Returns false only when the journal cannot be opened or read, and every such return comes before
// the first write to the user file. After that each entry's fate is in results, at the same index
// as its id, and true does not mean that all were undone.
bool UndoEntries(Journal* j, int file, const std::vector<int64_t>& ids, std::vector<UndoResult>* results,
                 bool* journaled) {
    *journaled = true;
    results->assign(ids.size(), UndoResult());
    if (!JournalOpenExisting(j, true)) return false;
    PurgeMap map;
    if (!LoadPurgeMap(j, &map)) return false;
    std::vector<Pick> picks;
    picks.reserve(ids.size());
    std::set<int64_t> seen;
    for (size_t i = 0; i < ids.size(); ++i) {
        UndoResult& r = (*results)[i];
        r.Id = ids[i];
        // With ids 12, 12 the first is judged as usual and the second is answered UndoAlready,
        // whatever became of the first.
        bool twice = !seen.insert(ids[i]).second;
        JournalEntry e;
        bool found, undone;
        if (!ReadEntry(j, ids[i], &e, &found)) return false;
        if (!found) {
            r.Outcome = UndoNoEntry;
            continue;
        }
        r.Name = e.Name;
        r.Number = e.Record;
        if (e.Failed) {
            r.Outcome = UndoNotWritten;
            continue;
        }
        if (!IsUndone(j, e.Id, &undone)) return false;
        if (undone || twice) {
            r.Outcome = UndoAlready;
            continue;
        }
        // A purged record has no slot to look for, so this is asked only of the others.
        if (!e.Removed && NumberNow(map, e.Id, e.Record, false) == 0) {
            r.Outcome = UndoGone;
            continue;
        }
        picks.push_back(Pick{i, e});
    }

    // One rewrite per record, its undos newest first.
    std::vector<RecordUndo> records;
    // Holds indexes, not pointers, because records may move as it grows.
    std::map<uint32_t, size_t> recordAt;  // a number's place in records
    std::vector<Pick*> removed;
    for (Pick& pick : picks) {
        if (pick.Entry.Removed) {
            removed.push_back(&pick);
            continue;
        }
        uint32_t number = NumberNow(map, pick.Entry.Id, pick.Entry.Record, false);
        auto at = recordAt.find(number);
        if (at == recordAt.end()) {
            at = recordAt.emplace(number, records.size()).first;
            records.push_back(RecordUndo{number, {}, results});
        }
        records[at->second].Picks.push_back(&pick);
    }
    // Higher ids are newer, which gives Apply the order it depends on.
    for (RecordUndo& u : records)
        std::sort(u.Picks.begin(), u.Picks.end(), [](const Pick* a, const Pick* b) { return a->Entry.Id > b->Entry.Id; });

    JournalBeginRun(j, "undo");
    WriteHooks hooks = JournalHooks(j);
    // Tags go in before any staging: they are part of a staged change's hash, so a change staged
    // without them would not match its write.
    for (const RecordUndo& u : records) TagUndos(j, u);
    if (records.size() > 1) {
        // Many records: their entries in one commit ahead of the writes.
        for (const RecordUndo& u : records) {
            UserRecord before, after;
            // Skipped for staging only; WriteRecordUndo reads the slot again and reports the
            // failure.
            if (!ReadRecordFrom(file, uint16_t(u.Number), &before)) continue;
            Apply(u, before, &after);
            SlotChange change{SlotRewritten, u.Number, &before, &after};
            JournalExpect(j, &change, 1);
        }
        JournalCommitExpected(j);
    }
    // Rewrites come before the appends, since PutBack clears every tag and would strip those of
    // rewrites still to be made.
    for (const RecordUndo& u : records) WriteRecordUndo(file, j->UserPath.c_str(), u, hooks);
    for (Pick* pick : removed) PutBack(j, file, pick, results, hooks);
    *journaled = JournalEndRun(j);
    return true;
}
