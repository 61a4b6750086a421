// D and U in the editor's caller list, while the board's stand-in
// (tests/board/board_writer) rewrites other fields of the same record
// under its lock: the mark and the board's fields both reach the file,
// the line shows them, and the journal has the mark as the list's.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/editor_session.h"
#include "tests/e2e/users/users_run.h"
#include "tests/support/boardwriter.h"

extern char** environ;

namespace {

using nlohmann::json;

// Callers whose every byte is set, so a write that put back a stale byte
// anywhere would show.
std::vector<UserRecord> Callers() {
    std::vector<UserRecord> records;
    const char* names[] = {"Alice Able", "Bert Brown", "Carol Cook", "Dan Dell"};
    for (int n = 1; n <= 4; ++n) {
        UserRecord r = MakeCaller(names[n - 1], "Austin, TX", "14 Feb 95  08:15:42", Normal, 200);
        for (size_t i = 0; i < sizeof r.OpaqueText; ++i) r.OpaqueText[i] = (unsigned char)(0xA0 + n * 3 + i);
        SetWord(r.TimesCalled, 40 + n);
        SetWord(r.OpaqueWordG, 0x4747 + n);
        SetWord(r.Flags, 0x0100);  // a bit of the board's own
        records.push_back(r);
    }
    return records;
}

TEST(ListMarks, WrittenAndShownWhileTheBoardWritesTheSameRecord) {
    Scratch scratch;
    std::string file = scratch.Path("user.bbs");
    std::vector<UserRecord> expected = Callers();
    ASSERT_TRUE(WriteCallerFile(file, expected));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "l", "Callers: 4 of 4", 0);
    // Record 3: the highlight on the third line, row 4.
    ASSERT_TRUE(PtyType(&s, "\x1b[B\x1b[B"));
    ASSERT_TRUE(PtyWaitUntil(&s, [&] { return ScreenReverse(s.screen, 4, 0); }))
        << ScreenText(s.screen);
    struct Case {
        const char* key;
        std::vector<std::string> board;  // what the board writes while the key waits for its lock
        const char* line;                // the start of the line afterwards
        unsigned flags;
    };
    const Case cases[] = {
        {"d", {"set", "3", "TimesCalled", "777", "set", "3", "City", "Board Town"}, "    3*", 0x0101},
        {"u", {"set", "3", "UploadedK", "555"}, "    3 ", 0x0100},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The board holds record 3 while the key reads it and waits for
        // the lock, then writes it and lets go.
        std::string held = scratch.Path("held" + std::to_string(round)),
                    release = scratch.Path("release" + std::to_string(round));
        ++round;
        std::vector<std::string> steps = {"lock", "3", "touch", held, "waitfor", release};
        steps.insert(steps.end(), c.board.begin(), c.board.end());
        steps.insert(steps.end(), {"unlock", "3"});
        pid_t board = StartBoard(file, steps);
        ASSERT_TRUE(WaitForFile(held));
        ASSERT_TRUE(PtyType(&s, c.key));
        ASSERT_TRUE(WaitForLockWait(s.pid)) << ScreenText(s.screen);
        ASSERT_TRUE(WriteBytes(release, ""));
        ASSERT_EQ(FinishBoard(board), 0);
        ASSERT_TRUE(PtyWaitForText(&s, c.line, 4)) << ScreenText(s.screen);
        SetWord(expected[2].Flags, c.flags);
        if (c.key[0] == 'd') {
            SetWord(expected[2].TimesCalled, 777);
            SetText(expected[2].City, sizeof expected[2].City, "Board Town");
        } else {
            SetWord(expected[2].UploadedK, 555);
        }
        EXPECT_TRUE(ReadFileBytes(file) == Join(expected)) << "the file is not both writers' changes";
    }
    // The line shows the board's values too.
    std::string line = ScreenRow(s.screen, 4);
    EXPECT_NE(line.find("Board Town"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.find_last_not_of(' ') - 2, 3), "777") << line;
    Keys(&s, "\x1b", "Command:", 0);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);

    // The marks are the list's in the journal, each on its own: the
    // board's writes are not the editor's.
    UsersRun run = RunUsers({"history", "--format", "json"}, scratch.dir);
    ASSERT_EQ(run.Code, 0) << run.Err;
    json entries = json::parse(run.Out, nullptr, false);
    ASSERT_TRUE(entries.is_array() && entries.size() == 2) << run.Out;
    for (const json& e : entries) {
        EXPECT_EQ(e["Action"], "list");
        EXPECT_EQ(e["Program"], "sysop");
        EXPECT_EQ(e["Record"], 3);
        EXPECT_EQ(e["Field"], "Flags");
    }
    EXPECT_EQ(entries[1]["Old"], 256);
    EXPECT_EQ(entries[1]["New"], 257);
    EXPECT_EQ(entries[0]["Old"], 257);
    EXPECT_EQ(entries[0]["New"], 256);
}

}  // namespace
