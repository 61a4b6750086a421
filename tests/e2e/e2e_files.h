// Files for the end-to-end tests: a scratch folder per test, caller files
// as bytes, the purge's expected files worked out by the test itself, and
// whether strace may be used to hold or break the program's calls.
#ifndef SYSOP_TESTS_E2E_FILES_H
#define SYSOP_TESTS_E2E_FILES_H

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

// A fresh folder, removed with all it holds when the test ends.
struct Scratch {
    std::string dir = MakeScratchDir();
    ~Scratch() { RemoveTree(dir); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
};

inline std::string Join(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records) bytes += std::string((const char*)&r, sizeof r);
    return bytes;
}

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

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

const char* const Strace = "/usr/bin/strace";

// True when strace is there and may trace: a container can refuse ptrace,
// and the tests that need it then skip.
inline bool StraceWorks() {
    static const bool works =
        access(Strace, X_OK) == 0 &&
        std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") == 0;
    return works;
}

#endif
