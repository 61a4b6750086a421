// set: the dry run prints each change and writes nothing; --apply writes
// only the fields named, unstamped, into the records chosen by number,
// name or --where; what cannot be done is refused before a byte is
// written; and a board that rewrites a record while set waits for its
// lock keeps its own change, merged field by field, also when it put a
// new file under the name meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/e2e/users/users_run.h"

namespace {

std::vector<UserRecord> Board() {
    UserRecord ann = MakeCaller("Ann Able", "Waco Tx", "14 Feb 95  08:15:42");
    UserRecord bob = MakeCaller("Bob Baker", "Reno Nv", "14 Feb 95  08:15:42");
    UserRecord cy = MakeCaller("Cy Cook", "Troy Ny", "14 Feb 95  08:15:42", Sysop);
    UserRecord dee = MakeCaller("Dee Dell", "Erie Pa", "14 Feb 95  08:15:42", Extra, 250);
    for (UserRecord* r : {&ann, &bob, &cy, &dee}) {
        SET_TEXT(*r, FirstCalled, "03 Jan 91  17:20:05");
        SetWord(r->TimesCalled, 40);
        SetWord(r->MsgArea, 1);
    }
    return {ann, bob, cy, dee};
}

struct SetBoard : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(scratch.dir.empty());
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), Board()));
    }
    UsersRun Set(std::vector<std::string> args) {
        args.insert(args.begin(), "set");
        return RunUsers(args, scratch.dir);
    }
    Scratch scratch;
};

TEST_F(SetBoard, DryRunPrintsEachChangeAndWritesNothing) {
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
    } cases[] = {
        {{"--where", "PrivilegeName = 'Normal'", "Privilege=Extra"},
         "Recd #1 Ann Able: Privilege Normal -> Extra\nRecd #2 Bob Baker: Privilege Normal -> "
         "Extra\n"
         "2 records would change\n"},
        {{"--name", "BOB", "privilege=extra", "CREDIT=5"},
         "Recd #2 Bob Baker: Privilege Normal -> Extra; Credit 0.00 -> 5.00\n1 record would "
         "change\n"},
        {{"--record", "3", "--record", "1", "--record", "3", "Privilege=Sysop"},
         "Recd #1 Ann Able: Privilege Normal -> Sysop\n1 record would change\n"},
        {{"--record", "3", "Privilege=10"}, "0 records would change\n"},
        {{"--record", "1", "City=el paso/tx", "LastCalled=2026-12-24 02:15"},
         "Recd #1 Ann Able: City Waco Tx -> El Paso; LastCalled 14 Feb 95  08:15:42 -> 24 Dec 26  "
         "02:15:00\n"
         "1 record would change\n"},
        // A password is never shown.
        {{"--record", "4", "Password=hidden"},
         "Recd #4 Dee Dell: Password changed\n1 record would change\n"},
    };
    std::map<std::string, std::string> before = FolderImage(scratch.dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        UsersRun run = Set(c.Args);
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Err, "");
    }
    EXPECT_EQ(FolderImage(scratch.dir), before);
}

TEST_F(SetBoard, RefusalsWriteNothing) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Err;  // part of what standard error says
    } cases[] = {
        {{"--record", "1", "Bogus=1", "--apply"}, 2, "set changes no field named Bogus"},
        {{"--record", "1", "OpaqueText=00", "--apply"}, 2, "set changes no field named OpaqueText"},
        {{"--record", "1", "Name=a", "name=b", "--apply"}, 2, "Name is named twice"},
        {{"--record", "1", "Name", "--apply"}, 2, "not FIELD=VALUE: Name"},
        {{"--record", "1", "--apply"}, 2, "set needs FIELD=VALUE"},
        {{"Name=a", "--apply"}, 2, "set takes one of --record N, --name PATTERN and --where EXPR"},
        {{"--record", "1", "--name", "ann", "Name=a", "--apply"}, 2, "set takes one of"},
        {{"--record", "1", "--sort", "Name", "Name=a", "--apply"}, 2, "set takes no --sort"},
        {{"--where", "Record >", "Name=a", "--apply"}, 2, "--where"},
        {{"--record", "1", "TimesCalled=x", "--apply"},
         1,
         "user.bbs: TimesCalled=x: not a number from 0 to 65535; nothing written"},
        // One bad value among good ones stops them all.
        {{"--record", "1", "Name=Al", "Debit=1.005", "--apply"}, 1, "Debit=1.005: not dollars"},
        {{"--record", "1", "Name=Zo\xe2\x82\xac", "--apply"},
         1,
         "Name=Zo\xe2\x82\xac: a character that code page 437"},
        {{"--record", "5", "Name=a", "--apply"},
         1,
         "no record 5 (the file holds 4 records); nothing written"},
        {{"--name", "zed", "Name=a", "--apply"}, 1, "user.bbs: no record matches"},
        {{"--where", "Record > 4", "Name=a", "--apply"}, 1, "user.bbs: no record matches"},
        {{"--where", "Record > 4", "Name=a"}, 1, "user.bbs: no record matches"},
    };
    std::map<std::string, std::string> before = FolderImage(scratch.dir);
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.Args) line += a + " ";
        SCOPED_TRACE(line);
        UsersRun run = Set(c.Args);
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(FolderImage(scratch.dir), before);
}

TEST_F(SetBoard, ApplyWritesOnlyTheFieldsNamedUnstamped) {
    std::vector<UserRecord> expected = Board();
    UsersRun run =
        Set({"--where", "PrivilegeName = 'Normal'", "Privilege=Extra", "Debit=1.25", "--apply"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "2 records changed\n");
    for (int i : {0, 1}) {
        SetWord(expected[i].Privilege, Extra);
        SetWord(expected[i].Debit, 125);
    }
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), Join(expected));
    // Every field written is in the journal, entered as set's.
    UsersRun history = RunUsers({"history", "--format", "json"}, scratch.dir);
    ASSERT_EQ(history.Code, 0) << history.Err;
    std::multiset<std::string> entries;
    for (const auto& e : nlohmann::json::parse(history.Out))
        entries.insert(e["Action"].get<std::string>() + " " + std::to_string(e["Record"].get<int>()) + " " +
                       e["Field"].get<std::string>());
    EXPECT_EQ(entries, (std::multiset<std::string>{"set 1 Privilege", "set 1 Debit", "set 2 Privilege",
                                                   "set 2 Debit"}));
    // Typed in UTF-8, kept in code page 437 and capitalised A to Z only.
    run = Set({"--name", "dee", "Name=zo\xc3\xab  smith", "--apply"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "1 record changed\n");
    std::memcpy(expected[3].Name, "Zo\x89 Smith", 10);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), Join(expected));
    // The same again finds nothing to change.
    run = Set({"--where", "Privilege = 6", "Privilege=Extra", "--apply"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "0 records changed\n");
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), Join(expected));
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak checker cannot run under a tracer
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Finish(pid_t pid) {
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForText(const std::string& path, const std::string& text, int maxMillis = 10000) {
    for (int waited = 0; waited < maxMillis; waited += 5) {
        if (ReadFileBytes(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The board holds record 3 locked before set starts; set reads the records,
// then waits for the lock (its trace shows the refused tries), and only
// then does the board rewrite record 3 and let go, so set must read it
// again under its lock and merge.
TEST_F(SetBoard, BoardRewritingARecordMeanwhileKeepsItsChange) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " to see set wait for the lock";
    struct Case {
        const char* Name;
        std::vector<std::string> BoardSteps;  // on record 3, while set waits
        int Code;
        std::string Out;
        std::string Err;
        bool Replaces;  // the board renames a new file over the name
        // The journal's entries: set's entries are staged before the run
        // is written, and those of record 3 no longer hold once the board
        // rewrote it: only what reached the file may be in the history.
        std::multiset<std::string> Entries;
    } cases[] = {
        {"rewritten at log-off",
         {"set", "3", "UploadedK", "777", "set", "3", "TimesCalled", "77"},
         0,
         "3 records changed\n1 of them was merged with the board's update\n",
         "",
         false,
         {"2 MsgArea 1 9", "2 TimesCalled 40 5", "3 MsgArea 1 9", "3 TimesCalled 77 5", "4 MsgArea 1 9",
          "4 TimesCalled 40 5"}},
        {"another caller in the slot",
         {"set", "3", "Name", "Zed Zulu"},
         1,
         "2 records changed\n",
         "1 record holds another caller by now; left as it is",
         false,
         {"2 MsgArea 1 9", "2 TimesCalled 40 5", "4 MsgArea 1 9", "4 TimesCalled 40 5"}},
        // The old file's lock goes with it; set finds the name taken.
        {"replaced under its name",
         {"set", "3", "UploadedK", "777", "replace"},
         0,
         "3 records changed\n1 of them was merged with the board's update\n",
         "replaced under its name; writing into the new file from record 2",
         true,
         {"2 MsgArea 1 9", "2 TimesCalled 40 5", "3 MsgArea 1 9", "3 TimesCalled 40 5", "4 MsgArea 1 9",
          "4 TimesCalled 40 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string file = scratch.Path("user.bbs");
        ASSERT_TRUE(WriteCallerFile(file, Board()));
        for (const char* name : {"held", "release", "trace", "before", "user.jnl", "user.jnl-wal", "user.jnl-shm"})
            unlink(scratch.Path(name).c_str());
        ASSERT_EQ(link(file.c_str(), scratch.Path("before").c_str()), 0);  // the file set opened
        std::vector<std::string> board = {
            BOARD_WRITER_BINARY,    file, "lock", "3", "touch", scratch.Path("held"), "waitfor",
            scratch.Path("release")};
        board.insert(board.end(), c.BoardSteps.begin(), c.BoardSteps.end());
        board.insert(board.end(), {"unlock", "3"});
        pid_t boardPid = Spawn(board, scratch.dir, scratch.Path("board.out"));
        ASSERT_TRUE(WaitForFile(scratch.Path("held"), 10000));
        std::string trace = scratch.Path("trace");
        pid_t setPid =
            Spawn({Strace, "-f", "-e", "trace=fcntl", "-o", trace, SYSOP_USERS_BINARY, "set",
                   "--where", "Record BETWEEN 2 AND 4", "MsgArea=9", "TimesCalled=5", "--apply"},
                  scratch.dir, scratch.Path("set.out"));
        EXPECT_TRUE(WaitForText(trace, "EAGAIN")) << ReadFileBytes(trace);
        ASSERT_TRUE(WriteBytes(scratch.Path("release"), ""));
        EXPECT_EQ(Finish(boardPid), 0) << ReadFileBytes(scratch.Path("board.out"));
        EXPECT_EQ(Finish(setPid), c.Code);
        std::string said = ReadFileBytes(scratch.Path("set.out"));
        EXPECT_NE(said.find(c.Out), std::string::npos) << said;
        EXPECT_NE(said.find(c.Err), std::string::npos) << said;

        std::vector<UserRecord> expected = Board();
        for (int i : {1, 2, 3}) {
            SetWord(expected[i].MsgArea, 9);
            SetWord(expected[i].TimesCalled, 5);
        }
        if (c.Code == 0) {
            SetWord(expected[2].UploadedK, 777);  // the board's; its TimesCalled gives way to set's
        } else {
            expected[2] = Board()[2];
            SET_TEXT(expected[2], Name, "Zed Zulu");
        }
        EXPECT_EQ(ReadFileBytes(file), Join(expected));
        // Replaced, the file set opened got none of it; else it is the file.
        std::vector<UserRecord> old = Board();
        SetWord(old[2].UploadedK, 777);
        EXPECT_EQ(ReadFileBytes(scratch.Path("before")), c.Replaces ? Join(old) : Join(expected));
        std::multiset<std::string> entries;
        for (const auto& e : HistoryJson(scratch))
            entries.insert(std::to_string(e["Record"].get<int>()) + " " + e["Field"].get<std::string>() + " " +
                           e["Old"].dump() + " " + e["New"].dump());
        EXPECT_EQ(entries, c.Entries);
    }
}

// Records apart are runs of their own, more than one commit of the
// journal holds: the entries still make one run, each field once, and
// undoing the run gives the file back.
TEST_F(SetBoard, ManySeparateRunsAreOneRunInTheJournal) {
    std::vector<UserRecord> callers;
    for (int i = 0; i < 40; ++i) {
        std::string name = "Caller " + std::string(1, char('A' + i % 26)) + std::to_string(i);
        callers.push_back(MakeCaller(name.c_str(), "Waco Tx", "14 Feb 95  08:15:42"));
        SetWord(callers.back().MsgArea, 1);
    }
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), callers));
    UsersRun run = Set({"--where", "Record % 2 = 1", "MsgArea=9", "--apply"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "20 records changed\n");
    std::vector<UserRecord> expected = callers;
    for (size_t i = 0; i < expected.size(); i += 2) SetWord(expected[i].MsgArea, 9);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), Join(expected));
    nlohmann::json entries = HistoryJson(scratch);
    std::set<int> records, runs;
    for (const auto& e : entries) {
        records.insert(e["Record"].get<int>());
        runs.insert(e["Run"].get<int>());
        EXPECT_EQ(e["Field"], "MsgArea");
    }
    EXPECT_EQ(entries.size(), 20u);
    EXPECT_EQ(records.size(), 20u);
    EXPECT_TRUE(records.count(1) && records.count(39) && !records.count(2));
    ASSERT_EQ(runs.size(), 1u);
    run = RunUsers({"undo", "--run", std::to_string(*runs.begin())}, scratch.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), Join(callers));
}

}  // namespace
