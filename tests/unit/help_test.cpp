// The help viewer on help files written here: finding a topic, the box it
// is shown in, the bytes a help file may hold, and the screen it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "screen/help.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

// The editor's key waits in a help run: the command key, the help prompt,
// the viewer's "Hit any key", and the command after it.
const size_t AtCommand = 0, AtPrompt = 1, InViewer = 2, AfterViewer = 3;

std::string Border() { return "+" + std::string(78, '-') + "+"; }

// A row of the help box holding text.
std::string BoxRow(const std::string& text) {
    std::string inner = "       " + text;
    inner.resize(78, ' ');
    return "|" + inner + "|";
}

std::string Blank() { return std::string(80, ' '); }

// The status line's message as drawn.
std::string StatusOf(const TermScreen* s) {
    std::string row = ScreenRow(s, 1);
    size_t end = row.find(" ---", 11);
    return end == std::string::npos ? "" : row.substr(11, end - 11);
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        Dir = MakeScratchDir();
        ASSERT_FALSE(Dir.empty());
        UserPath = Dir + "/user.bbs";
        HelpPath = Dir + "/sysop.hlp";
        UserRecord r = MakeCaller("Alexander Longname-Smithfield", "Kalamazoo, MI",
                                  "01 Dec 26  10:00:00");
        ASSERT_TRUE(WriteCallerFile(UserPath, {r}));
    }
    void TearDown() override {
        for (TermScreen* s : Screens) FreeScreen(s);
        RemoveTree(Dir);
    }

    void WriteHelp(const std::string& bytes) {
        FILE* f = std::fopen(HelpPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
    }

    // Asks for help on key, then leaves the viewer with a key typed later.
    void AskFor(const std::string& key, bool withHelpFile = true) {
        ScriptKeys("?" + key);
        ScriptKeys("x");
        EXPECT_EQ(RunEditor(UserPath, withHelpFile ? HelpPath : ""), 0);
    }

    // The screen as it stood at the editor's wait number n.
    const TermScreen* At(size_t n) {
        TermScreen* s = NewScreen();
        Screens.push_back(s);
        const std::vector<KeyWait>& waits = KeyWaits();
        if (n >= waits.size()) {
            ADD_FAILURE() << "the editor waited for only " << waits.size() << " keys";
            return s;
        }
        FeedScreen(s, ConsoleOutput().substr(0, waits[n].Bytes));
        return s;
    }

    // The rows from..to of the screen at wait n.
    std::vector<std::string> Rows(size_t n, int from, int to) {
        const TermScreen* s = At(n);
        std::vector<std::string> rows;
        for (int r = from; r <= to; ++r) rows.push_back(ScreenRow(s, r));
        return rows;
    }

    // The help box rows 9..23 as expected for these text lines.
    static std::vector<std::string> Box(const std::vector<std::string>& lines) {
        std::vector<std::string> rows = {Border()};
        for (const std::string& line : lines) rows.push_back(BoxRow(line));
        rows.push_back(Border());
        while (rows.size() < 15) rows.push_back(Blank());
        return rows;
    }

    std::string Dir, UserPath, HelpPath;
    std::vector<TermScreen*> Screens;
};

std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> LineList(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

TEST_F(HelpTest, ShowsTheTopicInABox) {
    struct Case {
        const char* label;
        std::string file;
        std::string key;
        std::vector<std::string> shown;
    } cases[] = {
        {"upper-case marker, lower-case key", "\\N name topic\nSets the name.\n\\C\ncity\n", "n",
         {"Sets the name."}},
        {"upper-case marker, upper-case key", "\\N\nSets the name.\n", "N", {"Sets the name."}},
        {"lower-case marker, upper-case key", "\\n\nSets the name.\n", "N", {"Sets the name."}},
        {"general topic", "\\N\nname\n\\?\nGeneral help.\n", "?", {"General help."}},
        {"first of two markers wins", "\\d\nfirst\n\\D\nsecond\n", "d", {"first"}},
        {"topic ends at the next marker", "\\a\none\ntwo\n\\b\nthree\n", "a", {"one", "two"}},
        {"last topic without a final line end", "\\a\none\ntwo", "a", {"one", "two"}},
        {"CR LF line ends and a final Ctrl-Z", "\\a\r\none\r\ntwo\r\n\x1a", "a", {"one", "two"}},
        {"CR and Ctrl-Z inside a line", "\\a\no\rn\x1a" "e\n", "a", {"one"}},
        {"bit 7 of the bytes ignored", "\\a\n\xC8\xE9 there\n", "a", {"Hi there"}},
        {"0x80 inside a line breaks it", "\\a\nabc\x80" "def\nghi\n", "a", {"abc", "def", "ghi"}},
        {"0x00 inside a line breaks it", std::string("\\a\nabc\0def\n", 10), "a", {"abc", "def"}},
        {"0x80 at the start of a line ends the topic", "\\a\none\n\x80two\nthree\n", "a", {"one"}},
        {"tab shows as a blank", "\\a\na\tb\n", "a", {"a b"}},
        {"a topic with no lines", "\\a\n\\b\nbee\n", "a", {}},
        {"an empty last topic", "\\b\nbee\n\\a\n", "a", {}},
        {"thirteen lines", "\\a\n" + Lines(1, 13), "a", LineList(1, 13)},
        {"fourteen lines are cut to thirteen", "\\a\n" + Lines(1, 14) + "\\b\n", "a",
         LineList(1, 13)},
        {"twenty lines are cut to thirteen", "\\a\n" + Lines(1, 20), "a", LineList(1, 13)},
    };
    for (const Case& c : cases) {
        ResetConsole();
        for (TermScreen* s : Screens) FreeScreen(s);
        Screens.clear();
        WriteHelp(c.file);
        AskFor(c.key);
        EXPECT_EQ(Rows(InViewer, 9, 23), Box(c.shown)) << c.label << "\n" << ScreenText(At(InViewer));
        const TermScreen* viewer = At(InViewer);
        EXPECT_EQ(StatusOf(viewer), "HELP!") << c.label;
        EXPECT_EQ(ScreenRow(viewer, 0), "Hit any key to continue: " + std::string(55, ' ')) << c.label;
    }
}

TEST_F(HelpTest, TextOutsideTheTopicNeverShows) {
    WriteHelp("preamble words\n\\a marker words\nshown words\n\\b other marker\nnext topic\n");
    AskFor("a");
    std::string screen = ScreenText(At(InViewer));
    EXPECT_NE(screen.find("shown words"), std::string::npos) << screen;
    for (const char* hidden : {"preamble", "marker words", "other marker", "next topic"})
        EXPECT_EQ(screen.find(hidden), std::string::npos) << hidden << "\n" << screen;
}

TEST_F(HelpTest, NotFound) {
    struct Case {
        const char* label;
        std::string file;
        std::string key;
    } cases[] = {
        {"no such key", "\\a\none\n", "z"},
        {"empty help file", "", "a"},
        {"0x80 at a line start ends the search", "\\b\nbee\n\x80junk\n\\a\none\n", "a"},
        {"0x00 at a line start ends the search", std::string("\\b\n\0\n\\a\none\n", 10), "a"},
        {"only letters compare case-blind", "\\[\nbracket\n", "{"},
        {"marker must start the line", " \\a\none\n", "a"},
    };
    for (const Case& c : cases) {
        ResetConsole();
        WriteHelp(c.file);
        AskFor(c.key);
        // The lower part of the form stays as it was before the command.
        EXPECT_EQ(Rows(InViewer, 2, 23), Rows(AtCommand, 2, 23)) << c.label;
        EXPECT_EQ(StatusOf(At(InViewer)), "Cant Help with that") << c.label;
        EXPECT_EQ(ScreenRow(At(InViewer), 0).substr(0, 25), "Hit any key to continue: ") << c.label;
    }
}

TEST_F(HelpTest, AfterTheViewerTheFormIsBackAndTheLastRowBlank) {
    WriteHelp("\\a\n" + Lines(1, 13));
    AskFor("a");
    ASSERT_EQ(ScreenRow(At(InViewer), 23), Border());
    const TermScreen* after = At(AfterViewer);
    EXPECT_EQ(ScreenRow(after, 23), Blank());
    EXPECT_EQ(ScreenRow(after, 22), Blank());
    // The whole form below the top line is what it was before the help.
    EXPECT_EQ(Rows(AfterViewer, 2, 23), Rows(AtCommand, 2, 23));
    EXPECT_EQ(ScreenRow(after, 0).substr(0, 9), "Command: ");
}

TEST_F(HelpTest, ShortTextRowsAreBlankToTheRight) {
    // Rows 13 and 15 hold the form's longest values; the help text on them
    // is short.
    WriteHelp("\\a\n1\n2\n3\n4\n5\n6\n");
    AskFor("a");
    ASSERT_NE(ScreenRow(At(AtCommand), 13).find("Alexander"), std::string::npos);
    EXPECT_EQ(Rows(InViewer, 9, 23), Box({"1", "2", "3", "4", "5", "6"}));
}

TEST_F(HelpTest, LongLines) {
    const std::string x131(131, 'x'), y140(140, 'y');
    struct Case {
        const char* label;
        std::string file;
        std::string key;
        std::vector<std::string> shown;
    } cases[] = {
        // The search reads 131-character pieces, so a backslash right after
        // them starts a marker line; the topic is shown in 130-character
        // pieces, so there the same backslash is plain text.
        {"marker after 131 characters found", "\\a\n" + x131 + "\\z marker\nzed\n", "z", {"zed"}},
        {"same line shown in pieces", "\\a\n" + x131 + "\\z marker\nzed\n", "a",
         {std::string(71, 'x'), "x\\z marker", "zed"}},
        {"a long line reaches the box's right side", "\\a\n" + y140 + "\nend\n", "a",
         {std::string(71, 'y'), std::string(10, 'y'), "end"}},
    };
    for (const Case& c : cases) {
        ResetConsole();
        for (TermScreen* s : Screens) FreeScreen(s);
        Screens.clear();
        WriteHelp(c.file);
        AskFor(c.key);
        EXPECT_EQ(Rows(InViewer, 9, 23), Box(c.shown)) << c.label << "\n" << ScreenText(At(InViewer));
    }
}

TEST_F(HelpTest, LargeFileTopicsPastTheFirstBlock) {
    // Filler before the first marker, so topic "a" straddles the end of the
    // first 32768-byte read and topic "b" lies wholly in the second; then a
    // second help command finds "a" again from the start of the file.
    std::string filler;
    while (filler.size() < 32768 - 12) filler += "filler text that is never shown\n";
    filler.resize(32768 - 12);
    filler.back() = '\n';
    std::string file = filler + "\\a\nalpha one\nalpha two\n\\x\n" + filler + "\\b\nbravo\n";
    ASSERT_GT(file.size(), 65536u);
    ASSERT_LT(file.find("\\a"), 32768u);
    ASSERT_GT(file.find("alpha two"), 32768u);
    WriteHelp(file);
    ScriptKeys("?b");
    ScriptKeys("x?a");
    ScriptKeys("x");
    EXPECT_EQ(RunEditor(UserPath, HelpPath), 0);
    EXPECT_EQ(Rows(InViewer, 9, 23), Box({"bravo"}));
    // Waits: command, prompt, viewer, command, prompt, viewer.
    EXPECT_EQ(Rows(5, 9, 23), Box({"alpha one", "alpha two"}));
}

TEST_F(HelpTest, EnterOrEscAtThePromptLeavesTheFormAlone) {
    for (const char* key : {"\r", "\033"}) {
        ResetConsole();
        WriteHelp("\\a\none\n");
        ScriptKeys(std::string("?") + key);
        ScriptPause();  // the Esc stands alone
        EXPECT_EQ(RunEditor(UserPath, HelpPath), 0);
        ASSERT_GE(KeyWaits().size(), 3u);
        EXPECT_EQ(ScreenRow(At(AtPrompt), 0).substr(0, 45), "Help with what command (? for general help): ");
        std::string between = ConsoleOutput().substr(KeyWaits()[AtPrompt].Bytes,
                                                      KeyWaits()[2].Bytes - KeyWaits()[AtPrompt].Bytes);
        EXPECT_EQ(between.find("HELP!"), std::string::npos) << int(key[0]);
        EXPECT_EQ(between.find("Zarn's"), std::string::npos) << int(key[0]);  // no redraw
        EXPECT_EQ(Rows(2, 1, 23), Rows(AtPrompt, 1, 23)) << int(key[0]);
        EXPECT_EQ(ScreenRow(At(2), 0).substr(0, 9), "Command: ") << int(key[0]);
    }
}

// The form comes back as one whole send, from a cleared terminal: the
// help box's cells are not trusted to be gone.
TEST_F(HelpTest, LeavingTheViewerSendsTheWholeScreen) {
    WriteHelp("\\a\none\n");
    AskFor("a");
    const std::vector<KeyWait>& waits = KeyWaits();
    ASSERT_GT(waits.size(), AfterViewer);
    std::string back = ConsoleOutput().substr(waits[InViewer].Bytes,
                                              waits[AfterViewer].Bytes - waits[InViewer].Bytes);
    EXPECT_NE(back.find("\033[1;1f\033[2J"), std::string::npos);
    // On a fresh terminal that send alone shows the whole form.
    TermScreen* fresh = NewScreen();
    FeedScreen(fresh, back);
    const TermScreen* built = At(AfterViewer);
    EXPECT_EQ(ScreenText(fresh), ScreenText(built));
    FreeScreen(fresh);
}

TEST_F(HelpTest, KeysTypedWhileSearchingAreDiscarded) {
    // An "x" typed with the request is thrown away; the viewer waits for
    // the "d" typed later. Were the "x" kept, it would close the viewer and
    // the "d" would mark the caller deleted.
    WriteHelp("\\a\none\n");
    ScriptKeys("?ax");
    ScriptKeys("d");
    EXPECT_EQ(RunEditor(UserPath, HelpPath), 0);
    EXPECT_EQ(KeysLeft(), 0u);
    EXPECT_EQ(Rows(InViewer, 9, 11), (std::vector<std::string>{Border(), BoxRow("one"), Border()}));
    EXPECT_EQ(Word(ReadCallerFile(UserPath)[0].Flags), 0u);
    EXPECT_EQ(KeyWaits().size(), 4u);
}

TEST_F(HelpTest, NoHelpFileSaysSoAndWaits) {
    AskFor("a", false);
    const TermScreen* viewer = At(InViewer);
    EXPECT_EQ(StatusOf(viewer), "No help file");
    EXPECT_EQ(ScreenRow(viewer, 0).substr(0, 25), "Hit any key to continue: ");
    EXPECT_EQ(Rows(InViewer, 2, 23), Rows(AtCommand, 2, 23));
    // Then the form comes back.
    EXPECT_EQ(Rows(AfterViewer, 2, 23), Rows(AtCommand, 2, 23));
    EXPECT_EQ(KeysLeft(), 0u);
}

}  // namespace
