// The journal from the editor: a save is in history with who, old and new;
// H shows it on the form and undoes it, and says a conflict when the board
// changed the field since; a journal that cannot be written, or SQLite
// that will not load, never stops a save; the editor and the companion
// writing at once lose no entry.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/e2e/editor_session.h"
#include "tests/e2e/users/users_run.h"

namespace {

using nlohmann::json;

const char* const Old = "01 Jan 20  10:00:00";

std::vector<UserRecord> Board() {
    std::string today = StampDaysAgo(0);
    return {MakeCaller("Ann Able", "Waco Tx", today.c_str()), MakeCaller("Bob Brown", "Waco Tx", Old),
            MakeCaller("Cy Cook", "Waco Tx", Old), MakeCaller("Dee Dell", "Waco Tx", Old)};
}

UserRecord Record(const Scratch& scratch, unsigned n) {
    std::string bytes = ReadFileBytes(scratch.Path("user.bbs"));
    UserRecord r;
    std::memset(&r, 0, sizeof r);
    if (bytes.size() >= n * RecordSize) std::memcpy(&r, bytes.data() + (n - 1) * RecordSize, RecordSize);
    return r;
}

TEST(EditorJournal, ASaveIsInHistoryAndHUndoesIt) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "c\x18" "Austin Tx\r", "CITY: Austin Tx");
    Keys(&s, "+", "Next", 1);
    Keys(&s, "-", "Previous", 1);
    Keys(&s, "pZebra\r+", "Next", 1);
    Keys(&s, "-", "Previous", 1);

    // One entry per field changed, FIRST CALLED's stamp too (a save in the
    // same second as the one before leaves it as it was), newest first.
    json entries = HistoryJson(scratch);
    std::map<std::string, json> byField;
    for (const json& e : entries) {
        EXPECT_EQ(e["Action"], "edit");
        EXPECT_EQ(e["Program"], "sysop");
        EXPECT_EQ(e["Who"], JournalWho());
        EXPECT_EQ(e["Record"], 1);
        EXPECT_EQ(e["Name"], "Ann Able");
        if (!byField.count(e["Field"])) byField[e["Field"]] = e;
    }
    ASSERT_TRUE(byField.count("FirstCalled") && entries.size() <= 4) << entries.dump();
    EXPECT_EQ(entries[0]["Field"], "Password");
    EXPECT_EQ(entries[0]["Old"], "***");
    EXPECT_EQ(entries[0]["New"], "***");
    EXPECT_EQ(entries.back()["Field"], "City");
    EXPECT_EQ(entries.back()["Old"], "Waco Tx");
    EXPECT_EQ(entries.back()["New"], "Austin Tx");
    EXPECT_EQ(byField["FirstCalled"]["New"], std::string(Record(scratch, 1).FirstCalled));  // the save's stamp
    json open = HistoryJson(scratch, {"--with-passwords"});
    EXPECT_EQ(open[0]["New"], std::string(Record(scratch, 1).Password));
    EXPECT_EQ(open[0]["Old"], std::string(board[0].Password));

    // On the form, newest first: the city is the oldest line.
    size_t from = s.output.size();
    Keys(&s, "h", "HISTORY", 20);
    EXPECT_NE(ScreenRow(s.screen, 10).find("Password *** -> ***"), std::string::npos) << ScreenText(s.screen);
    int cityRow = 10 + int(entries.size()) - 1;
    EXPECT_NE(ScreenRow(s.screen, cityRow).find(JournalWho() + " "), std::string::npos) << ScreenText(s.screen);
    EXPECT_NE(ScreenRow(s.screen, cityRow).find("City Waco Tx -> Austin Tx"), std::string::npos)
        << ScreenText(s.screen);
    for (int row = 10; row < cityRow; ++row) ASSERT_TRUE(PtyType(&s, "\x1b[B"));
    Keys(&s, "\r", "Undo this change? (Y/N) ", 0);
    Keys(&s, "y", "Undone", 1);
    EXPECT_NE(s.output.find("\x1b[7m", from), std::string::npos) << "no line drawn in reverse video";
    EXPECT_EQ(std::string(Record(scratch, 1).City), "Waco Tx");
    Keys(&s, "\x1b", "USER RECORD", 20);
    EXPECT_TRUE(PtyWaitForText(&s, "CITY: Waco Tx", 15)) << ScreenText(s.screen);

    // The board changes the city; undoing the undo is a conflict now.
    UserRecord boardAnn = Record(scratch, 1);
    std::strcpy(boardAnn.City, "Dallas Tx");
    std::string bytes = ReadFileBytes(scratch.Path("user.bbs"));
    bytes.replace(0, RecordSize, Bytes(boardAnn));
    WriteBytes(scratch.Path("user.bbs"), bytes);
    Keys(&s, "h", "HISTORY", 20);
    EXPECT_NE(ScreenRow(s.screen, 10).find("City Austin Tx -> Waco Tx"), std::string::npos) << ScreenText(s.screen);
    Keys(&s, "\r", "Undo this change? (Y/N) ", 0);
    Keys(&s, "y", "Conflict: changed since", 1);
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == bytes) << "a conflict wrote the file";
    Keys(&s, "q", "CITY: Dallas Tx", 15);

    // A caller with no entries, and the shell's view of the undo.
    Keys(&s, "+", "Next", 1);
    Keys(&s, "h", "No history", 1);
    EXPECT_EQ(HistoryJson(scratch)[0]["Action"], "undo");
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST(EditorJournal, ASaveGoesOnWithoutAJournal) {
    // A library that will not load: the editor brings SQLite in only at
    // its journal's first use, and a save must not wait on it.
    Scratch scratch;
    std::string library = scratch.Path("lib");
    ASSERT_EQ(mkdir(library.c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(library + "/libsqlite3.so.0", "not a library"));
    struct Case {
        const char* label;
        std::vector<std::string> env;
        const char* notes;    // what user.jnl holds at start; nullptr for no file
        const char* atStart;  // on the status line at start, "" for the banner
        const char* afterSave;
        const char* history;  // what H says
        bool journalAfter;    // user.jnl is there at the end
    };
    const Case cases[] = {
        {"journal off", {"SYSOP_JOURNAL=off"}, nullptr, "", "Next", "No journal", false},
        {"not a journal", {"SYSOP_JOURNAL"}, "the sysop's notes", "user.jnl is not a journal",
         "Next; Saved, not journaled", "No journal", true},
        // The journal's file is made before its database is opened, and
        // stays empty: a journal not begun, which a later start takes up.
        {"no SQLite", {"SYSOP_JOURNAL", "LD_LIBRARY_PATH=" + library}, nullptr, "", "Next; Saved, not journaled",
         "No journal", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch board;
        WriteBytes(board.Path("user.bbs"), Join(Board()));
        if (c.notes) WriteBytes(board.Path("user.jnl"), c.notes);
        PtySession s;
        ASSERT_TRUE(PtyStart(&s, SYSOP_BINARY, {}, board.dir, c.env));
        ASSERT_TRUE(PtyWaitForText(&s, "Command:", 0)) << ScreenText(s.screen);
        if (*c.atStart) {
            EXPECT_TRUE(PtyWaitForText(&s, c.atStart, 1)) << ScreenText(s.screen);
        }
        Keys(&s, "c\x18" "Austin Tx\r", "CITY: Austin Tx");
        Keys(&s, "+", c.afterSave, 1);
        EXPECT_EQ(std::string(Record(board, 1).City), "Austin Tx") << "the save did not reach the file";
        Keys(&s, "-h", c.history, 1);
        ASSERT_TRUE(PtyType(&s, "q"));
        EXPECT_EQ(PtyWaitExit(&s), 0);
        EXPECT_EQ(Exists(board.Path("user.jnl")), c.journalAfter);
        if (c.journalAfter) {
            EXPECT_EQ(ReadFileBytes(board.Path("user.jnl")), c.notes ? c.notes : "");
        }
    }
}

// Every value a field took follows from the one before it, entry after
// entry: an entry lost between the two writers breaks the chain.
TEST(EditorJournal, TheEditorAndTheCompanionWritingAtOnceLoseNoEntry) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    const int rounds = 8;
    std::thread sweeps([&] {
        for (int i = 0; i < rounds; ++i)
            RunUsers({"sweep", "--older-than", i % 2 ? "32767" : "30", "--apply"}, scratch.dir);
    });
    for (int i = 1; i <= rounds; ++i) {
        std::string city = "City " + std::to_string(i);
        Keys(&s, "c\x18" + city + "\r", "CITY: " + city);
        Keys(&s, "+", "Next", 1);
        Keys(&s, "-", "Previous", 1);
    }
    sweeps.join();
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);

    json entries = HistoryJson(scratch);
    std::map<std::pair<int, std::string>, std::vector<json>> chains;  // oldest first
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        chains[{(*e)["Record"].get<int>(), (*e)["Field"].get<std::string>()}].push_back(*e);
    EXPECT_EQ(chains[std::make_pair(1, std::string("City"))].size(), size_t(rounds));
    for (int record = 2; record <= 4; ++record)
        EXPECT_EQ(chains[std::make_pair(record, std::string("Flags"))].size(), size_t(rounds)) << record;
    json now = json::parse(RunUsers({"export", "--format", "json"}, scratch.dir).Out)["Records"];
    for (const auto& [key, chain] : chains) {
        for (size_t i = 1; i < chain.size(); ++i)
            EXPECT_EQ(chain[i]["Old"], chain[i - 1]["New"]) << "an entry is missing before " << chain[i].dump();
        EXPECT_EQ(chain.back()["New"], now[key.first - 1][key.second]) << "the last entry is not what the file holds";
    }
}

}  // namespace
