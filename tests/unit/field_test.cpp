// Field entry and prompted entry: the length and word checks with their
// messages, asking again until an answer fits, the normalised form (with
// the switch character), an answer that starts from a value, Esc that
// gives up, and PromptEntry's template and cut.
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

// EnterField takes the rule and the masking flag as separate arguments; holding them together lets
// a table row name one field's whole setup.
struct Limits {
    EditRule rule;
    bool masked;
};

// The first two numbers are the fewest and most words, the third the longest answer in characters:
// with NameArgs 35 x's pass and 36 give "Too long". The true asks for the normalised form; with
// false, as in AreaArgs, the answer is stored as typed.
const Limits NameArgs = {{0, 2, 35, true, 0, 0}, false};
const Limits CityArgs = {{0, 3, 35, true, 0, 0}, false};
const Limits PasswordArgs = {{0, 1, 15, true, 0, 0}, true};
const Limits AreaArgs = {{0, 1, 10, false, 0, 0}, false};
// The minimum of 1 makes an empty answer a refusal, and equal limits change the wording to "1
// word(s)" instead of a range.
const Limits OneWord = {{1, 1, 10, true, 0, 0}, false};

// What one run left behind, held apart from the console so that it outlasts the reset at the start
// of the next Enter.
struct Entered {
    bool accepted;
    EntryResult result;
    std::string dest;
    std::vector<std::string> messages;
    std::string output;
};

// Runs EnterField once on a console started over. All keys are scripted before the call, because
// EnterField reads them until it has a result; an empty start means that no value is offered.
Entered Enter(const Limits& limits, const std::string& keys, const char* prompt = "Name: ",
              const char* start = "") {
    ResetConsole();
    InitTerminalGeometry();
    // EnterField is not told the size of dest, so the array must hold the longest answer a rule
    // allows (35 characters here) and its zero.
    char dest[84];
    // A marker: a result that must not write dest leaves "old value", which an answer stored as
    // empty text would replace.
    std::strcpy(dest, "old value");
    ScriptKeys(keys);
    ScriptPause();  // so an Esc at the end stands alone
    Entered e;
    e.result = EnterField(dest, prompt, limits.rule, start, limits.masked);
    // Only a stored answer counts as accepted; a start value kept with Enter gives EntryKept and
    // leaves this false.
    e.accepted = e.result == EntryStored;
    e.dest = dest;
    e.output = ConsoleOutput();
    e.messages = StatusMessages();
    return e;
}

// Sets SWITCHAR for one scope, or removes it when given null, and puts the earlier state back at
// the end, so one test's switch character cannot reach the next.
class SwitchCharGuard {
public:
    explicit SwitchCharGuard(const char* value) {
        const char* old = std::getenv("SWITCHAR");
        hadOld = old != nullptr;
        // Copied before setenv or unsetenv runs, since either may invalidate the text getenv
        // pointed to.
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
    // Tells a variable that was not set from one set to empty text, which oldValue alone could
    // not.
    bool hadOld = false;
    std::string oldValue;
};

TEST(EnterField, AcceptedAnswers) {
    // With SWITCHAR unset the switch character is the slash, which the rows with "/" rely on.
    SwitchCharGuard slash(nullptr);
    // In "a /x b" the slash drops "/x" but both blanks around it stay, giving "A  B"; in "a b/c"
    // only the end of the last word goes. A run of blanks, commas and pluses between words
    // otherwise shrinks to one blank.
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
        {"OnlyDelimiters", NameArgs, " ,+ \r", ""},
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
        // No message means the first attempt fitted, not a later one after a refusal.
        EXPECT_TRUE(e.messages.empty()) << c.name << ": " << e.messages.size();
    }
}

TEST(EnterField, OtherSwitchCharacter) {
    SwitchCharGuard dash("-");
    EXPECT_EQ(Enter(NameArgs, "smith-jones\r").dest, "Smith");
    // The slash is now an ordinary character inside the word, so the j behind it is not a first
    // letter and stays small.
    EXPECT_EQ(Enter(NameArgs, "smith/jones\r").dest, "Smith/jones");
}

// A rejected answer shows its message and the prompt again; the next
// answer that fits is stored.
TEST(EnterField, RejectedAnswers) {
    SwitchCharGuard slash(nullptr);
    // Both checks work on the answer as typed, not on its normalised form: "a" with 40 blanks and
    // "b" is 42 characters and too long, though it would shrink to "A B", and "a b /c" counts
    // three words, though "/c" would be dropped.
    struct Case {
        const char* name;
        Limits limits;
        std::string keys;
        // The whole list is compared, so a missing, extra or misplaced message fails the row.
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
    // Every row ends with an answer that fits; without one the scripted input would run out and
    // the result would not be EntryStored.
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
    // Ctrl-R brings back all 37 characters and two backspaces leave 35, exactly the limit: 26
    // letters, a blank and "abcdefgh".
    Entered e = Enter(NameArgs, tooLong + "\r\x12\b\b\r");
    EXPECT_EQ(e.messages, std::vector<std::string>{"Too long"});
    EXPECT_EQ(e.dest, "Abcdefghijklmnopqrstuvwxyz Abcdefgh");
}

TEST(EnterField, PromptOnTheTopRowEachAttempt) {
    Entered e = Enter(CityArgs, "one two three four\rdallas\r", "City, ST: ");
    // The raw output is replayed on a virtual screen, so the test sees what is left after both
    // attempts. The prompt takes 10 columns and "dallas" 6, and the other 64 must be blank:
    // nothing of the longer refused answer may remain.
    TermScreen* screen = NewScreen();
    FeedScreen(screen, e.output);
    EXPECT_EQ(ScreenRow(screen, 0), "City, ST: dallas" + std::string(64, ' '));
    FreeScreen(screen);

    // A percent sign in the prompt is printed as it stands.
    Entered percent = Enter(AreaArgs, "1\r", "100%s %d: ");
    screen = NewScreen();
    FeedScreen(screen, percent.output);
    // The prompt is 10 characters and the answer 1; the blank in the twelfth place shows that
    // nothing follows the answer.
    EXPECT_EQ(ScreenRow(screen, 0).substr(0, 12), "100%s %d: 1 ");
    FreeScreen(screen);
}

TEST(EnterField, PasswordEchoedAsAsterisks) {
    Entered e = Enter(PasswordArgs, "secret\r", "Password: ");
    EXPECT_EQ(e.dest, "Secret");
    // The raw bytes are searched as well, since the screen shows only the final state and would
    // hide a password that was printed and then overwritten.
    EXPECT_EQ(e.output.find("secret"), std::string::npos);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, e.output);
    EXPECT_EQ(ScreenRow(screen, 0).substr(0, 17), "Password: ****** ");
    FreeScreen(screen);
}

TEST(EnterField, EndOfInputLeavesDestAlone) {
    // There is no Enter behind "half", so the input ends in the middle of the answer.
    Entered e = Enter(NameArgs, "half");
    EXPECT_EQ(e.result, EntryEnded);
    EXPECT_EQ(e.dest, "old value");
    ResetConsole();
}

// An answer that starts from a value: shown after the prompt, the cursor
// behind it, edited at its end; Enter on it as it stands keeps it without
// a check, and Esc gives up whatever was typed.
TEST(EnterField, StartFromAValue) {
    // Longer than the 35 characters NameArgs allows, so keeping it shows that Enter on an
    // unchanged start skips the check. With "x" added it is 41 characters and refused; Ctrl-R
    // brings those 41 back and six backspaces leave 35.
    const std::string longName(40, 'n');
    // Kept or stored depends on the line when Enter comes, not on whether keys were pressed:
    // Ctrl-X then Ctrl-R restores the start exactly and keeps it, while "old name" differs in case
    // and is stored, even though its normalised form equals the start.
    struct Case {
        const char* name;
        const char* start;
        std::string keys;
        EntryResult result;
        std::string dest;  // "old value": untouched
        std::vector<std::string> messages;
        std::string shown;  // row 0 at the first key
    } cases[] = {
        {"EnterKeeps", "Old Name", "\r", EntryKept, "old value", {}, "Name: Old Name"},
        {"EscCancels", "Old Name", "\033", EntryCancelled, "old value", {}, "Name: Old Name"},
        {"EscAfterEditing", "Old Name", "\x18" "bob\033", EntryCancelled, "old value", {},
         "Name: Old Name"},
        {"EscAfterARefusal", "Old Name", "s b c\r\033", EntryCancelled, "old value",
         {"0 to 2 words."}, "Name: Old Name"},
        {"TypingGoesOnBehind", "Old Name", "s\r", EntryStored, "Old Names", {}, "Name: Old Name"},
        {"BackspaceEdits", "Old Name", "\b\b\b\blady\r", EntryStored, "Old Lady", {},
         "Name: Old Name"},
        {"CtrlXEmpties", "Old Name", "\x18\r", EntryStored, "", {}, "Name: Old Name"},
        {"CtrlRBringsItBack", "Old Name", "\x18\x12\r", EntryKept, "old value", {},
         "Name: Old Name"},
        {"SameTextTypedIsStored", "Old Name", "\x18old name\r", EntryStored, "Old Name", {},
         "Name: Old Name"},
        {"EmptyStartIsNoValue", "", "\r", EntryStored, "", {}, "Name: "},
        {"KeptUncheckedWhenTooLong", longName.c_str(), "\r", EntryKept, "old value", {},
         "Name: " + longName},
        {"EditedAndCheckedWhenTooLong", longName.c_str(), "x\r\x12\b\b\b\b\b\b\r", EntryStored,
         "N" + std::string(34, 'n'), {"Too long"}, "Name: " + longName},
        {"ControlBytesShownAsPlaceholders", "a\x01" "b\x1b", "\r", EntryKept, "old value", {},
         "Name: a?b?"},
    };
    for (const Case& c : cases) {
        Entered e = Enter(NameArgs, c.keys, "Name: ", c.start);
        EXPECT_EQ(e.result, c.result) << c.name;
        EXPECT_EQ(e.dest, c.dest) << c.name;
        EXPECT_EQ(e.messages, c.messages) << c.name;
        TermScreen* screen = NewScreen();
        // Cuts the output at the number of bytes sent when the first key was awaited, so the
        // screen shows the start value before any editing. KeyWaits belongs to the console, not to
        // Entered, and must be read before the next Enter. Without a wait the screen stays empty
        // and the row check fails.
        FeedScreen(screen, e.output.substr(0, KeyWaits().empty() ? 0 : KeyWaits()[0].Bytes));
        EXPECT_EQ(ScreenRow(screen, 0), c.shown + std::string(80 - c.shown.size(), ' ')) << c.name;
        // Columns count from 0: "Name: Old Name" fills columns 0 to 13 and the cursor stands in
        // 14.
        EXPECT_EQ(ScreenCursor(screen).col, int(c.shown.size())) << c.name;
        FreeScreen(screen);
    }
    // Masked, the start goes out as asterisks only.
    Entered masked = Enter(PasswordArgs, "\r", "Password: ", "Secret");
    EXPECT_EQ(masked.result, EntryKept);
    EXPECT_EQ(masked.output.find("Secret"), std::string::npos);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, masked.output);
    EXPECT_EQ(ScreenRow(screen, 0).substr(0, 17), "Password: ****** ");
    FreeScreen(screen);
}

TEST(NormaliseAnswer, Forms) {
    SwitchCharGuard slash(nullptr);
    // Calls the normaliser directly, without the length and word checks. Delimiters at either end
    // vanish, but in "/a b" the dropped word leaves its blank behind, giving " B".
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
        // The filling makes a missing zero visible: for an empty answer dest would otherwise still
        // read as Q's.
        std::memset(dest, 'Q', sizeof dest);
        NormaliseAnswer(dest, answer);
        EXPECT_STREQ(dest, c.normalised) << '"' << c.answer << '"';
    }
}

// AnswerBuffer is shared by all calls and can serve as the template of an answer, so it is emptied
// before and after each test.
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
    // Ctrl-R takes the whole template from dest and Ctrl-D one character of it: two Ctrl-D and "x"
    // make "Smx" out of "Smith". No row is capitalised, unlike the names stored by EnterField.
    struct Case {
        const char* name;
        std::string keys;
        EntryResult result;
        std::string dest;
    } cases[] = {
        {"EmptyLeavesDest", "\r", EntryEmpty, "Smith"},
        {"RecallStores", "\x12\r", EntryStored, "Smith"},
        {"TypedReplaces", "jones\r", EntryStored, "jones"},  // stored as typed
        {"CutToSizeLessOne", std::string(25, 'y') + "\r", EntryStored, std::string(19, 'y')},
        {"PartRecall", "\x04\x04x\r", EntryStored, "Smx"},
        {"EscLeavesDest", "jones\033", EntryCancelled, "Smith"},
    };
    for (const Case& c : cases) {
        ResetConsole();
        char dest[20];
        // Written anew for each row, since the row before may have replaced it.
        std::strcpy(dest, "Smith");
        ScriptKeys(c.keys);
        ScriptPause();
        EXPECT_EQ(PromptEntry("Who to look for", dest, sizeof dest), c.result) << c.name;
        EXPECT_EQ(std::string(dest), c.dest) << c.name;
    }
}

TEST_F(PromptEntryTest, PromptAndAnswerOnTopRow) {
    char dest[20] = "";
    ScriptKeys("bob\r");
    PromptEntry("Who to look for", dest, sizeof dest);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    // PromptEntry adds ": " itself: 15 characters of prompt, 2 added and 3 of answer leave 60
    // blanks in the row.
    EXPECT_EQ(ScreenRow(screen, 0), "Who to look for: bob" + std::string(60, ' '));
    FreeScreen(screen);
}

// The answer is echoed behind "Who to look for: " and must end in column 79.
TEST_F(PromptEntryTest, AnswerStopsAtTheLastColumn) {
    ScriptKeys(std::string(70, 'w') + "\r");
    // The full size of AnswerBuffer leaves the row as the limit: the prompt takes columns 0 to 16,
    // so 63 of the 70 characters fit in 17 to 79.
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, sizeof AnswerBuffer), EntryStored);
    EXPECT_EQ(std::string(AnswerBuffer), std::string(63, 'w'));
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRow(screen, 0), "Who to look for: " + std::string(63, 'w'));
    // An empty second row shows that filling the last column did not wrap or scroll the screen.
    EXPECT_EQ(ScreenRow(screen, 1), std::string(80, ' '));
    FreeScreen(screen);
}

// With AnswerBuffer as the destination the last answer is the template of
// the next, an empty answer empties it, and Esc leaves it as it was.
TEST_F(PromptEntryTest, AnswerBufferCarriesOver) {
    ScriptKeys("smith\r");
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, 20), EntryStored);
    EXPECT_STREQ(AnswerBuffer, "smith");

    // Starting the console over must leave AnswerBuffer alone, for its text is the template of the
    // next step.
    ResetConsole();
    ScriptKeys("\x12" "s\r");
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, 20), EntryStored);
    EXPECT_STREQ(AnswerBuffer, "smiths");

    ResetConsole();
    // Ctrl-D takes the "s" of the template and "jones" follows, yet after Esc the buffer must read
    // "smiths" again, although it is itself the destination.
    ScriptKeys("\x04jones\033");
    ScriptPause();
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, 20), EntryCancelled);
    EXPECT_STREQ(AnswerBuffer, "smiths");

    ResetConsole();
    ScriptKeys(std::string(30, 'k') + "\r");
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, 20), EntryStored);
    EXPECT_STREQ(AnswerBuffer, std::string(19, 'k').c_str());

    ResetConsole();
    ScriptKeys("\r");
    EXPECT_EQ(PromptEntry("Who to look for", AnswerBuffer, 20), EntryEmpty);
    // Here an empty answer clears the text, whereas a separate dest keeps its own, as in
    // TemplateAndCut.
    EXPECT_STREQ(AnswerBuffer, "");
}

}  // namespace
