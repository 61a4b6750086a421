// The stray control byte check.
#include "tests/support/controlbytes.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the editor's own sequence at out[i] (an ESC): erase to the end
// of the line, clear the screen, normal or reverse video, the switch to or
// from the alternate screen, a cursor position with both numbers, or a move
// right or left by a number; 0 for anything else.
size_t OwnSequence(const std::string& out, size_t i) {
    for (const char* fixed : {"\033[0K", "\033[2J", "\033[m", "\033[7m", "\033[?1049h", "\033[?1049l"}) {
        size_t n = std::strlen(fixed);
        if (out.compare(i, n, fixed) == 0) return n;
    }
    size_t j = i + 1;
    if (j >= out.size() || out[j] != '[') return 0;
    size_t digits = 0;
    for (++j; j < out.size() && IsDigit(out[j]); ++j) ++digits;
    if (digits == 0 || j >= out.size()) return 0;
    if (out[j] == 'C' || out[j] == 'D') return j + 1 - i;
    if (out[j] != ';') return 0;
    digits = 0;
    for (++j; j < out.size() && IsDigit(out[j]); ++j) ++digits;
    if (digits == 0 || j >= out.size() || out[j] != 'f') return 0;
    return j + 1 - i;
}

// Length of the whole UTF-8 character at out[i] (a byte from 128 up) that
// is neither a C1 control nor an overlong form; 0 for anything else. The
// editor sends no character beyond three bytes.
size_t WholeCharacter(const std::string& out, size_t i) {
    unsigned char lead = (unsigned char)out[i];
    size_t need = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
    if (need == 0 || i + need > out.size()) return 0;
    unsigned point = lead & (need == 2 ? 0x1Fu : 0x0Fu);
    for (size_t k = 1; k < need; ++k) {
        unsigned char c = (unsigned char)out[i + k];
        if ((c & 0xC0) != 0x80) return 0;
        point = (point << 6) | (c & 0x3Fu);
    }
    return point >= (need == 2 ? 0xA0u : 0x800u) ? need : 0;
}

}  // namespace

std::string StrayControlByte(const std::string& out, const std::string& typedKeys, bool utf8) {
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
        if (utf8 && c >= 128) {
            size_t n = WholeCharacter(out, i);
            if (n) {
                i += n - 1;
                continue;
            }
        } else if ((c >= 32 && c != 127) || c == 13 || c == 10 || c == 8 || c == 7) {
            continue;
        } else if (typed[c]) {
            continue;
        }
        char what[80];
        std::snprintf(what, sizeof what, "byte %u at offset %zu", unsigned(c), i);
        return what + std::string(" near \"") + out.substr(i >= 20 ? i - 20 : 0, 40) + "\"";
    }
    return "";
}
