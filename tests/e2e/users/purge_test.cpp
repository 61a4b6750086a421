// purge and unpurge: a real purge, then the purged callers put back at the
// end with their flags cleared, the same records as before; a name the
// file holds is refused. purge asks on a terminal and refuses without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tests/harness/pty_runner.h"
#include "tests/e2e/users/users_run.h"

namespace {

// One stamp serves all callers of these tests: purge is expected to pick by the mark in the flags
// and by level, so no expected result rests on a caller's age.
const char* const Old = "01 Jan 20  10:00:00";

// Three of the five are marked, but the tests expect two to go, records 2 and 5. Cy Cook, record
// 3, is marked at level Extra and is expected to stay with his flags cleared. Bob's second flag
// bit, 0x0100, shows whether the whole flag word is cleared or just the mark. Changing a level or
// flag here changes the counts in the tests below.
std::vector<UserRecord> Board() {
    return {MakeCaller("Ann Able", "Waco Tx", Old),
            MakeCaller("Bob Brown", "Waco Tx", Old, Normal, 0, DeletedFlag | 0x0100),
            MakeCaller("Cy Cook", "Waco Tx", Old, Extra, 0, DeletedFlag),
            MakeCaller("Dee Dell", "Waco Tx", Old),
            MakeCaller("Ed Evans", "Waco Tx", Old, Twit, 0, DeletedFlag)};
}

// Works on its own copy, so the board keeps the flags it was written with. The whole word goes to
// zero: clearing just DeletedFlag would leave Bob's 0x0100 and the byte comparisons would fail.
UserRecord Cleared(UserRecord r) {
    SetWord(r.Flags, 0);
    return r;
}

TEST(Unpurge, GivesBackThePurgedRecords) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    UsersRun purge = RunUsers({"purge", "--yes"}, scratch.dir);
    ASSERT_EQ(purge.Code, 0) << purge.Err;
    EXPECT_NE(purge.Out.find("purged 2 records"), std::string::npos) << purge.Out;
    // Board indexes count from 0 and records from 1, so these are records 1, 3 and 4, in their old
    // order.
    std::vector<UserRecord> kept = {Cleared(board[0]), Cleared(board[2]), Cleared(board[3])};
    ASSERT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join(kept));
    // The removed records keep file order too: Bob is record 1 of user.old and Ed is record 2. The
    // --record numbers further down count in this file, not in user.bbs.
    ASSERT_TRUE(ReadFileBytes(scratch.Path("user.old")) == Join({Cleared(board[1]), Cleared(board[4])}));

    // The lower-case part of a name is enough to find Bob Brown. Three records were kept, so he
    // becomes record 4.
    UsersRun bob = RunUsers({"unpurge", "--name", "bob"}, scratch.dir);
    EXPECT_EQ(bob.Code, 0) << bob.Err;
    EXPECT_EQ(bob.Out, "record 1 of " + scratch.Path("user.old") + " is now record 4: Bob Brown\n");
    kept.push_back(Cleared(board[1]));
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join(kept));

    // Bob again: refused, nothing changes; with leave, a second Bob.
    auto before = FolderImage(scratch.dir);
    // Bob can be chosen as record 1 again because putting him back did not take him out of
    // user.old.
    UsersRun again = RunUsers({"unpurge", "--record", "1"}, scratch.dir);
    EXPECT_EQ(again.Code, 1);
    EXPECT_NE(again.Err.find("user.bbs: record 4: holds the name of record 1"), std::string::npos) << again.Err;
    EXPECT_EQ(FolderImage(scratch.dir), before);

    // The records are named as 2, 1 but are expected to arrive as Bob, then Ed: the order in
    // user.old decides, not the order of the arguments. The file then holds 4 + 2 = 6 records.
    UsersRun both = RunUsers({"unpurge", "--record", "2", "--record", "1", "--allow-duplicate"}, scratch.dir);
    EXPECT_EQ(both.Code, 0) << both.Err;
    kept.push_back(Cleared(board[1]));
    kept.push_back(Cleared(board[4]));
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join(kept));
}

// A board holding the end of the file locked keeps unpurge out; once the
// lock is gone the record goes in.
TEST(Unpurge, KeepsOutOfALockedEnd) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    // With one record in the file, its end lies at offset RecordSize, which is where the lock
    // below starts.
    WriteBytes(scratch.Path("user.bbs"), Join({board[0]}));
    WriteBytes(scratch.Path("user.old"), Join({Cleared(board[1])}));
    // A write lock needs a descriptor open for writing, hence O_RDWR although nothing is written
    // through it.
    int held = open(scratch.Path("user.bbs").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // Zeroing the struct matters beyond tidiness: F_OFD_SETLK requires l_pid to be 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = RecordSize;
    // A length of 0 reaches to the end of the file however far it grows, so the lock covers the
    // place of a future record 2 while touching no byte that exists yet.
    lock.l_len = 0;
    // This lock belongs to the open file, not to the process. An ordinary fcntl lock would be lost
    // as soon as this process opened and closed user.bbs elsewhere, for example to compare its
    // bytes.
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    auto before = FolderImage(scratch.dir);
    UsersRun locked = RunUsers({"unpurge", "--record", "1"}, scratch.dir);
    EXPECT_EQ(locked.Code, 1);
    EXPECT_NE(locked.Err.find("locked by another"), std::string::npos) << locked.Err;
    EXPECT_EQ(FolderImage(scratch.dir), before);
    // Closing the descriptor gives up the lock, so the same command can now succeed.
    close(held);
    UsersRun free = RunUsers({"unpurge", "--record", "1"}, scratch.dir);
    EXPECT_EQ(free.Code, 0) << free.Err;
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join({board[0], Cleared(board[1])}));
}

// A board holding a lock on the user file makes the purge refuse and
// leave every file as it was.
TEST(Purge, RefusesAFileInUse) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    int held = open(scratch.Path("user.bbs").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = RecordSize;
    // Just record 2 is locked, the bytes from RecordSize up to 2 * RecordSize. One busy record has
    // to stop the whole purge.
    lock.l_len = RecordSize;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    auto before = FolderImage(scratch.dir);
    UsersRun run = RunUsers({"purge", "--yes"}, scratch.dir);
    close(held);
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("in use"), std::string::npos) << run.Err;
    EXPECT_EQ(FolderImage(scratch.dir), before);
}

// Both sessions use one folder. The "n" must leave it untouched, because the "y" session then
// needs the same five records to purge.
TEST(Purge, AsksOnTheTerminal) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    auto before = FolderImage(scratch.dir);
    {
        PtySession s;
        ASSERT_TRUE(PtyStart(&s, SYSOP_USERS_BINARY, {"purge"}, scratch.dir));
        ASSERT_TRUE(PtySettle(&s, 150));
        // The question counts the records that will go, 2, and not the 3 that carry the mark.
        EXPECT_NE(s.output.find("Purge 2 marked records from user.bbs? [y/N]"), std::string::npos) << s.output;
        ASSERT_TRUE(PtyType(&s, "n\r"));
        EXPECT_EQ(PtyWaitExit(&s), 1);
    }
    EXPECT_EQ(FolderImage(scratch.dir), before);
    PtySession s;
    ASSERT_TRUE(PtyStart(&s, SYSOP_USERS_BINARY, {"purge"}, scratch.dir));
    ASSERT_TRUE(PtySettle(&s, 150));
    ASSERT_TRUE(PtyType(&s, "y\r"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
    // 3 kept and 2 removed account for the 5 on the board.
    EXPECT_EQ(ReadCallerFile(scratch.Path("user.bbs")).size(), 3u);
    EXPECT_EQ(ReadCallerFile(scratch.Path("user.old")).size(), 2u);
}

// Every refusal and usage error leaves every file of the folder byte for
// byte as it was.
TEST(Refusals, LeaveEveryFileAsItWas) {
    // Code 1 goes with a well-formed command that cannot be carried out here, code 2 with a wrong
    // command line. The message is a part of the error text, not all of it.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // The cases depend on the two files set up below. "ed" finds Ed Evans as record 1 of user.old,
    // while user.bbs still holds him as record 5, so he is refused. For the import, user.bbs being
    // there is itself the reason to refuse.
    const Case cases[] = {
        {{"purge"}, 1, "with no terminal, give --yes"},
        {{"unpurge", "--name", "Zed"}, 1, "no record's name matches"},
        {{"unpurge", "--record", "9"}, 1, "has no record 9"},
        {{"unpurge", "--name", "ed"}, 1, "holds the name of record 1"},
        {{"import", "--from", "user.old", "-f", "user.bbs"}, 1, "exists already"},
        {{"list", "-f", "missing.bbs"}, 1, "missing.bbs: cannot open"},
        {{"sweep", "--older-than", "1", "--apply"}, 2, "not a number of days from 2 to 32767"},
        {{"sweep", "--apply"}, 2, "sweep needs --older-than"},
        {{"sweep", "--older-than", "90", "--all", "--apply"}, 2, "--all lists a dry run"},
        {{"list", "--privilege", "Wizard"}, 2, "no level named Wizard"},
        {{"list", "--since", "1979-12-31"}, 2, "not a date"},
        {{"list", "--marked", "--unmarked"}, 2, "exclude each other"},
        {{"check", "--apply"}, 2, "check takes no --apply"},
        {{"unpurge"}, 2, "either --name PATTERN or --record N"},
        {{"export", "--format", "xml"}, 2, "no format named xml"},
        {{"frobnicate"}, 2, "no command named frobnicate"},
        {{}, 2, "a command is needed"},
    };
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    // An old-records file whose one record's name the user file holds.
    WriteBytes(scratch.Path("user.old"), Join({Cleared(board[4])}));
    // Taken once for all cases, so a case that changes a file makes the later ones fail as well;
    // look at the first failure.
    auto before = FolderImage(scratch.dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        UsersRun run = RunUsers(c.args, scratch.dir);
        EXPECT_EQ(run.Code, c.code);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(FolderImage(scratch.dir), before);
    }
}

// Help must win over missing arguments: plain unpurge exits 2, but unpurge --help exits 0.
TEST(Usage, HelpAndVersionExitZero) {
    Scratch scratch;
    const char* commands[] = {"list", "export", "import", "check", "sweep", "purge", "unpurge"};
    UsersRun help = RunUsers({"--help"}, scratch.dir);
    EXPECT_EQ(help.Code, 0);
    for (const char* command : commands) {
        // The two spaces in front and the one behind keep "purge" from being found inside
        // "unpurge".
        EXPECT_NE(help.Out.find(std::string("  ") + command + " "), std::string::npos) << command;
        UsersRun own = RunUsers({command, "--help"}, scratch.dir);
        EXPECT_EQ(own.Code, 0) << command;
        // Searching backwards from position 0 can match at the very start alone, so this tests how
        // the text begins.
        EXPECT_EQ(own.Out.rfind(std::string("usage: sysop-users ") + command, 0), 0u) << own.Out;
        EXPECT_NE(own.Out.find("-f, --file PATH"), std::string::npos) << command;
    }
    UsersRun version = RunUsers({"--version"}, scratch.dir);
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out.rfind("sysop-users ", 0), 0u);
}

// Two chosen records of one name (ASCII case ignored) would be two callers
// of that name once both are in: the second is refused as one the user
// file holds would be, and --allow-duplicate lets both in.
TEST(Unpurge, RefusesTwoChosenRecordsOfOneName) {
    // Ann Smithers also matches "smith" but shares her name with nobody, so matching one pattern
    // must not count as having one name.
    std::vector<UserRecord> removed = {MakeCaller("John Smith", "Waco Tx", Old), MakeCaller("Ann Smithers", "Waco Tx", Old),
                                       MakeCaller("JOHN SMITH", "Austin Tx", Old)};
    const std::vector<std::vector<std::string>> choices = {{"--name", "smith"}, {"--record", "1", "--record", "3"}};
    for (const std::vector<std::string>& choice : choices) {
        SCOPED_TRACE(testing::PrintToString(choice));
        Scratch scratch;
        // The user file holds just Ann Able, so the clash can come from the chosen records alone.
        WriteBytes(scratch.Path("user.bbs"), Join({Board()[0]}));
        WriteBytes(scratch.Path("user.old"), Join(removed));
        auto before = FolderImage(scratch.dir);
        std::vector<std::string> args = {"unpurge"};
        args.insert(args.end(), choice.begin(), choice.end());
        UsersRun refused = RunUsers(args, scratch.dir);
        EXPECT_EQ(refused.Code, 1);
        EXPECT_NE(refused.Err.find("user.old: record 3: has the name of record 1, chosen too"), std::string::npos)
            << refused.Err;
        EXPECT_EQ(refused.Out, "");
        EXPECT_EQ(FolderImage(scratch.dir), before);

        args.push_back("--allow-duplicate");
        UsersRun both = RunUsers(args, scratch.dir);
        EXPECT_EQ(both.Code, 0) << both.Err;
        std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
        // The name pattern puts back three records and the numbers two, giving 4 or 3 in the file.
        // That is why the last one is looked up with back() and not by a fixed index.
        ASSERT_GE(after.size(), 3u);
        EXPECT_STREQ(after[1].Name, "John Smith");
        EXPECT_STREQ(after.back().Name, "JOHN SMITH");
    }
}

// Bytes at the end that form no whole record are written over by the
// record put back, and unpurge says so.
TEST(Unpurge, SaysItWroteOverStrayBytesAtTheEnd) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    // "partial" is 7 bytes, the count the warning has to give.
    WriteBytes(scratch.Path("user.bbs"), Join({board[0]}) + "partial");
    WriteBytes(scratch.Path("user.old"), Join({Cleared(board[1])}));
    UsersRun run = RunUsers({"unpurge", "--record", "1"}, scratch.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "record 1 of " + scratch.Path("user.old") + " is now record 2: Bob Brown\n");
    EXPECT_EQ(run.Err,
              "sysop-users: user.bbs: warning: it ended in 7 bytes that formed no whole record; record 2 was written "
              "over them\n");
    // The record starts at offset RecordSize, where the stray bytes began, so the file is exactly
    // two records long.
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join({board[0], Cleared(board[1])}));
}

}  // namespace
