// Find by name.
#include "userfile/find.h"

namespace {

// Letters in either case, and characters that differ only in bit 7, compare
// equal; so does a blank with the terminating zero.
bool SameLoosely(unsigned char a, unsigned char b) { return (a & 0x5F) == (b & 0x5F); }

}  // namespace

bool NameMatches(const char* text, const char* name, size_t size) {
    for (size_t s = 0; s < size && name[s]; ++s) {
        size_t i = 0;
        for (;; ++i) {
            unsigned char c = (unsigned char)text[i];
            unsigned char n = s + i < size ? (unsigned char)name[s + i] : 0;
            if (c != '?' && !SameLoosely(c, n)) break;
            if (c == 0) return true;
        }
        if (text[i] == 0) return true;
    }
    return false;
}

WalkResult FindByName(int file, uint16_t start, const char* text, const WalkHooks& hooks) {
    Walk walk;
    BeginWalk(&walk, file, start);
    while (WalkStep(&walk)) {
        if (WalkShouldStop(hooks, walk.Number)) return WalkEndedAs(walk, WalkStopped);
        if (NameMatches(text, walk.Current->Name, sizeof walk.Current->Name))
            return WalkEndedAs(walk, WalkFound);
    }
    return WalkEndedAs(walk, WalkEnded);
}
