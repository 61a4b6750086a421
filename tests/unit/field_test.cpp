// Field entry and prompted entry: the length and word checks with their
// messages, asking again until an answer fits, the normalised form (with
// the switch character), and PromptEntry's template and cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/field.h"
#include "screen/terminal.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"

namespace {

struct Limits {
    int16_t minWords, maxWords, maxLength;
    bool normalise;
    bool masked;
};

const Limits NameArgs = {0, 2, 35, true, false};
const Limits CityArgs = {0, 3, 35, true, false};
const Limits PasswordArgs = {0, 1, 15, true, true};
const Limits AreaArgs = {0, 1, 10, false, false};
const Limits OneWord = {1, 1, 10, true, false};

struct Entered {
    bool accepted;
    std::string dest;
    std::vector<std::string> messages;
    std::string output;
};

Entered Enter(const Limits& limits, const std::string& keys, const char* prompt = "Name: ") {
    ResetConsole();
    InitTerminalGeometry();
    char dest[84];
    std::strcpy(dest, "old value");
    ScriptKeys(keys);
    ScriptPause();  // so an Esc at the end stands alone
    Entered e;
    e.accepted = EnterField(dest, prompt, limits.minWords, limits.maxWords, limits.maxLength,
                            limits.normalise, limits.masked);
    e.dest = dest;
    e.output = ConsoleOutput();
    e.messages = StatusMessages();
    return e;
}

class SwitchCharGuard {
public:
    explicit SwitchCharGuard(const char* value) {
        const char* old = std::getenv("SWITCHAR");
        hadOld = old != nullptr;
        if (hadOld) oldValue = old;
        if (value)
            setenv("SWITCHAR", value, 1);
        else
            unsetenv("SWITCHAR");
    }
    ~SwitchCharGuard() {
        if (hadOld)
            setenv("SWITCHAR", oldValue.c_str(), 1);
        else
            unsetenv("SWITCHAR");
    }

private:
    bool hadOld = false;
    std::string oldValue;
};

TEST(EnterField, AcceptedAnswers) {
    SwitchCharGuard slash(nullptr);
    struct Case {
        const char* name;
        Limits limits;
        std::string keys;
        std::string stored;
    } cases[] = {
        {"NameSpacing", NameArgs, "  jOHN   smith \r", "John Smith"},
        {"NameMixedCase", NameArgs, "jOHN   sMITH\r", "John Smith"},
        {"OnlyFirstLetterUp", NameArgs, "mcDONALD o'brien\r", "Mcdonald O'brien"},
        {"DigitFirst", CityArgs, "1st STREET\r", "1st Street"},
        {"CommaAndPlusSeparate", CityArgs, "dallas,tx+usa\r", "Dallas Tx Usa"},
        {"CityTwoWords", CityArgs, "dallas, tx\r", "Dallas Tx"},
        {"TabIsNeverTyped", CityArgs, "a\tb\r", "Ab"},
        {"EmptyEnter", NameArgs, "\r", ""},
        {"EmptyEsc", NameArgs, "\033", ""},
        {"OnlyDelimiters", NameArgs, " ,+ \r", ""},
        {"EscEndsLikeEnter", NameArgs, "bob\033", "Bob"},
        {"LongestName", NameArgs, std::string(35, 'x') + "\r", "X" + std::string(34, 'x')},
        {"PasswordCapitalised", PasswordArgs, "SeCrEt\r", "Secret"},
        {"SwitchCutsWord", NameArgs, "smith/jones\r", "Smith"},
        {"SwitchWordKeepsBlank", CityArgs, "a /x b\r", "A  B"},
        {"SwitchCutsLastWord", CityArgs, "a b/c\r", "A B"},
        {"AsTypedKeepsBlank", AreaArgs, " 12\r", " 12"},
        {"AsTypedKeepsCase", AreaArgs, "aBc/d\r", "aBc/d"},
        {"AsTypedEmpty", AreaArgs, "\r", ""},
        {"LengthCountsAsTyped", AreaArgs, "1234567890\r", "1234567890"},
    };
    for (const Case& c : cases) {
        Entered e = Enter(c.limits, c.keys);
        EXPECT_TRUE(e.accepted) << c.name;
        EXPECT_EQ(e.dest, c.stored) << c.name;
        EXPECT_TRUE(e.messages.empty()) << c.name << ": " << e.messages.size();
    }
}

TEST(EnterField, OtherSwitchCharacter) {
    SwitchCharGuard dash("-");
    EXPECT_EQ(Enter(NameArgs, "smith-jones\r").dest, "Smith");
    EXPECT_EQ(Enter(NameArgs, "smith/jones\r").dest, "Smith/jones");
}

// A rejected answer shows its message and the prompt again; the next
// answer that fits is stored.
TEST(EnterField, RejectedAnswers) {
    SwitchCharGuard slash(nullptr);
    struct Case {
        const char* name;
        Limits limits;
        std::string keys;
        std::vector<std::string> messages;
        std::string stored;
    } cases[] = {
        {"NameTooLong", NameArgs, std::string(36, 'x') + "\r" + "\x18" "al\r", {"Too long"}, "Al"},
        {"BlanksCountForLength", NameArgs, "a" + std::string(40, ' ') + "b\rab\r", {"Too long"},
         "Ab"},
        {"CityFourWords", CityArgs, "san luis obispo, ca\rx\r", {"0 to 3 words."}, "X"},
        {"PasswordTwoWords", PasswordArgs, "two words\rone\r", {"0 to 1 words."}, "One"},
        {"PasswordTooLong", PasswordArgs, std::string(16, 'p') + "\rp\r", {"Too long"}, "P"},
        // The second refusal draws the message as it stands: no change.
        {"OneWordEmpty", OneWord, "\r\rok\r", {"1 word(s)"}, "Ok"},
        {"AreaTwoNumbers", AreaArgs, "12,5\r7\r", {"0 to 1 words."}, "7"},
        {"SwitchWordStillCounts", NameArgs, "a b /c\rz\r", {"0 to 2 words."}, "Z"},
        {"LengthBeforeWords", CityArgs, std::string(40, 'w') + "\ra b c d\rq\r",
         {"Too long", "0 to 3 words."}, "Q"},
    };
    for (const Case& c : cases) {
        Entered e = Enter(c.limits, c.keys);
        EXPECT_TRUE(e.accepted) << c.name;
        EXPECT_EQ(e.messages, c.messages) << c.name;
        EXPECT_EQ(e.dest, c.stored) << c.name;
    }
}

// After "Too long" the rejected answer is offered again for correction.
TEST(EnterField, RejectedAnswerCanBeRecalled) {
    std::string tooLong = "abcdefghijklmnopqrstuvwxyz abcdefghij";  // 37 characters
    Entered e = Enter(NameArgs, tooLong + "\r\x12\b\b\r");
    EXPECT_EQ(e.messages, std::vector<std::string>{"Too long"});
    EXPECT_EQ(e.dest, "Abcdefghijklmnopqrstuvwxyz Abcdefgh");
}

TEST(EnterField, PromptOnTheTopRowEachAttempt) {
    Entered e = Enter(CityArgs, "one two three four\rdallas\r", "City, ST: ");
    TermScreen* screen = NewScreen();
    FeedScreen(screen, e.output);
    EXPECT_EQ(ScreenRow(screen, 0), "City, ST: dallas" + std::string(64, ' '));
    FreeScreen(screen);

    // A percent sign in the prompt is printed as it stands.
    Entered percent = Enter(AreaArgs, "1\r", "100%s %d: ");
    screen = NewScreen();
    FeedScreen(screen, percent.output);
    EXPECT_EQ(ScreenRow(screen, 0).substr(0, 12), "100%s %d: 1 ");
    FreeScreen(screen);
}

TEST(EnterField, PasswordEchoedAsAsterisks) {
    Entered e = Enter(PasswordArgs, "secret\r", "Password: ");
    EXPECT_EQ(e.dest, "Secret");
    EXPECT_EQ(e.output.find("secret"), std::string::npos);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, e.output);
    EXPECT_EQ(ScreenRow(screen, 0).substr(0, 17), "Password: ****** ");
    FreeScreen(screen);
}

TEST(EnterField, EndOfInputLeavesDestAlone) {
    Entered e = Enter(NameArgs, "half");
    EXPECT_FALSE(e.accepted);
    EXPECT_EQ(e.dest, "old value");
    ResetConsole();
}

TEST(NormaliseAnswer, Forms) {
    SwitchCharGuard slash(nullptr);
    struct Case {
        const char* answer;
        const char* normalised;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"/x", ""},
        {"a", "A"},
        {"ALL CAPS HERE", "All Caps Here"},
        {" ,lead,trail, ", "Lead Trail"},
        {"x/y z", "X Z"},
        {"/a b", " B"},
    };
    for (const Case& c : cases) {
        char answer[84], dest[84];
        std::strcpy(answer, c.answer);
        std::memset(dest, 'Q', sizeof dest);
        NormaliseAnswer(dest, answer);
        EXPECT_STREQ(dest, c.normalised) << '"' << c.answer << '"';
    }
}

class PromptEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        InitTerminalGeometry();
        AnswerBuffer[0] = 0;
    }
    void TearDown() override { AnswerBuffer[0] = 0; }
};

TEST_F(PromptEntryTest, TemplateAndCut) {
    struct Case {
        const char* name;
        std::string keys;
        uint16_t result;
        std::string dest;
    } cases[] = {
        {"EmptyLeavesDest", "\r", 0, "Smith"},
        {"RecallStores", "\x12\r", 1, "Smith"},
        {"TypedReplaces", "jones\r", 1, "jones"},  // stored as typed
        {"CutToSizeLessOne", std::string(25, 'y') + "\r", 1, std::string(19, 'y')},
        {"PartRecall", "\x04\x04x\r", 1, "Smx"},
    };
    for (const Case& c : cases) {
        ResetConsole();
        char dest[20];
        std::strcpy(dest, "Smith");
        ScriptKeys(c.keys);
        EXPECT_EQ(PromptEntry("Who to look for", dest, sizeof dest) != 0, c.result != 0) << c.name;
        EXPECT_EQ(std::string(dest), c.dest) << c.name;
    }
}

TEST_F(PromptEntryTest, PromptAndAnswerOnTopRow) {
    char dest[20] = "";
    ScriptKeys("bob\r");
    PromptEntry("Who to look for", dest, sizeof dest);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRow(screen, 0), "Who to look for: bob" + std::string(60, ' '));
    FreeScreen(screen);
}

// The answer is echoed behind "Who to look for: " and must end in column 79.
TEST_F(PromptEntryTest, AnswerStopsAtTheLastColumn) {
    ScriptKeys(std::string(70, 'w') + "\r");
    EXPECT_NE(PromptEntry("Who to look for", AnswerBuffer, sizeof AnswerBuffer), 0);
    EXPECT_EQ(std::string(AnswerBuffer), std::string(63, 'w'));
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRow(screen, 0), "Who to look for: " + std::string(63, 'w'));
    EXPECT_EQ(ScreenRow(screen, 1), std::string(80, ' '));
    FreeScreen(screen);
}

// With AnswerBuffer as the destination the last answer is the template of
// the next, and an empty answer empties it.
TEST_F(PromptEntryTest, AnswerBufferCarriesOver) {
    ScriptKeys("smith\r");
    EXPECT_NE(PromptEntry("Who to look for", AnswerBuffer, 20), 0);
    EXPECT_STREQ(AnswerBuffer, "smith");

    ResetConsole();
    ScriptKeys("\x12" "s\r");
    EXPECT_NE(PromptEntry("Who to look for", AnswerBuffer, 20), 0);
    EXPECT_STREQ(AnswerBuffer, "smiths");

    ResetConsole();
    ScriptKeys(std::string(30, 'k') + "\r");
    EXPECT_NE(PromptEntry("Who to look for", AnswerBuffer, 20), 0);
    EXPECT_STREQ(AnswerBuffer, std::string(19, 'k').c_str());

    ResetConsole();
    ScriptKeys("\r");
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, 20), 0);
    EXPECT_STREQ(AnswerBuffer, "");
}

}  // namespace
