// Word and switch scanning: delimiters, skipping, word starts and counts,
// token copies cut at the switch character (from SWITCHAR, "/" by default),
// and lower-casing including the bytes from 128 up.
#include "input/scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "system/switchchar.h"

namespace {

// Sets SWITCHAR for one test, or clears it, and puts back what was there.
class SwitchCharEnv {
   public:
    explicit SwitchCharEnv(const char* value) {
        const char* old = std::getenv("SWITCHAR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv("SWITCHAR", value, 1);
        else
            unsetenv("SWITCHAR");
    }
    ~SwitchCharEnv() {
        if (had_)
            setenv("SWITCHAR", old_.c_str(), 1);
        else
            unsetenv("SWITCHAR");
    }

   private:
    bool had_ = false;
    std::string old_;
};

TEST(Scan, DelimitersAreBlankTabCommaPlus) {
    EXPECT_STREQ(WordDelimiters, " \t,+");
    for (int c = -128; c < 128; ++c) {
        bool expected = c == ' ' || c == '\t' || c == ',' || c == '+';
        EXPECT_EQ(IsDelimiter(char(c)), expected ? 1 : 0) << "code " << c;
    }
}

TEST(Scan, SkipAndNextWord) {
    struct Case {
        const char* label;
        const char* text;
        size_t skip;  // offset SkipDelimiters gives
        size_t next;  // offset NextWord gives
    } cases[] = {
        {"delimiters before a word", ", x", 2, 2},
        {"word then more", "ab, cd", 0, 4},
        {"word alone", "ab", 0, 2},
        {"empty", "", 0, 0},
        {"only delimiters", " ,+\t", 4, 4},
        {"word with trailing delimiters", "ab  ", 0, 4},
        {"plus and tab between", "a+\tb", 0, 3},
        {"switch character inside a word", "a/b c", 0, 4},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        char* start = &text[0];
        EXPECT_EQ(size_t(SkipDelimiters(start) - start), c.skip) << c.label;
        EXPECT_EQ(size_t(NextWord(start) - start), c.next) << c.label;
    }
}

TEST(Scan, CountWords) {
    struct Case {
        const char* text;
        unsigned words;
    } cases[] = {
        {"", 0},      {" ,+ ", 0},  {" one ", 1}, {"a/b", 1},      {"a,b", 2},
        {"a+b c", 3}, {"\tx\t", 1}, {"a-b", 1},   {"x,,,y++z", 3}, {"  John   Q  Public", 3},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(CountWords(&text[0]), c.words) << '"' << c.text << '"';
    }
    // Counting from the middle of a text counts what lies after it.
    std::string text = "one two three";
    EXPECT_EQ(CountWords(&text[4]), 2u);
    EXPECT_EQ(CountWords(&text[5]), 2u);  // inside "two": its rest is a word
}

struct TokenCase {
    const char* source;
    const char* token;
};

void ExpectTokens(const TokenCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char dest[64];
        std::memset(dest, '#', sizeof dest);
        CopyToken(dest, cases[i].source);
        EXPECT_STREQ(dest, cases[i].token) << '"' << cases[i].source << '"';
    }
}

TEST(Scan, CopyTokenStopsAtSlashByDefault) {
    SwitchCharEnv env(nullptr);
    EXPECT_EQ(GetSwitchChar(), '/');
    const TokenCase cases[] = {
        {"abc def", "abc"},     {"user.bbs/r", "user.bbs"},
        {"a,b", "a"},           {"/r", ""},
        {"my-file", "my-file"}, {"", ""},
        {" lead", ""},          {"a+b", "a"},
        {"tab\there", "tab"},   {"user.bbs", "user.bbs"},
    };
    ExpectTokens(cases, sizeof cases / sizeof cases[0]);
}

TEST(Scan, CopyTokenFollowsSwitchChar) {
    SwitchCharEnv env("-");
    EXPECT_EQ(GetSwitchChar(), '-');
    const TokenCase cases[] = {
        {"my-file", "my"},
        {"user.bbs/r", "user.bbs/r"},
        {"-x", ""},
    };
    ExpectTokens(cases, sizeof cases / sizeof cases[0]);
}

TEST(Scan, SwitchCharIsReadAtEveryCall) {
    const struct {
        const char* value;  // nullptr: not set
        char expected;
    } cases[] = {
        {nullptr, '/'}, {"", '/'},    // set but empty is the default
        {"-", '-'},     {"|x", '|'},  // only the first character counts
        {nullptr, '/'},
    };
    for (const auto& c : cases) {
        SwitchCharEnv env(c.value);
        EXPECT_EQ(GetSwitchChar(), c.expected) << (c.value ? c.value : "(unset)");
        char dest[16];
        std::string source = std::string("ab") + c.expected + "cd";
        CopyToken(dest, source.c_str());
        EXPECT_STREQ(dest, "ab");
    }
}

TEST(Scan, LetterClassesAndLowercasing) {
    EXPECT_TRUE(IsLowerLetter('a'));
    EXPECT_TRUE(IsLowerLetter('z'));
    EXPECT_FALSE(IsLowerLetter('A'));
    EXPECT_FALSE(IsLowerLetter('{'));
    EXPECT_TRUE(IsUpperLetter('A'));
    EXPECT_TRUE(IsUpperLetter('Z'));
    EXPECT_FALSE(IsUpperLetter('@'));
    EXPECT_FALSE(IsUpperLetter('['));
    // No byte from 128 up is a letter: the code page's cases do not lie 32
    // apart, so ß (225) must not become a box corner (193).
    for (int c = 128; c < 256; ++c) {
        EXPECT_FALSE(IsLowerLetter((unsigned char)c)) << c;
        EXPECT_FALSE(IsUpperLetter((unsigned char)c)) << c;
    }

    struct Case {
        const char* label;
        std::string text;
        std::string lowered;
    } cases[] = {
        {"mixed word and digit", "MacDonald 2B", "macdonald 2b"},
        {"edges of the alphabet", "AZ@[az`{", "az@[az`{"},
        {"bytes from 128 up stay", "\xC1\xDA\xC0\xDB\x90\x8E", "\xC1\xDA\xC0\xDB\x90\x8E"},
        {"sharp s and high bytes stay", "\xE1\xFA\x82", "\xE1\xFA\x82"},
        {"empty", "", ""},
    };
    for (Case& c : cases) {
        LowercaseText(&c.text[0]);
        EXPECT_EQ(c.text, c.lowered) << c.label;
    }
    // Only from the given position on.
    std::string text = "ABC DEF";
    LowercaseText(&text[4]);
    EXPECT_EQ(text, "ABC def");
}

}  // namespace
