// The line editor: its key table, recall of the template, a line that
// starts from the template, Esc that gives the line up, masked echo, and
// the column limit that keeps the echo on the prompt's row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/lineedit.h"
#include "screen/charset.h"
#include "screen/terminal.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"

namespace {

struct Edited {
    int count;
    std::string text;  // the buffer up to its first zero
    std::string echo;  // every byte sent
};

// Runs EditLine on a buffer holding the template, with the keys typed.
Edited Edit(const std::string& templateText, const std::string& keys, bool masked = false,
            int startColumn = 0, int shown = 0) {
    ResetConsole();
    InitTerminalGeometry();
    char buffer[84];
    std::memset(buffer, 'Z', sizeof buffer);
    std::memcpy(buffer, templateText.c_str(), templateText.size() + 1);
    ScriptKeys(keys);
    ScriptPause();  // so an Esc at the end stands alone
    // Where a prompt would have left the cursor.
    MoveCursor(LineRow, startColumn);
    SendScreen();
    size_t from = ConsoleBytesSent();
    Edited result;
    result.count = EditLine(buffer, masked, startColumn, shown);
    result.text = std::string(buffer, strnlen(buffer, sizeof buffer));
    result.echo = ConsoleOutput().substr(from);
    return result;
}

const std::string Erase = "\b \b";
// Erasing back to the first column: a carriage return there is shorter.
std::string EraseTo0(int count) { return "\r" + std::string(size_t(count), ' ') + "\r"; }

TEST(LineEditor, KeyTable) {
    struct Case {
        const char* name;
        std::string templateText;
        std::string keys;
        int count;
        std::string text;
        std::string echo;
    } cases[] = {
        {"EnterOnEmpty", "", "\r", 0, "", ""},
        {"EnterIgnoresTemplate", "Smith", "\r", 0, "", ""},
        {"LineFeedEnds", "", "ab\n", 2, "ab", "ab"},
        {"EscGivesUp", "", "abc\033", LineCancelled, "abc", "abc"},
        {"EscAtOnce", "Smith", "\033", LineCancelled, "", ""},
        {"RecallRest", "Smith", "\x12\r", 5, "Smith", "Smith"},
        {"RecallTwoChars", "Smith", "\x04\x04\r", 2, "Sm", "Sm"},
        {"RecallPastEndDoesNothing", "ab", "\x04\x04\x04\x12\r", 2, "ab", "ab"},
        {"TypingEndsTemplate", "Smith", "J\x12\r", 1, "J", "J"},
        {"BackspaceThenRecallGivesItBack", "Smith", "J\b\x12\r", 1, "J", "J" + EraseTo0(1) + "J"},
        {"BackspaceThenRecallOne", "", "abc\b\x04\r", 3, "abc", "abc" + Erase + "c"},
        {"CtrlXThenRecall", "", "abc\x18\x12\r", 3, "abc", "abc" + EraseTo0(3) + "abc"},
        {"CtrlUErasesLine", "", "ab\x15\r", 0, "", "ab" + EraseTo0(2)},
        {"CtrlYErasesLine", "", "ab\x19x\r", 1, "x", "ab" + EraseTo0(2) + "x"},
        {"CtrlCErasesLine", "", "ab\x03\r", 0, "", "ab" + EraseTo0(2)},
        {"DeleteErases", "", "ab\x7f\r", 1, "a", "ab" + Erase},
        {"CtrlSErases", "", "ab\x13\r", 1, "a", "ab" + Erase},
        {"BackspaceAtStartSendsNothing", "Smith", "\b\x7f\x13\x18\r", 0, "", ""},
        {"TabRings", "", "a\tb\r", 2, "ab", "a\ab"},
        {"ByteZeroRings", "", std::string("a\0b\r", 4), 2, "ab", "a\ab"},
        {"HighBytesRing", "", "a\x80\xff\xc8" "b\r", 2, "ab", "a\a\a\ab"},
        {"OtherControlsRing", "", "\x01\x02\x05\x1c" "b\r", 1, "b", "\a\a\a\ab"},
        // A cursor key reaches the editor as one key, which types nothing.
        {"CursorKeyRingsOnce", "", "ab\033[Cc\r", 3, "abc", "ab\ac"},
        {"NavigationKeysRing", "", "a\033[A\033OB\033[6~\033[Hb\r", 2, "ab", "a\a\a\a\ab"},
        {"AltKeyRingsOnce", "", "a\033" "d\033\rb\r", 2, "ab", "a\a\ab"},
        {"EditingAtTheEnd", "", "helo\blo\r", 5, "hello", "helo" + Erase + "lo"},
    };
    for (const Case& c : cases) {
        Edited e = Edit(c.templateText, c.keys);
        EXPECT_EQ(e.count, c.count) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.echo, c.echo) << c.name;
        EXPECT_FALSE(InputEnded) << c.name;
    }
}

// A line that starts as the template's first characters, echoed at once;
// the recall keys and the line's own end work from behind them.
TEST(LineEditor, LineStartsFromTheTemplate) {
    struct Case {
        const char* name;
        std::string templateText;
        int shown;
        std::string keys;
        int count;
        std::string text;
        std::string echo;
        int startColumn;
    } cases[] = {
        {"EnterKeeps", "Smith", 5, "\r", 5, "Smith", "Smith", 0},
        {"TypedBehind", "Smith", 5, "s\r", 6, "Smiths", "Smiths", 0},
        {"BackspaceEditsIt", "Smith", 5, "\b\by\r", 4, "Smiy", "Smith" + Erase + Erase + "y", 0},
        // Five blanks to the end of the row go as one erase.
        {"CtrlXThenRecall", "Smith", 5, "\x18\x12\r", 5, "Smith", "Smith\r\033[0KSmith", 0},
        {"PartShownRestRecalled", "Smith", 2, "\x12\r", 5, "Smith", "Smith", 0},
        {"EscGivesUp", "Smith", 5, "x\033", LineCancelled, "Smithx", "Smithx", 0},
        {"CutAtTheEdge", "Smith", 5, "\r", 2, "Sm", "Sm", 78},
        {"MaskedStart", "Smith", 5, "\r", 5, "Smith", "*****", -1},
        {"ControlBytesShownAsPlaceholders", "a\x1b[2Jb", 6, "\r", 6, "a\x1b[2Jb", "a?[2Jb", 0},
    };
    for (const Case& c : cases) {
        bool masked = c.startColumn < 0;
        Edited e = Edit(c.templateText, c.keys, masked, masked ? 0 : c.startColumn, c.shown);
        EXPECT_EQ(e.count, c.count) << c.name;
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.echo, c.echo) << c.name;
    }
}

TEST(LineEditor, EightyCharactersAtMost) {
    std::string typed(81, 'x');
    Edited e = Edit("", typed + "\r");
    EXPECT_EQ(e.count, 80);
    EXPECT_EQ(e.text, std::string(80, 'x'));
    EXPECT_EQ(e.echo, std::string(80, 'x') + "\a");

    // A full-length template is recalled whole.
    Edited full = Edit(std::string(80, 't'), "\x12\r");
    EXPECT_EQ(full.count, 80);
    EXPECT_EQ(full.text, std::string(80, 't'));
}

TEST(LineEditor, MaskedEcho) {
    Edited typed = Edit("", "abc\r", true);
    EXPECT_EQ(typed.count, 3);
    EXPECT_EQ(typed.text, "abc");
    EXPECT_EQ(typed.echo, "***");

    Edited erased = Edit("", "abc\b\r", true);
    EXPECT_EQ(erased.text, "ab");
    EXPECT_EQ(erased.echo, "***" + Erase);

    Edited recalled = Edit("Smith", "\x04\x12\r", true);
    EXPECT_EQ(recalled.text, "Smith");
    EXPECT_EQ(recalled.echo, "*****");

    Edited rung = Edit("", "a\tb\r", true);
    EXPECT_EQ(rung.echo, "*\a*");
}

// The echo starts behind a prompt; a character that would go past column 79
// rings the bell, and recall stops there too.
TEST(LineEditor, ColumnLimit) {
    struct Case {
        const char* name;
        int startColumn;
        std::string templateText;
        std::string keys;
        std::string text;
    } cases[] = {
        {"TypedPastTheEdge", 70, "", std::string(11, 'k') + "\r", std::string(10, 'k')},
        {"RecallStopsAtTheEdge", 70, std::string(20, 'r'), "\x12\r", std::string(10, 'r')},
        {"RecallOneAtTheEdge", 78, "abc", "\x04\x04\x04\r", "ab"},
        {"EraseMakesRoomAgain", 75, "", "abcdef\bxy\r", "abcdx"},
        {"PromptFillsTheRow", 80, "abc", "z\x12\r", ""},
    };
    for (const Case& c : cases) {
        Edited e = Edit(c.templateText, c.keys, false, c.startColumn);
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.count, int(c.text.size())) << c.name;
    }
    Edited typed = Edit("", std::string(11, 'k') + "\r", false, 70);
    EXPECT_EQ(typed.echo, std::string(10, 'k') + "\a");
    // The last column is erased by its address, whatever the terminal does
    // with a backspace while a wrap is pending there.
    Edited erased = Edit("", std::string(10, 'k') + "\b\b\r", false, 70);
    EXPECT_EQ(erased.echo, std::string(10, 'k') + "\033[1;80f \033[1;80f" + Erase);
}

// What the operator sees on the prompt row, the last column included.
TEST(LineEditor, ScreenShowsTheLine) {
    struct Case {
        const char* name;
        std::string keys;
        std::string shown;  // columns 70 to 79
        bool masked;
    } cases[] = {
        {"FullRow", "0123456789\r", "0123456789", false},
        {"EraseLastColumn", "0123456789\b\r", "012345678 ", false},
        {"EraseTwoFromLastColumn", "0123456789\b\b\r", "01234567  ", false},
        {"EraseLastColumnAndRetype", "0123456789\bX\r", "012345678X", false},
        {"EraseWholeFullRow", "0123456789\x18\r", "          ", false},
        {"RetypeAfterWholeErase", "0123456789\x18" "ab\r", "ab        ", false},
        {"BellAtTheEdgeThenErase", "0123456789Q\b\r", "012345678 ", false},
        {"MaskedEraseLastColumn", "0123456789\bX\r", "**********", true},
        {"MaskedEraseTwo", "0123456789\b\b\r", "********  ", true},
    };
    for (const Case& c : cases) {
        ResetConsole();
        InitTerminalGeometry();
        MoveCursor(0, 0);
        PutString(std::string(70, '>').c_str());
        char buffer[84] = "";
        ScriptKeys(c.keys);
        int16_t count = EditLine(buffer, c.masked, 70);
        TermScreen* screen = NewScreen();
        FeedScreen(screen, ConsoleOutput());
        EXPECT_EQ(ScreenRow(screen, 0), std::string(70, '>') + c.shown) << c.name;
        EXPECT_EQ(ScreenRow(screen, 1), std::string(80, ' ')) << c.name;
        std::string line(buffer);
        EXPECT_EQ(int(line.size()), count) << c.name;
        // The cursor stands where the next character will be echoed.
        if (line.size() < 10) {
            EXPECT_EQ(ScreenCursor(screen).col, 70 + int(line.size())) << c.name;
        }
        FreeScreen(screen);
    }
}

// On a UTF-8 terminal a typed character the code page holds is stored as
// its one byte and echoed as the character; anything else rings once.
TEST(LineEditor, Utf8Typing) {
    struct Case {
        const char* name;
        std::string templateText;
        std::string keys;
        bool masked;
        int startColumn;
        std::string text;
        std::string echo;
    } cases[] = {
        {"AccentedLetter", "", "Jos\xC3\xA9\r", false, 0, "Jos\x82", "Jos\xC3\xA9"},
        {"BoxDrawing", "", "\xE2\x94\x80\r", false, 0, "\xC4", "\xE2\x94\x80"},
        {"SharpS", "", "\xC3\x9F\r", false, 0, "\xE1", "\xC3\x9F"},
        {"NotInTheCodePage", "", "a\xE2\x82\xAC" "b\r", false, 0, "ab", "a\ab"},
        {"FourBytesRingOnce", "", "\xF0\x9F\x98\x80\r", false, 0, "", "\a"},
        {"LeadThenPlainKey", "", "\xC3" "b\r", false, 0, "b", "\ab"},
        {"LoneContinuation", "", "\xA9" "b\r", false, 0, "b", "\ab"},
        {"Overlong", "", "\xC1\xA9\r", false, 0, "", "\a\a"},
        {"LeadThenEnter", "", "ab\xC3\r", false, 0, "ab", "ab\a"},
        {"OneColumnEach", "", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r", false, 77, "\x82\x82\x82",
         "\xC3\xA9\xC3\xA9\xC3\xA9\a"},
        {"ErasedAsOne", "", "x\xC3\xA9\b\r", false, 0, "x", "x\xC3\xA9" + Erase},
        {"Masked", "", "\xC3\xA9\r", true, 0, "\x82", "*"},
        {"RecalledTemplate", "Jos\x82", "\x12\r", false, 0, "Jos\x82", "Jos\xC3\xA9"},
    };
    for (const Case& c : cases) {
        TerminalUtf8 = true;
        Edited e = Edit(c.templateText, c.keys, c.masked, c.startColumn);
        TerminalUtf8 = false;
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.count, int(c.text.size())) << c.name;
        EXPECT_EQ(e.echo, c.echo) << c.name;
        EXPECT_FALSE(InputEnded) << c.name;
    }
    // Elsewhere each byte of it rings, as it always did.
    Edited other = Edit("", "\xC3\xA9\r");
    EXPECT_EQ(other.text, "");
    EXPECT_EQ(other.echo, "\a\a");
}

TEST(LineEditor, EndOfInputKeepsWhatWasTyped) {
    ResetConsole();
    InitTerminalGeometry();
    char buffer[84] = "template";
    ScriptKeys("ab");
    EXPECT_EQ(EditLine(buffer, false, 0), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_TRUE(InputEnded);
    ResetConsole();
}

}  // namespace
