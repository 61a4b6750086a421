// Running the built sysop-users for end-to-end tests: arguments, a folder,
// a locale and what standard input holds go in; the exit code and
// everything written to standard output and error come out.
#ifndef SYSOP_TESTS_USERS_RUN_H
#define SYSOP_TESTS_USERS_RUN_H

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/testfiles.h"
#include "tools/callerfile.h"

struct UsersRun {
    int Code = -1;    // exit code, or 128 + signal
    std::string Out;  // standard output
    std::string Err;  // standard error
    long PeakKilobytes = 0;  // the most memory it held resident
};

// Runs sysop-users with args in dir, LC_ALL set to locale, input as its
// standard input (not a terminal).
UsersRun RunUsers(const std::vector<std::string>& args, const std::string& dir,
                  const std::string& locale = "C.UTF-8", const std::string& input = "");

// The same under another program: wrapper (a path and its arguments, such
// as strace and its options) runs sysop-users with args.
UsersRun RunUsersUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                       const std::string& dir);

// A run started and not yet waited for, to do something to it (or beside
// it) meanwhile.
struct UsersStarted {
    int Pid = -1;    // the process started: sysop-users, or the wrapper
    std::string Io;  // the runner's folder of its input and output
};

UsersStarted StartUsers(const std::vector<std::string>& args, const std::string& dir,
                        const std::string& locale = "C.UTF-8");
UsersStarted StartUsersUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                             const std::string& dir);
// Waits for the run to end and gives what it did.
UsersRun FinishUsers(UsersStarted* started);

// The rows of the CSV file at path as Python's csv module reads them,
// written out by it as a JSON array of arrays of strings ("" on failure).
std::string CsvRowsByPython(const std::string& path);

// The stamp the board writes at noon, days ago.
std::string StampDaysAgo(int days);

// The login name the journal's entries of this test's runs are made under.
std::string JournalWho();

// `sysop-users history --format json` in the scratch folder, with more
// arguments after; a test failure when it does not exit 0.
nlohmann::json HistoryJson(const Scratch& scratch, const std::vector<std::string>& more = {});

#endif
