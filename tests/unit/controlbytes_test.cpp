// The stray control byte check itself: what it lets through and what it
// must report, on a terminal that takes bytes as they are and on a UTF-8
// one, so a check that passes everything cannot hide behind the others.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/controlbytes.h"

namespace {

TEST(StrayControlByte, Cases) {
    struct Case {
        const char* label;
        std::string out;
        bool utf8;
        bool stray;
    } cases[] = {
        {"cursor, erase, CR LF BS BEL", "\033[11;54fab\033[0K\r\n\b\a", false, false},
        {"another escape sequence", "ab\033[31m", false, true},
        {"a control byte", "a\x01", false, true},
        {"DEL", "a\x7f", false, true},
        {"high bytes pass as they are", "Ren\x82 \x85\x9b", false, false},
        {"UTF-8 letters", "Ren\xC3\xA9 \xE2\x94\x80", true, false},
        {"no-break space", "\xC2\xA0", true, false},
        {"raw C1 byte", "Ren\x82", true, true},
        {"C1 control encoded", "a\xC2\x85", true, true},
        {"lead byte cut off", "ab\xC3", true, true},
        {"lead byte then ASCII", "\xC3" "b", true, true},
        {"overlong", "\xC1\xA9", true, true},
        {"three bytes cut at two", "\xE2\x94" "a", true, true},
        {"controls still count", "\xC3\xA9\x01", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrayControlByte(c.out, "", c.utf8).empty(), !c.stray) << c.label;
    // A typed key echoed as typed is not stray; on a UTF-8 terminal a raw
    // high byte is, typed or not.
    EXPECT_EQ(StrayControlByte("a\x01", "\x01"), "");
    EXPECT_NE(StrayControlByte("a\x85", "\x85", true), "");
}

}  // namespace
