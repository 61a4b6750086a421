// Files for the end-to-end tests: the shared test files, and the purge's
// board and expected files worked out by the test itself.
#ifndef SYSOP_TESTS_E2E_FILES_H
#define SYSOP_TESTS_E2E_FILES_H

#include <string>
#include <vector>

#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

// What a purge of records leaves: the records that stay (removed false) or
// go, flags cleared, worked out here rather than by the editor's own rule.
inline std::string Purged(const std::vector<UserRecord>& records, bool removed) {
    std::vector<UserRecord> out;
    for (UserRecord r : records) {
        bool goes = (Word(r.Flags) & DeletedFlag) && SignedWord(r.Privilege) < Extra;
        SetWord(r.Flags, 0);
        if (goes == removed) out.push_back(r);
    }
    return Join(out);
}

// A board for the purge tests: two callers go (a marked Normal and a
// marked Twit); a marked Extra stays, and so does a Sysop with a flag bit
// other than the delete mark.
inline std::vector<UserRecord> PurgeBoard() {
    const char* old = "01 Jan 20  10:00:00";
    return {MakeCaller("Ann Able", "Waco Tx", old),
            MakeCaller("Bob Brown", "Waco Tx", old, Normal, 0, DeletedFlag),
            MakeCaller("Cy Cook", "Waco Tx", old, Extra, 0, DeletedFlag),
            MakeCaller("Dee Dell", "Waco Tx", old),
            MakeCaller("Ed Evans", "Waco Tx", old, Twit, 0, DeletedFlag),
            MakeCaller("Flo Ford", "Waco Tx", old, Sysop, 0, 0x0100)};
}

#endif
