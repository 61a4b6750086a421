// Files for tests of every kind: a scratch folder per test, caller records
// as the bytes of a file, a file written or looked at whole or waited for,
// and whether strace may be used to make a system call fail or kill the
// program.
#ifndef SYSOP_TESTS_SUPPORT_TESTFILES_H
#define SYSOP_TESTS_SUPPORT_TESTFILES_H

#include <map>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "userfile/record.h"

// A fresh folder, removed with all it holds when the test ends.
struct Scratch {
    std::string dir = MakeScratchDir();
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { RemoveTree(dir); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
};

// The records as the bytes of a caller file.
std::string Join(const std::vector<UserRecord>& records);

// One record's 180 bytes.
std::string Bytes(const UserRecord& record);

// Writes bytes as the file path, replacing it; false when it could not.
bool WriteBytes(const std::string& path, const std::string& bytes);

// The lines of text, without their LF; a last line without one counts.
std::vector<std::string> SplitLines(const std::string& text);

// True when path exists as anything, a dangling link included.
bool Exists(const std::string& path);

// Waits, up to maxMillis, for another process to make path; true once it
// exists.
bool WaitForFile(const std::string& path, int maxMillis = 5000);

// Every file in dir with its bytes, to show that a refusal changed nothing.
std::map<std::string, std::string> FolderImage(const std::string& dir);

extern const char* const Strace;  // the tracer that makes faults real

// True when strace is there and may trace: a container can refuse ptrace,
// and the tests that need it then skip.
bool StraceWorks();

#endif
