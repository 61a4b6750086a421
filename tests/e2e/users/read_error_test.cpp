// A read that fails in the middle of a file (strace makes the second read
// of it return EIO) is never taken for the end: every command says "read
// error" naming the file, exits 1, and leaves every file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/users/users_run.h"
#include "tools/callerfile.h"

namespace {

struct ReadErrorCase {
    const char* name;
    std::vector<std::string> args;
    const char* failing;  // the file whose second read fails
    const char* call;     // the read call that fails there
    const char* message;  // what it says about that file (check reports it with its findings)
};

// More records than one block of a scan, every caller old enough to mark
// and every tenth marked: a command that took the error for the end would
// mark, purge, list or add only those before it.
std::vector<UserRecord> Board() {
    std::vector<UserRecord> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(MakeCaller(i % 10 ? "Ann Able" : "Bob Brown", "Waco Tx", "01 Jan 20  10:00:00", Normal,
                                     0, i % 10 ? 0 : DeletedFlag));
    return records;
}

const ReadErrorCase Cases[] = {
    {"ImportCsv", {"import", "-f", "new.bbs", "--from", "board.csv"}, "board.csv", "read",
     "board.csv: read error; nothing written"},
    {"ImportJson", {"import", "--format", "json", "-f", "new.bbs", "--from", "board.json"}, "board.json", "read",
     "board.json: read error; nothing written"},
    {"SweepApply", {"sweep", "--older-than", "30", "--apply"}, "user.bbs", "pread64",
     "user.bbs: read error; nothing marked"},
    {"SweepDryRun", {"sweep", "--older-than", "30"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"List", {"list"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"Export", {"export"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"ListWhere", {"list", "--where", "NOT Marked", "--sort", "Name"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"Sql", {"sql", "SELECT count(*) FROM callers"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"Check", {"check"}, "user.bbs", "pread64", "read error after record 728"},
    {"Purge", {"purge", "--yes"}, "user.bbs", "pread64", "user.bbs: read error; nothing done"},
    {"Unpurge", {"unpurge", "--name", "bob brown"}, "user.old", "pread64", "user.old: read error; nothing added"},
    {"SetApply", {"set", "--name", "bob", "Credit=1", "--apply"}, "user.bbs", "pread64",
     "user.bbs: read error; nothing written"},
    {"SetWhereApply", {"set", "--where", "Marked", "Credit=1", "--apply"}, "user.bbs", "pread64",
     "user.bbs: read error; nothing written"},
    {"SetDryRun", {"set", "--where", "NOT Marked", "Credit=1"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"Report", {"report"}, "user.bbs", "pread64", "user.bbs: read error"},
    {"ReportPage", {"report", "--format", "html", "-o", "callers.html"}, "user.bbs", "pread64",
     "user.bbs: read error"},
};

class ReadError : public ::testing::TestWithParam<ReadErrorCase> {};

void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ReadError, SaysSoExitsOneAndChangesNoFile) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to fail a read";
    const ReadErrorCase& c = GetParam();
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), Board()));
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.old"), Board()));
    for (const char* format : {"csv", "json"}) {
        UsersRun exported = RunUsers({"export", "--format", format}, scratch.dir);
        ASSERT_EQ(exported.Code, 0) << exported.Err;
        WriteBytes(scratch.Path(std::string("board.") + format), exported.Out);
    }
    auto before = FolderImage(scratch.dir);

    UsersRun run = RunUsersUnder({Strace, "-o", "/dev/null", "-P", scratch.Path(c.failing), "-e",
                                  std::string("trace=") + c.call, "-e",
                                  std::string("inject=") + c.call + ":error=EIO:when=2+"},
                                 c.args, scratch.dir);
    EXPECT_EQ(run.Code, 1) << run.Out << run.Err;
    EXPECT_NE((run.Err + run.Out).find(c.message), std::string::npos) << run.Err << run.Out;
    EXPECT_TRUE(FolderImage(scratch.dir) == before) << "a file changed, or one was left";
}

INSTANTIATE_TEST_SUITE_P(Companion, ReadError, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ReadErrorCase>& info) { return info.param.name; });

}  // namespace
