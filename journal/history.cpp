// Queries over the journal's entries. Every value from outside goes in as
// a bound parameter; the statements themselves are fixed.
#include "journal/history.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "userfile/cp437.h"
#include "userfile/find.h"

namespace {

// Turns rows of Entries joined to Runs into JournalEntry values, and carries record numbers across
// purges in both directions. LoadPurgeMap gathers purges and restores from the entries themselves;
// NumberNow walks them forward from an old entry, while ReadHistory walks them backward from a
// current number, reading the ids between two purges as one segment. A failure comes back as false
// with SQLite's message in the journal's Problem. Only PruneJournal changes the database. The
// journal's Db has to be open already, as nothing here opens it.
const char* const EntryColumns =
    "SELECT e.Id, e.Run, r.Time, r.Who, r.Program, r.Action, e.Record, e.Name, e.Field, e.Old, e.OldTail,"
    " e.New, e.NewTail, e.Bytes, e.Failed, e.Undoes FROM Entries e JOIN Runs r ON r.Id = e.Run";

// A NULL column gives a null pointer, which a std::string cannot be built from, so it becomes "".
// The copy matters too: SQLite's pointer dies at the next step or finalize.
std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? (const char*)text : "";
}

// Reads columns by position, so these indexes and the order in EntryColumns must change together.
// Every member is set in both branches, so an entry can be reused without keeping values of an
// earlier row.
void ReadRow(sqlite3_stmt* s, JournalEntry* e) {
    e->Id = sqlite3_column_int64(s, 0);
    e->Run = sqlite3_column_int64(s, 1);
    e->Time = Text(s, 2);
    e->Who = Text(s, 3);
    e->Program = Text(s, 4);
    e->Action = Text(s, 5);
    e->Record = uint32_t(sqlite3_column_int64(s, 6));
    e->Name = Text(s, 7);
    e->Field = -1;
    // A NULL field name marks a whole record's entry, which has no old and new value.
    if (sqlite3_column_type(s, 8) != SQLITE_NULL) {
        const RecordField* f = FieldByName(Text(s, 8).c_str());
        // The index is the distance from the table's start; a name the table does not know gives
        // -1 as well.
        e->Field = f ? int(f - RecordFields) : -1;
        ColumnFormValue(s, 9, 10, &e->Old);
        ColumnFormValue(s, 11, 12, &e->New);
    } else {
        e->Old = FormValue();
        e->New = FormValue();
    }
    // The size has to match exactly, since the copy below takes RecordSize bytes whatever the blob
    // holds.
    e->Removed = sqlite3_column_type(s, 13) == SQLITE_BLOB && sqlite3_column_bytes(s, 13) == int(RecordSize);
    if (e->Removed)
        std::memcpy(&e->Bytes, sqlite3_column_blob(s, 13), RecordSize);
    else
        std::memset(&e->Bytes, 0, RecordSize);
    e->Failed = sqlite3_column_int(s, 14) != 0;
    e->Undoes = sqlite3_column_int64(s, 15);
}

// Returns false so that callers can end with "ok || Problem(j)". The message is the connection's
// latest, so call this before anything else uses the connection.
bool Problem(Journal* j) {
    j->Problem = std::string("cannot be read: ") + sqlite3_errmsg(j->Db);
    return false;
}

// Leaves filter.Record alone: a number means different callers at different times, so ReadHistory
// settles it by the segments it reads.
bool Matches(const HistoryFilter& filter, const JournalEntry& e) {
    if (filter.Run && e.Run != filter.Run) return false;
    // Compared as text: "2026-12-24T20:15:00Z" sorts after its own prefix "2026-12-24", so entries
    // of the day itself pass.
    if (!filter.Since.empty() && e.Time < filter.Since) return false;
    if (!filter.NamePattern.empty()) {
        std::string name;
        // The pattern is in code page 437, so the name is converted first; one that cannot be
        // converted does not match.
        if (!Utf8TextToCp437(e.Name, &name) || !NameMatches(filter.NamePattern.c_str(), name.c_str(), name.size())) return false;
    }
    return true;
}

// The entries of record number with ids between low and high (both left
// out), newest first, until one that put a purged record back, which is
// the last taken: below it the number was not this caller's.
bool ReadSegment(Journal* j, const PurgeMap& map, uint32_t number, int64_t low, int64_t high,
                 std::vector<JournalEntry>* out, int64_t* restoredFrom) {
    std::string sql = std::string(EntryColumns) +
                      " WHERE e.Failed IS NULL AND e.Record = ? AND e.Id > ? AND e.Id < ? ORDER BY e.Id DESC";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(j->Db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return Problem(j);
    sqlite3_bind_int64(s, 1, number);
    sqlite3_bind_int64(s, 2, low);
    sqlite3_bind_int64(s, 3, high);
    *restoredFrom = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        JournalEntry e;
        ReadRow(s, &e);
        out->push_back(e);
        // The entry is already in out at this point, so the restore itself is part of the caller's
        // history. Its PurgeEntry tells ReadHistory which purge to look for next.
        for (const RestoreStep& r : map.Restores)
            if (r.Id == e.Id) *restoredFrom = r.PurgeEntry;
        if (*restoredFrom) break;
    }
    // SQLITE_ROW here means the loop stopped at a restore, not that anything failed.
    bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    sqlite3_finalize(s);
    return ok || Problem(j);
}

// The number a caller who is number after a purge had before it.
uint32_t NumberBefore(const PurgeStep& purge, uint32_t number) {
    // Needs Removed ascending. With 3 and 5 removed, number 4 now: 3 makes it 5, then 5 makes it
    // 6, so the caller was record 6.
    uint32_t before = number;
    for (uint32_t removed : purge.Removed) {
        if (removed > before) break;
        ++before;
    }
    return before;
}

// Restores are loaded in id order, so the last match is the latest. The pointer leads into map and
// holds only while map is unchanged.
const RestoreStep* RestoreOf(const PurgeMap& map, int64_t purgeEntry) {
    const RestoreStep* found = nullptr;
    for (const RestoreStep& r : map.Restores)
        if (r.PurgeEntry == purgeEntry) found = &r;  // the latest
    return found;
}

}  // namespace

bool LoadPurgeMap(Journal* j, PurgeMap* map) {
    map->Purges.clear();
    map->Restores.clear();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(j->Db,
                           "SELECT Run, Id, Record FROM Entries WHERE Bytes IS NOT NULL AND Failed IS NULL ORDER BY Id",
                           -1, &s, nullptr) != SQLITE_OK)
        return Problem(j);
    int64_t run = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        int64_t thisRun = sqlite3_column_int64(s, 0), id = sqlite3_column_int64(s, 1);
        // Purged records of one run count as one purge. The test for empty starts the first step
        // whatever its run's number is.
        if (map->Purges.empty() || thisRun != run) {
            map->Purges.push_back(PurgeStep{id, id, {}, {}});
            run = thisRun;
        }
        PurgeStep& p = map->Purges.back();
        p.LastId = id;
        p.Removed.push_back(uint32_t(sqlite3_column_int64(s, 2)));
        p.EntryIds.push_back(id);
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return Problem(j);
    for (PurgeStep& p : map->Purges) {
        // Told in file order; kept sorted for the search all the same.
        std::vector<size_t> order(p.Removed.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorts indexes rather than numbers, so that Removed and EntryIds can be reordered alike:
        // EntryIds[i] must stay the entry of Removed[i].
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p.Removed[a] < p.Removed[b]; });
        PurgeStep sorted{p.FirstId, p.LastId, {}, {}};
        for (size_t i : order) {
            sorted.Removed.push_back(p.Removed[i]);
            sorted.EntryIds.push_back(p.EntryIds[i]);
        }
        p = sorted;
    }
    // A restore is a whole-record entry without bytes that undoes one with bytes. The join drops a
    // restore whose purge entry is no longer in the journal.
    if (sqlite3_prepare_v2(j->Db,
                           "SELECT e.Undoes, e.Id, e.Record FROM Entries e JOIN Entries p ON p.Id = e.Undoes"
                           " WHERE e.Field IS NULL AND e.Bytes IS NULL AND e.Failed IS NULL AND p.Bytes IS NOT NULL"
                           " ORDER BY e.Id",
                           -1, &s, nullptr) != SQLITE_OK)
        return Problem(j);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        map->Restores.push_back(RestoreStep{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                                            uint32_t(sqlite3_column_int64(s, 2))});
    sqlite3_finalize(s);
    return rc == SQLITE_DONE || Problem(j);
}

uint32_t NumberNow(const PurgeMap& map, int64_t id, uint32_t number, bool removed) {
    int64_t at = id;
    uint32_t n = number;
    // The purge took this caller out, so the number is followed from where the record was put
    // back.
    if (removed) {
        const RestoreStep* r = RestoreOf(map, id);
        if (!r) return 0;
        n = r->Number;
        at = r->Id;
    }
    for (const PurgeStep& p : map.Purges) {
        // Purges up to this point are already reflected in n. After a jump to a restore, this also
        // skips those made while the caller was out of the file.
        if (p.FirstId <= at) continue;
        // The position found is the count of removed numbers below n, which is how far the caller
        // moved up.
        auto it = std::lower_bound(p.Removed.begin(), p.Removed.end(), n);
        if (it != p.Removed.end() && *it == n) {
            const RestoreStep* r = RestoreOf(map, p.EntryIds[size_t(it - p.Removed.begin())]);
            if (!r) return 0;
            n = r->Number;
            at = r->Id;
            continue;
        }
        // With 3 and 5 removed, record 6 has two below it and becomes 4, the reverse of
        // NumberBefore.
        n -= uint32_t(it - p.Removed.begin());
    }
    return n;
}

bool ReadHistory(Journal* j, const HistoryFilter& filter, std::vector<JournalEntry>* entries) {
    entries->clear();
    if (filter.Record == 0) {
        // The run is bound twice, once to test for 0, which lets any run through, and once to
        // compare. The name pattern is left to Matches, as SQL has no part in its rules.
        std::string sql = std::string(EntryColumns) + " WHERE e.Failed IS NULL AND (? = 0 OR e.Run = ?)" +
                          " AND r.Time >= ? ORDER BY e.Id DESC";
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(j->Db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return Problem(j);
        sqlite3_bind_int64(s, 1, filter.Run);
        sqlite3_bind_int64(s, 2, filter.Run);
        sqlite3_bind_text(s, 3, filter.Since.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            JournalEntry e;
            ReadRow(s, &e);
            if (Matches(filter, e)) entries->push_back(e);
        }
        sqlite3_finalize(s);
        return rc == SQLITE_DONE || Problem(j);
    }
    PurgeMap map;
    if (!LoadPurgeMap(j, &map)) return false;
    std::vector<JournalEntry> found;
    uint32_t n = filter.Record;
    int64_t pending = 0;  // the purge's entry of the caller, while out of the file
    int64_t high = std::numeric_limits<int64_t>::max();
    // Goes from the newest purge to the oldest, then once more with k at 0 for the entries before
    // the first purge.
    for (size_t k = map.Purges.size() + 1; k-- > 0;) {
        const PurgeStep* p = k > 0 ? &map.Purges[k - 1] : nullptr;
        // The segment lies above this purge's LastId and below the next newer purge's FirstId.
        // While pending is set the caller was out of the file, and n belonged to someone else, so
        // nothing is read.
        if (!pending && !ReadSegment(j, map, n, p ? p->LastId : 0, high, &found, &pending)) return false;
        if (!p) break;
        // Only the purge holding the pending entry gives the caller a number again; others passed
        // on the way down leave n alone. Its entry is older than all found so far, which keeps the
        // order newest first.
        if (pending) {
            for (size_t i = 0; i < p->EntryIds.size(); ++i)
                if (p->EntryIds[i] == pending) {
                    JournalEntry e;
                    bool there;
                    if (!ReadEntry(j, pending, &e, &there)) return false;
                    if (there) found.push_back(e);
                    n = p->Removed[i];
                    pending = 0;
                }
        } else {
            n = NumberBefore(*p, n);
        }
        // The next segment ends before this purge's first entry, so the purge's own entries stay
        // out of both segments.
        high = p->FirstId;
    }
    // Filtered only now, so that a run, date or name narrows what is returned and not the trail of
    // numbers.
    for (const JournalEntry& e : found)
        if (Matches(filter, e)) entries->push_back(e);
    return true;
}

bool ReadEntry(Journal* j, int64_t id, JournalEntry* entry, bool* found) {
    std::string sql = std::string(EntryColumns) + " WHERE e.Id = ?";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(j->Db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return Problem(j);
    sqlite3_bind_int64(s, 1, id);
    int rc = sqlite3_step(s);
    *found = rc == SQLITE_ROW;
    // Read before the finalize, which ends the row. When there is none, entry is left as it was.
    if (*found) ReadRow(s, entry);
    sqlite3_finalize(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE || Problem(j);
}

// Includes records that have since been put back; IsUndone or NumberNow tells those apart.
bool ReadRemovedRecords(Journal* j, std::vector<JournalEntry>* entries) {
    entries->clear();
    std::string sql = std::string(EntryColumns) + " WHERE e.Failed IS NULL AND e.Bytes IS NOT NULL ORDER BY e.Id DESC";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(j->Db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return Problem(j);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        entries->emplace_back();
        ReadRow(s, &entries->back());
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE || Problem(j);
}

bool ReadRunIds(Journal* j, int64_t run, std::vector<int64_t>* ids) {
    ids->clear();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(j->Db, "SELECT Id FROM Entries WHERE Run = ? AND Failed IS NULL ORDER BY Id", -1, &s,
                           nullptr) != SQLITE_OK)
        return Problem(j);
    sqlite3_bind_int64(s, 1, run);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids->push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return rc == SQLITE_DONE || Problem(j);
}

// Calls itself on each undoer. If 20 undid 10 and 30 undid 20, then 30 stands, so 20 is undone and
// 10 counts as not undone. An undo whose write failed is not considered.
bool IsUndone(Journal* j, int64_t id, bool* undone) {
    *undone = false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(j->Db, "SELECT Id FROM Entries WHERE Undoes = ? AND Failed IS NULL", -1, &s, nullptr) !=
        SQLITE_OK)
        return Problem(j);
    sqlite3_bind_int64(s, 1, id);
    std::vector<int64_t> undoers;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) undoers.push_back(sqlite3_column_int64(s, 0));
    // The ids were collected first so that no statement stays open while the calls below go
    // deeper.
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return Problem(j);
    // An undo that was undone in turn puts the entry back in force.
    for (int64_t u : undoers) {
        bool again;
        if (!IsUndone(j, u, &again)) return false;
        if (!again) {
            *undone = true;
            return true;
        }
    }
    return true;
}

bool PruneJournal(Journal* j, const std::string& date, bool dryRun, long* count) {
    *count = 0;
    sqlite3_stmt* s = nullptr;
    // Time is compared as text, so a run begun at midnight on date sorts after it and stays.
    if (sqlite3_prepare_v2(j->Db, "SELECT count(*) FROM Entries WHERE Run IN (SELECT Id FROM Runs WHERE Time < ?)",
                           -1, &s, nullptr) != SQLITE_OK)
        return Problem(j);
    sqlite3_bind_text(s, 1, date.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) *count = long(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    if (dryRun) return true;
    auto exec = [&](const char* sql) {
        if (sqlite3_prepare_v2(j->Db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
        sqlite3_bind_text(s, 1, date.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    };
    // Entries go before Runs because they are chosen through Runs; the other way round the
    // subquery would find no runs and their entries would be left behind. IMMEDIATE takes the
    // write lock at the start, and the first failure skips the rest.
    bool ok = sqlite3_exec(j->Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              exec("DELETE FROM Entries WHERE Run IN (SELECT Id FROM Runs WHERE Time < ?)") &&
              exec("DELETE FROM Runs WHERE Time < ?") &&
              sqlite3_exec(j->Db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // Taken before the ROLLBACK, which would replace the message.
        j->Problem = std::string("cannot be written: ") + sqlite3_errmsg(j->Db);
        sqlite3_exec(j->Db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // The room of the removed entries goes back to the disk; a journal in
    // use by another program keeps it until the next prune.
    sqlite3_exec(j->Db, "VACUUM", nullptr, nullptr, nullptr);
    // True whatever VACUUM gave, since the removal is already committed; VACUUM cannot run inside
    // a transaction and so has to follow the COMMIT.
    return true;
}
