// The help viewer of the built sysop under a pseudo-terminal: topics found by
// key in the box from row 9, the wait for a key and the form redrawn after,
// a full 13-line topic, a key with no topic, no help file at all, and the
// help file that ships with the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tools/callerfile.h"

namespace {

const char* const InstalledHelp = "/usr/local/share/sysop/sysop.hlp";

std::string Border() { return "+" + std::string(78, '-') + "+"; }
std::string Blank() { return std::string(80, ' '); }

// A row of the help box: its sides, and the text from column 8.
std::string HelpRow(const std::string& text) {
    std::string row = "|" + std::string(78, ' ') + "|";
    row.replace(8, text.size(), text);
    return row;
}

// Thirteen lines fill the box; the fourteenth and later are never shown.
std::string LongTopicLine(int n) { return "Long topic line " + std::to_string(n) + " of fifteen."; }

std::string TestHelpFile() {
    std::string text =
        "Before any topic: this line is never shown.\n"
        "\\N Name marker text, never shown\n"
        "Name help, first line.\r\n"
        "Name help, second line.\r\n"
        "\\T\n";
    for (int n = 1; n <= 15; ++n) text += LongTopicLine(n) + "\n";
    text += "\\? General\nGeneral help.\n\x1a";
    return text;
}

class HelpViewer : public ::testing::Test {
   protected:
    Scratch scratch;
    PtySession s;

    // Starts the editor on one caller, with helpText as sysop.hlp unless
    // withHelp is false.
    void Start(bool withHelp, const std::string& helpText = TestHelpFile()) {
        ASSERT_FALSE(scratch.dir.empty());
        ASSERT_TRUE(
            WriteCallerFile(scratch.Path("user.bbs"),
                            {MakeCaller("Hugh Helper", "Akron, OH", "01 Jan 99  00:00:00")}));
        if (withHelp) {
            ASSERT_TRUE(WriteBytes(scratch.Path("sysop.hlp"), helpText));
        }
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        ASSERT_EQ(ScreenRow(s.screen, 13).substr(14, 12), "Hugh Helper ") << ScreenText(s.screen);
    }

    void Keys(const std::string& keys, const std::string& text, int row) {
        ::Keys(&s, keys, text, row);
    }

    // Asks for help with key and waits for the viewer to wait for a key.
    void AskHelp(const std::string& key) { Keys("?" + key, "Hit any key to continue: ", 0); }

    // Types the key that ends the topic and waits for the command prompt.
    void EndTopic(const std::string& key) { Keys(key, "Command: ", 0); }

    std::string Row(int row) const { return ScreenRow(s.screen, row); }

    void ExpectWaitingForKey() {
        EXPECT_EQ(Row(0), Padded("Hit any key to continue: ", 80)) << ScreenText(s.screen);
        EXPECT_EQ(ScreenCursor(s.screen).row, 0);
        EXPECT_EQ(ScreenCursor(s.screen).col, 25);
    }

    void ExpectStatus(const std::string& text) {
        std::string row = Border();
        row.replace(10, text.size() + 2, " " + text + " ");
        EXPECT_EQ(Row(1), row) << ScreenText(s.screen);
    }

    // The help box over rows 9 down, holding lines, and blank rows below it.
    void ExpectHelpBox(const std::vector<std::string>& lines) {
        EXPECT_EQ(Row(9), Border()) << ScreenText(s.screen);
        int row = 10;
        for (const std::string& line : lines) {
            EXPECT_EQ(Row(row), HelpRow(line)) << "row " << row;
            ++row;
        }
        EXPECT_EQ(Row(row), Border()) << "bottom border on row " << row << "\n"
                                      << ScreenText(s.screen);
        for (++row; row < kScreenRows; ++row) EXPECT_EQ(Row(row), Blank()) << "row " << row;
    }

    // The form as redrawn, with the record filled in again and the prompt
    // back; the redraw leaves no message on the status line and no trace of
    // the topic, whose first line was gone.
    void ExpectFormBack(const std::string& gone) {
        EXPECT_EQ(Row(0), Padded("Command: ", 80)) << ScreenText(s.screen);
        EXPECT_EQ(Row(1), Border());
        EXPECT_EQ(Row(9), Border());
        EXPECT_EQ(Row(10).substr(8, 8), "RECORD #");
        EXPECT_EQ(Row(13).substr(8, 18), "NAME: Hugh Helper ");
        EXPECT_EQ(Row(20).substr(29, 15), "- USER RECORD -");
        for (int row = 21; row < kScreenRows; ++row) EXPECT_EQ(Row(row), Blank()) << "row " << row;
        EXPECT_EQ(ScreenText(s.screen).find(gone), std::string::npos) << ScreenText(s.screen);
    }

    void Quit() {
        ASSERT_TRUE(PtyType(&s, "q"));
        EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    }
};

TEST_F(HelpViewer, TopicByKeyInEitherCase) {
    Start(true);
    for (const char* key : {"n", "N"}) {
        SCOPED_TRACE(std::string("key ") + key);
        AskHelp(key);
        ExpectStatus("HELP!");
        ExpectWaitingForKey();
        ExpectHelpBox({"Name help, first line.", "Name help, second line."});
        std::string screen = ScreenText(s.screen);
        EXPECT_EQ(screen.find("never shown"), std::string::npos) << screen;
        EXPECT_EQ(screen.find('\r'), std::string::npos);
        EndTopic("x");
        ExpectFormBack("Name help");
    }
    Quit();
}

TEST_F(HelpViewer, ThirteenLinesFillTheBoxAndRowTwentyThreeIsClearedAfter) {
    Start(true);
    AskHelp("t");
    std::vector<std::string> shown;
    for (int n = 1; n <= 13; ++n) shown.push_back(LongTopicLine(n));
    // The box's bottom border stands on the last row while the topic shows.
    ExpectHelpBox(shown);
    EXPECT_EQ(ScreenText(s.screen).find(LongTopicLine(14)), std::string::npos);
    ExpectWaitingForKey();
    EndTopic(" ");
    ExpectFormBack("Long topic line");
    Quit();
}

TEST_F(HelpViewer, KeyWithoutTopicSaysSoAndWaits) {
    Start(true);
    AskHelp("x");
    ExpectStatus("Cant Help with that");
    ExpectWaitingForKey();
    // The lower part of the form is left as it was.
    EXPECT_EQ(Row(13).substr(8, 18), "NAME: Hugh Helper ");
    EXPECT_EQ(Row(20).substr(29, 15), "- USER RECORD -");
    EndTopic("\r");
    ExpectFormBack("Cant Help");
    Quit();
}

TEST_F(HelpViewer, EscAtThePromptGoesBackWithoutRedrawing) {
    Start(true);
    Keys("?", "Help with what command (? for general help): ", 0);
    Keys("\x1b", "Command: ", 0);
    EXPECT_EQ(Row(0), Padded("Command: ", 80)) << ScreenText(s.screen);
    // No redraw, so the start-up banner is still on the status line.
    ExpectStatus("Zarn's Sysop Utility 10 July 84");
    Quit();
}

TEST_F(HelpViewer, NoHelpFileSaysSoAndWaitsForAKey) {
    struct stat st;
    if (stat(InstalledHelp, &st) == 0)
        GTEST_SKIP() << "an installed help file at " << InstalledHelp << " would be opened instead";
    Start(false);
    AskHelp("n");
    ExpectStatus("No help file");
    ExpectWaitingForKey();
    EXPECT_EQ(Row(13).substr(8, 18), "NAME: Hugh Helper ");
    EndTopic("k");
    ExpectFormBack("No help file");
    Quit();
}

// The topic with key in a help file's text, as the viewer shows it: at most
// 13 lines, line ends and CRs dropped.
std::vector<std::string> TopicLines(const std::string& text, char key) {
    std::vector<std::string> lines;
    bool in = false;
    size_t at = 0;
    while (at < text.size() && lines.size() < 13) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '\\') {
            if (in) break;
            in = line.size() > 1 && line[1] == key;
            continue;
        }
        if (in) lines.push_back(line);
    }
    return lines;
}

TEST_F(HelpViewer, BundledHelpFileShowsTheGeneralTopic) {
    std::string bundled = ReadFileBytes(SYSOP_SOURCE_DIR "/data/sysop.hlp");
    ASSERT_FALSE(bundled.empty());
    std::vector<std::string> general = TopicLines(bundled, '?');
    ASSERT_FALSE(general.empty()) << "no general topic in data/sysop.hlp";
    Start(true, bundled);
    AskHelp("?");
    ExpectStatus("HELP!");
    ExpectHelpBox(general);
    ExpectWaitingForKey();
    EndTopic("q");
    ExpectFormBack(general[0]);
    Quit();
}

// Tab has no marker of its own in a plain text file: asked about, it shows
// the topic its command names, the one T shows too.
TEST_F(HelpViewer, TabShowsTheTopicOfItsCommand) {
    std::string bundled = ReadFileBytes(SYSOP_SOURCE_DIR "/data/sysop.hlp");
    std::vector<std::string> topic = TopicLines(bundled, 'T');
    ASSERT_FALSE(topic.empty()) << "no topic T in data/sysop.hlp";
    Start(true, bundled);
    for (const char* key : {"\t", "t"}) {
        SCOPED_TRACE(key[0] == '\t' ? "Tab" : key);
        AskHelp(key);
        ExpectStatus("HELP!");
        ExpectHelpBox(topic);
        ExpectWaitingForKey();
        EndTopic("q");
        ExpectFormBack(topic[0]);
    }
    Quit();
}

}  // namespace
