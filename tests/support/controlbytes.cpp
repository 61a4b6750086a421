// The stray control byte check.
#include "tests/support/controlbytes.h"

#include <cstdio>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the editor's own sequence at out[i] (an ESC): erase to the end
// of the line, clear the screen, or a cursor position with both numbers; 0
// for anything else.
size_t OwnSequence(const std::string& out, size_t i) {
    if (out.compare(i, 4, "\033[0K") == 0 || out.compare(i, 4, "\033[2J") == 0) return 4;
    size_t j = i + 1;
    if (j >= out.size() || out[j] != '[') return 0;
    size_t digits = 0;
    for (++j; j < out.size() && IsDigit(out[j]); ++j) ++digits;
    if (digits == 0 || j >= out.size() || out[j] != ';') return 0;
    digits = 0;
    for (++j; j < out.size() && IsDigit(out[j]); ++j) ++digits;
    if (digits == 0 || j >= out.size() || out[j] != 'f') return 0;
    return j + 1 - i;
}

}  // namespace

std::string StrayControlByte(const std::string& out, const std::string& typedKeys) {
    bool typed[256] = {};
    for (unsigned char k : typedKeys) typed[k] = true;
    if (typed[27]) typed[0] = true;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = (unsigned char)out[i];
        if (c == 27) {
            size_t n = OwnSequence(out, i);
            if (n) {
                i += n - 1;
                continue;
            }
        }
        if ((c >= 32 && c != 127) || c == 13 || c == 10 || c == 8 || c == 7) continue;
        if (typed[c]) continue;
        char what[80];
        std::snprintf(what, sizeof what, "byte %u at offset %zu", unsigned(c), i);
        return what + std::string(" near \"") + out.substr(i >= 20 ? i - 20 : 0, 40) + "\"";
    }
    return "";
}
