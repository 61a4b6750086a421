// A change left on the editor's form while the companion purges the same
// file: the save after the purge goes into the record only when its slot
// still holds the same caller. When the purge moved another caller into
// the slot, nothing is written ("Record moved"), the change stays on the
// form, and a second Q leaves without it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/editor_session.h"
#include "tests/e2e/users/users_run.h"

namespace {

UserRecord Cleared(UserRecord r) {
    SetWord(r.Flags, 0);
    return r;
}

TEST(PendingChange, NeverLandsInAnotherCaller) {
    struct Case {
        const char* name;
        std::vector<int> marked;  // the records the purge removes (1-based)
        bool saved;               // record 10's caller is still in slot 10
    };
    const Case cases[] = {
        {"three removed before it: another caller in the slot", {2, 3, 4}, false},
        {"three removed after it: the same caller", {11, 12, 13}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        std::vector<UserRecord> board;
        for (int n = 1; n <= 13; ++n) {
            std::string name = "Caller Number" + std::to_string(n);
            board.push_back(MakeCaller(name.c_str(), "Waco Tx", "01 Jan 20  10:00:00"));
            SET_TEXT(board.back(), Password, "OLDPASS");
        }
        for (int n : c.marked) SetWord(board[n - 1].Flags, DeletedFlag);
        WriteBytes(scratch.Path("user.bbs"), Join(board));

        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        Keys(&s, "a10\r", "RECORD #10 ", 10);
        Keys(&s, "psecret\r", "CHANGED", 10);

        UsersRun purge = RunUsers({"purge", "--yes"}, scratch.dir);
        ASSERT_EQ(purge.Code, 0) << purge.Err;
        std::vector<UserRecord> kept;
        for (int n = 1; n <= 13; ++n)
            if (Word(board[n - 1].Flags) == 0) kept.push_back(Cleared(board[n - 1]));
        const std::string purged = Join(kept);
        ASSERT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == purged);

        ASSERT_TRUE(PtyType(&s, "q"));
        if (c.saved) {
            EXPECT_EQ(PtyWaitExit(&s), 0);
            std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
            ASSERT_EQ(after.size(), kept.size());
            // Only the password and the save's stamp changed, in the caller's own record.
            UserRecord expected = kept[9];
            SET_TEXT(expected, Password, "Secret");
            std::memcpy(expected.FirstCalled, after[9].FirstCalled, sizeof expected.FirstCalled);
            kept[9] = expected;
            EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join(kept));
            EXPECT_STREQ(after[9].Name, "Caller Number10");
        } else {
            ASSERT_TRUE(PtyWaitForText(&s, " Record moved ", 1)) << ScreenText(s.screen);
            EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == purged);
            // The change is still on the form, on the caller it was made to.
            EXPECT_NE(ScreenText(s.screen).find("CHANGED"), std::string::npos) << ScreenText(s.screen);
            EXPECT_NE(ScreenText(s.screen).find("Caller Number10 "), std::string::npos) << ScreenText(s.screen);
            ASSERT_TRUE(PtyType(&s, "q"));
            EXPECT_EQ(PtyWaitExit(&s), 0);
            EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == purged);
        }
    }
}

}  // namespace
