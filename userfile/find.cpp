// Find by name.
#include "userfile/find.h"

#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/record.h"
#include "userfile/walk.h"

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

void FindByName(const char* text) {
    Walk walk;
    BeginWalk(&walk);
    bool found = false;
    while (WalkStep(&walk)) {
        if (PollKey() == KeyEscape) break;
        ShowProgress("Searching Recd #%u", CurrentRecord);
        if (NameMatches(text, RecordBuffer.Name, sizeof RecordBuffer.Name)) {
            found = true;
            break;
        }
    }
    ShowStatus(found ? "Found It" : "Cant Find It");
}
