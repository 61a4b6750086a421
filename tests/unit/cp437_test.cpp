// The code page table against glibc's own CP437 converter, and the UTF-8
// decoder on broken, overlong and foreign input.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "screen/cp437.h"

namespace {

// glibc's answer for one byte, as UTF-8; "" when it has none.
std::string IconvUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == (iconv_t)-1) return "";
    char in = char(byte), out[8];
    char* inp = &in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    return rc == (size_t)-1 ? "" : std::string(out, size_t(outp - out));
}

TEST(Cp437, EveryByteMatchesIconvBothWays) {
    for (int byte = 0; byte < 256; ++byte) {
        std::string expected = IconvUtf8((unsigned char)byte);
        ASSERT_FALSE(expected.empty()) << byte;
        char out[4];
        size_t n = Cp437ToUtf8((unsigned char)byte, out);
        EXPECT_EQ(std::string(out, n), expected) << byte;
        size_t used = 0;
        EXPECT_EQ(Utf8ToCp437(expected.data(), expected.size(), &used), byte) << byte;
        EXPECT_EQ(used, expected.size()) << byte;
    }
}

TEST(Cp437, WellKnownLetters) {
    EXPECT_EQ(CodePointToCp437(0xE9), 0x82);   // é
    EXPECT_EQ(CodePointToCp437(0xF6), 0x94);   // ö
    EXPECT_EQ(CodePointToCp437(0xFC), 0x81);   // ü
    EXPECT_EQ(CodePointToCp437(0xDF), 0xE1);   // ß
    EXPECT_EQ(CodePointToCp437(0xA0), 0xFF);   // no-break space
    EXPECT_EQ(CodePointToCp437(0x20AC), -1);   // €
    EXPECT_EQ(CodePointToCp437(0xC1), -1);     // Á
}

TEST(Cp437, BrokenOrForeignUtf8GivesNoByte) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t used;
    } cases[] = {
        {"lone continuation", "\x82", 1},
        {"cut short", "\xC3", 1},
        {"lead then ASCII", "\xC3" "A", 1},
        {"three bytes cut at two", "\xE2\x94", 2},
        {"overlong e", "\xC1\xA5", 1},
        {"overlong three bytes", "\xE0\x80\xA9", 3},
        {"surrogate", "\xED\xA0\x80", 3},
        {"past the last code point", "\xF4\x90\x80\x80", 4},
        {"never a lead", "\xFF", 1},
        {"euro sign", "\xE2\x82\xAC", 3},
        {"emoji", "\xF0\x9F\x98\x80", 4},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        EXPECT_EQ(Utf8ToCp437(c.bytes.data(), c.bytes.size(), &used), -1) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
    size_t used = 99;
    EXPECT_EQ(Utf8ToCp437("", 0, &used), -1);
    EXPECT_EQ(used, 0u);
}

TEST(Cp437, SequenceLengths) {
    const struct {
        unsigned char lead;
        size_t length;
    } cases[] = {{'A', 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC1, 0}, {0xC2, 2},
                 {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}};
    for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.lead), c.length) << int(c.lead);
}

}  // namespace
