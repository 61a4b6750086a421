// The journal from the shell: what sweep, purge and unpurge write is in
// history with who, old and new; undo puts it back, refuses a field the
// board changed since and a second undo; a purged caller comes back byte
// for byte after more purges, and --record follows a caller across them;
// a journal that cannot be written never stops a change; a kill between
// the journal's commit and the file's write leaves what history and undo
// handle.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <csignal>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/e2e/users/users_run.h"

namespace {

using nlohmann::json;

const char* const Old = "01 Jan 20  10:00:00";

std::string Today() { return StampDaysAgo(0); }

// Ann and Cy are old callers a sweep marks; Eve carries a board's flag bit
// a sweep clears; Bob and Dee are recent.
std::vector<UserRecord> Board() {
    return {MakeCaller("Ann Able", "Waco Tx", Old),
            MakeCaller("Bob Brown", "Waco Tx", Today().c_str()),
            MakeCaller("Cy Cook", "Waco Tx", Old),
            MakeCaller("Dee Dell", "Waco Tx", Today().c_str()),
            MakeCaller("Eve Evans", "Waco Tx", Today().c_str(), Normal, 0, 0x0100)};
}

std::string UserFile(const Scratch& scratch) { return ReadFileBytes(scratch.Path("user.bbs")); }

UserRecord WithFlags(UserRecord r, unsigned flags) {
    SetWord(r.Flags, flags);
    return r;
}

// The id of the entry of name's record whose action is action.
int64_t EntryOf(const json& entries, const std::string& name, const std::string& action) {
    for (const json& e : entries)
        if (e["Name"] == name && e["Action"] == action) return e["Id"].get<int64_t>();
    ADD_FAILURE() << "no " << action << " entry of " << name << " in " << entries.dump();
    return 0;
}

TEST(Journal, SweepIsInHistoryAndUndoPutsItBackOnce) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    ASSERT_EQ(chmod(scratch.Path("user.bbs").c_str(), 0640), 0);
    ASSERT_EQ(RunUsers({"sweep", "--older-than", "30", "--apply"}, scratch.dir).Code, 0);
    // It holds what the user file holds: made with its mode, not the umask's.
    struct stat made;
    ASSERT_EQ(stat(scratch.Path("user.jnl").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    json entries = HistoryJson(scratch);
    ASSERT_EQ(entries.size(), 3u) << entries.dump();
    // Newest first: Eve's flags cleared, Cy and Ann marked.
    const char* names[] = {"Eve Evans", "Cy Cook", "Ann Able"};
    const int records[] = {5, 3, 1}, olds[] = {256, 0, 0}, news[] = {0, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        const json& e = entries[i];
        EXPECT_EQ(e["Name"], names[i]);
        EXPECT_EQ(e["Record"], records[i]);
        EXPECT_EQ(e["Field"], "Flags");
        EXPECT_EQ(e["Old"], olds[i]);
        EXPECT_EQ(e["New"], news[i]);
        EXPECT_EQ(e["Who"], JournalWho());
        EXPECT_EQ(e["Program"], "sysop-users");
        EXPECT_EQ(e["Action"], "sweep");
        EXPECT_EQ(e["Run"], entries[0]["Run"]);
        std::string time = e["Time"];
        EXPECT_TRUE(time.size() == 20 && time[10] == 'T' && time.back() == 'Z') << time;
    }

    UsersRun undo = RunUsers({"undo", "--run", std::to_string(entries[0]["Run"].get<int>())}, scratch.dir);
    EXPECT_EQ(undo.Code, 0) << undo.Err;
    EXPECT_TRUE(UserFile(scratch) == Join(board)) << "the sweep is not undone byte for byte";
    json after = HistoryJson(scratch);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[0]["Action"], "undo");

    auto before = FolderImage(scratch.dir);
    UsersRun twice = RunUsers({"undo", std::to_string(entries[1]["Id"].get<int>())}, scratch.dir);
    EXPECT_EQ(twice.Code, 1);
    EXPECT_NE(twice.Err.find("already undone"), std::string::npos) << twice.Err;
    EXPECT_EQ(FolderImage(scratch.dir), before);

    // The undo undone puts the marks back; it is an undo like any other.
    UsersRun redo = RunUsers({"undo", "--run", std::to_string(after[0]["Run"].get<int>())}, scratch.dir);
    EXPECT_EQ(redo.Code, 0) << redo.Err;
    EXPECT_TRUE(UserFile(scratch) ==
                Join({WithFlags(board[0], 1), board[1], WithFlags(board[2], 1), board[3], WithFlags(board[4], 0)}));
}

TEST(Journal, UndoOfAFieldTheBoardChangedSinceIsAConflictThatWritesNothing) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    ASSERT_EQ(RunUsers({"sweep", "--older-than", "30", "--apply"}, scratch.dir).Code, 0);
    json entries = HistoryJson(scratch);
    // The board gives Cy a flag of its own meanwhile.
    std::vector<UserRecord> now = {WithFlags(board[0], 1), board[1], WithFlags(board[2], 0x0201), board[3],
                                   WithFlags(board[4], 0)};
    WriteBytes(scratch.Path("user.bbs"), Join(now));
    UsersRun undo = RunUsers({"undo", std::to_string(EntryOf(entries, "Cy Cook", "sweep"))}, scratch.dir);
    EXPECT_EQ(undo.Code, 1);
    EXPECT_EQ(undo.Err, "conflict: Recd #3 Flags is 513, not 1\n");
    EXPECT_TRUE(UserFile(scratch) == Join(now)) << "a conflict wrote the file";
    EXPECT_EQ(HistoryJson(scratch).size(), entries.size()) << "a conflict left an entry";

    // In a run the rest goes on.
    UsersRun run = RunUsers({"undo", "--run", std::to_string(entries[0]["Run"].get<int>())}, scratch.dir);
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("conflict: Recd #3 Flags is 513, not 1"), std::string::npos) << run.Err;
    EXPECT_TRUE(UserFile(scratch) == Join({board[0], board[1], now[2], board[3], board[4]}));
}

TEST(Journal, PurgedCallersComeBackByteForByteAcrossPurgesAndRecordFollowsThem) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    ASSERT_EQ(RunUsers({"sweep", "--older-than", "30", "--apply"}, scratch.dir).Code, 0);
    ASSERT_EQ(RunUsers({"purge", "--yes"}, scratch.dir).Code, 0);  // Ann and Cy go
    // Eve is record 3 now: her sweep entry was made as record 5.
    json eve = HistoryJson(scratch, {"--record", "3"});
    ASSERT_EQ(eve.size(), 1u) << eve.dump();
    EXPECT_EQ(eve[0]["Name"], "Eve Evans");
    EXPECT_EQ(eve[0]["Record"], 5);

    // The board marks Dee; a second purge takes her, and makes user.old afresh.
    std::vector<UserRecord> left = {WithFlags(board[1], 0), WithFlags(board[3], 1), WithFlags(board[4], 0)};
    WriteBytes(scratch.Path("user.bbs"), Join(left));
    ASSERT_EQ(RunUsers({"purge", "--yes"}, scratch.dir).Code, 0);
    eve = HistoryJson(scratch, {"--record", "2"});
    ASSERT_EQ(eve.size(), 1u) << eve.dump();
    EXPECT_EQ(eve[0]["Name"], "Eve Evans");

    json entries = HistoryJson(scratch);
    int64_t cy = EntryOf(entries, "Cy Cook", "purge");
    EXPECT_EQ(entries[entries.size() - 1 - 0]["Action"], "sweep");
    UsersRun undo = RunUsers({"undo", std::to_string(cy)}, scratch.dir);
    EXPECT_EQ(undo.Code, 0) << undo.Err;
    EXPECT_NE(undo.Out.find("Cy Cook is back as Recd #3"), std::string::npos) << undo.Out;
    // As the first purge found him: marked by the sweep.
    EXPECT_TRUE(UserFile(scratch) == Join({board[1], WithFlags(board[4], 0), WithFlags(board[2], 1)}));
    // His whole history follows him to his new number.
    json cyNow = HistoryJson(scratch, {"--record", "3"});
    ASSERT_EQ(cyNow.size(), 3u) << cyNow.dump();
    EXPECT_EQ(cyNow[0]["Action"], "undo");
    EXPECT_EQ(cyNow[1]["Action"], "purge");
    EXPECT_EQ(cyNow[1]["Record"], 3);
    EXPECT_EQ(cyNow[2]["Action"], "sweep");
    EXPECT_TRUE(cyNow[1]["Field"].is_null() && cyNow[1]["Old"].is_null() && cyNow[1]["New"].is_null());

    UsersRun twice = RunUsers({"undo", std::to_string(cy)}, scratch.dir);
    EXPECT_EQ(twice.Code, 1);
    EXPECT_NE(twice.Err.find("already undone"), std::string::npos) << twice.Err;

    // Ann went in the first purge: user.old holds only Dee now, the journal has her.
    UsersRun ann = RunUsers({"unpurge", "--name", "ann"}, scratch.dir);
    EXPECT_EQ(ann.Code, 0) << ann.Err;
    EXPECT_NE(ann.Out.find("is now record 4: Ann Able"), std::string::npos) << ann.Out;
    EXPECT_TRUE(UserFile(scratch) ==
                Join({board[1], WithFlags(board[4], 0), WithFlags(board[2], 1), WithFlags(board[0], 0)}));
    UsersRun again = RunUsers({"unpurge", "--name", "ann"}, scratch.dir);
    EXPECT_EQ(again.Code, 1) << "Ann was put back twice";
}

// Holds a write lock on the journal at path while it lives.
struct JournalLock {
    sqlite3* Db = nullptr;
    explicit JournalLock(const std::string& path) {
        sqlite3_open(path.c_str(), &Db);
        sqlite3_exec(Db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ~JournalLock() { sqlite3_close(Db); }
};

void SetJournal(const char* value) {
    if (value)
        setenv("SYSOP_JOURNAL", value, 1);
    else
        unsetenv("SYSOP_JOURNAL");
}

TEST(Journal, AChangeReachesTheFileWhateverBecomesOfTheJournal) {
    struct Case {
        const char* label;
        std::string journal;  // SYSOP_JOURNAL, "" for the default user.jnl
        const char* before;   // bytes put at user.jnl first, nullptr for none
        bool lock;            // another holds the journal locked
        const char* warning;  // on standard error, "" for none
        bool noLibrary = false;  // SQLite's library will not load
    };
    Scratch scratch;
    std::string noFolder = scratch.Path("no/such/folder/user.jnl");
    // sysop-users loads SQLite at its first use; a broken library must not
    // stop a change.
    std::string library = scratch.Path("lib");
    ASSERT_EQ(mkdir(library.c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(library + "/libsqlite3.so.0", "not a library"));
    const Case cases[] = {
        {"journal off", "off", nullptr, false, ""},
        {"a file that is not a journal", "", "notes, not a journal", false, "user.jnl is not a journal"},
        {"another SQLite database", "", nullptr, false, "user.jnl is not a journal"},
        {"a folder it cannot be made in", noFolder, nullptr, false, "user.jnl cannot be made"},
        {"held locked by another", "", nullptr, true, "user.jnl cannot be written"},
        {"no SQLite library", "", nullptr, false, "the SQLite library cannot be loaded", true},
    };
    std::vector<UserRecord> board = Board();
    std::vector<UserRecord> swept = {WithFlags(board[0], 1), board[1], WithFlags(board[2], 1), board[3],
                                     WithFlags(board[4], 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* name : {"user.bbs", "user.jnl", "user.jnl-wal", "user.jnl-shm"})
            unlink(scratch.Path(name).c_str());
        WriteBytes(scratch.Path("user.bbs"), Join(board));
        if (c.before) WriteBytes(scratch.Path("user.jnl"), c.before);
        if (std::string(c.label) == "another SQLite database") {
            sqlite3* db;
            sqlite3_open(scratch.Path("user.jnl").c_str(), &db);
            sqlite3_exec(db, "CREATE TABLE Notes (Text)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        if (c.lock) {
            ASSERT_EQ(RunUsers({"sweep", "--older-than", "32767", "--apply"}, scratch.dir).Code, 0);  // makes it
        }
        std::string journalBefore = ReadFileBytes(scratch.Path("user.jnl"));
        SetJournal(c.journal.empty() ? nullptr : c.journal.c_str());
        UsersRun run;
        {
            std::unique_ptr<JournalLock> lock(c.lock ? new JournalLock(scratch.Path("user.jnl")) : nullptr);
            if (c.noLibrary) setenv("LD_LIBRARY_PATH", library.c_str(), 1);
            run = RunUsers({"sweep", "--older-than", "30", "--apply"}, scratch.dir);
            if (c.noLibrary) unsetenv("LD_LIBRARY_PATH");
        }
        SetJournal(nullptr);
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_TRUE(UserFile(scratch) == Join(swept)) << "the change did not reach the file";
        if (*c.warning) {
            EXPECT_NE(run.Err.find(c.warning), std::string::npos) << run.Err;
        } else {
            EXPECT_EQ(run.Err, "");
        }
        if (c.journal == "off") {
            EXPECT_FALSE(Exists(scratch.Path("user.jnl"))) << "a journal made while off";
        }
        if (c.before || !c.journal.empty() || std::string(c.label) == "another SQLite database") {
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.jnl")), journalBefore) << "the file at user.jnl was written";
        }
    }
}

TEST(Journal, AKillAfterTheCommitBeforeTheWriteLeavesEntriesThatUndoRefuses) {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    // Killed at the first write of the user file itself: the journal's
    // commit came before it.
    UsersRun run = RunUsersUnder({Strace, "-f", "-o", "/dev/null", "-P", scratch.Path("user.bbs"), "-e",
                                  "trace=pwrite64", "-e", "inject=pwrite64:signal=SIGKILL:when=1"},
                                 {"sweep", "--older-than", "30", "--apply"}, scratch.dir);
    ASSERT_EQ(run.Code, 128 + SIGKILL) << run.Err;
    ASSERT_TRUE(UserFile(scratch) == Join(board)) << "the write happened after all";
    json entries = HistoryJson(scratch);
    ASSERT_EQ(entries.size(), 3u) << "the entries were not committed first: " << entries.dump();
    UsersRun undo = RunUsers({"undo", "--run", std::to_string(entries[0]["Run"].get<int>())}, scratch.dir);
    EXPECT_EQ(undo.Code, 1);
    EXPECT_NE(undo.Err.find("conflict: Recd #1 Flags is 0, not 1"), std::string::npos) << undo.Err;
    EXPECT_NE(undo.Err.find("conflict: Recd #5 Flags is 256, not 0"), std::string::npos) << undo.Err;
    EXPECT_TRUE(UserFile(scratch) == Join(board)) << "undo wrote what never happened";
}

TEST(Journal, HistoryFiltersAndFormats) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    ASSERT_EQ(RunUsers({"sweep", "--older-than", "30", "--apply"}, scratch.dir).Code, 0);
    ASSERT_EQ(RunUsers({"sweep", "--older-than", "32767", "--apply"}, scratch.dir).Code, 0);
    EXPECT_EQ(HistoryJson(scratch).size(), 5u);
    EXPECT_EQ(HistoryJson(scratch, {"--run", "1"}).size(), 3u);
    EXPECT_EQ(HistoryJson(scratch, {"--name", "c?"}).size(), 2u);  // Cy, marked then unmarked
    EXPECT_EQ(HistoryJson(scratch, {"--since", "2079-12-31"}).size(), 0u);
    EXPECT_EQ(HistoryJson(scratch, {"--since", "1980-01-01"}).size(), 5u);
    UsersRun csv = RunUsers({"history", "--format", "csv", "--run", "2"}, scratch.dir);
    EXPECT_EQ(csv.Out.substr(0, csv.Out.find('\n') + 1), "Id,Run,Time,Who,Program,Action,Record,Name,Field,Old,New\r\n");
    EXPECT_NE(csv.Out.find(",sysop-users,sweep,3,Cy Cook,Flags,1,0\r\n"), std::string::npos) << csv.Out;

    // The query language's view holds the same entries.
    UsersRun sql = RunUsers({"sql", "--format", "csv", "SELECT Id, Record, Old, New FROM history WHERE Name LIKE 'cy%'"},
                            scratch.dir);
    EXPECT_EQ(sql.Code, 0) << sql.Err;
    EXPECT_EQ(sql.Out, "Id,Record,Old,New\n5,3,1,0\n2,3,0,1\n");

    UsersRun ask = RunUsers({"history", "--prune-before", "2079-12-31"}, scratch.dir);
    EXPECT_EQ(ask.Code, 1) << "pruned with no terminal and no --yes";
    UsersRun prune = RunUsers({"history", "--prune-before", "2079-12-31", "--yes"}, scratch.dir);
    EXPECT_EQ(prune.Code, 0) << prune.Err;
    EXPECT_EQ(HistoryJson(scratch).size(), 0u);
    Scratch empty;
    WriteBytes(empty.Path("user.bbs"), Join(Board()));
    UsersRun none = RunUsers({"history"}, empty.dir);
    EXPECT_EQ(none.Code, 1);
    EXPECT_EQ(none.Err, "sysop-users: user.bbs: no journal: user.jnl does not exist\n");
    // The view over a journal made and never begun has no rows; over a
    // file that is no journal, it is refused.
    const char* count = "SELECT count(*) FROM history";
    WriteBytes(empty.Path("user.jnl"), "");
    UsersRun begun = RunUsers({"sql", "--format", "csv", count}, empty.dir);
    EXPECT_EQ(begun.Code, 0) << begun.Err;
    EXPECT_EQ(begun.Out, "count(*)\n0\n");
    WriteBytes(empty.Path("user.jnl"), "the sysop's notes");
    UsersRun other = RunUsers({"sql", count}, empty.dir);
    EXPECT_NE(other.Code, 0);
    EXPECT_NE(other.Err.find("is not a journal"), std::string::npos) << other.Err;
}

}  // namespace
