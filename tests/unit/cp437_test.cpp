// The code page 437 table against the C library's own converter, both
// ways, and the UTF-8 that must be refused.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "userfile/cp437.h"

namespace {

// What glibc's iconv makes of one CP437 byte, as UTF-8.
std::string IconvUtf8(unsigned char c) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == (iconv_t)-1) return "";
    char in[1] = {char(c)}, out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == (size_t)-1) return "";
    return std::string(out, size_t(outPtr - out));
}

TEST(Cp437, EveryByteConvertsAsIconvDoesAndBack) {
    ASSERT_NE(IconvUtf8('A'), "") << "iconv has no CP437";
    for (unsigned c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        char out[3];
        unsigned n = Cp437ToUtf8((unsigned char)c, out);
        std::string utf8(out, n);
        EXPECT_EQ(utf8, IconvUtf8((unsigned char)c));
        size_t used = 0;
        EXPECT_EQ(Utf8ToCp437(utf8.data(), utf8.size(), &used), int(c));
        EXPECT_EQ(used, utf8.size());
    }
}

TEST(Cp437, RefusesWhatIsNotUtf8OrNotInTheTable) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"lone continuation byte", "\x80"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"cut short", "\xC3"},
        {"surrogate", "\xED\xA0\x80"},
        {"euro sign, not in the table", "\xE2\x82\xAC"},
        {"emoji, four bytes", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        size_t used = 0;
        EXPECT_EQ(Utf8ToCp437(c.bytes.data(), c.bytes.size(), &used), -1) << c.label;
        EXPECT_GE(used, 1u) << c.label;
        // Inside a whole text the same character refuses the text.
        std::string bytes;
        EXPECT_FALSE(Utf8TextToCp437("ab" + c.bytes + "cd", &bytes)) << c.label;
    }
}

TEST(Cp437, AWholeTextConvertsCharacterByCharacter) {
    std::string bytes;
    ASSERT_TRUE(Utf8TextToCp437("Z\xC3\xBCrich \xE2\x95\x90", &bytes));  // u umlaut, double bar
    EXPECT_EQ(bytes, std::string("Z\x81rich \xCD"));
    ASSERT_TRUE(Utf8TextToCp437("", &bytes));
    EXPECT_EQ(bytes, "");
}

}  // namespace
