// Running the board's stand-in (tests/board/board_writer) beside the
// program under test: started and left to run, waited for, or both.
// Header-only, since its path comes from the test target's definitions.
#ifndef SYSOP_TESTS_BOARDWRITER_H
#define SYSOP_TESTS_BOARDWRITER_H

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Starts the stand-in on file with steps; its pid, or -1.
inline pid_t StartBoard(const std::string& file, const std::vector<std::string>& steps) {
    std::vector<std::string> args = {BOARD_WRITER_BINARY, file};
    args.insert(args.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, BOARD_WRITER_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Waits for the stand-in to finish; its exit code, or -1.
inline int FinishBoard(pid_t pid) {
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the stand-in's steps to their end; its exit code.
inline int RunBoard(const std::string& file, const std::vector<std::string>& steps) {
    return FinishBoard(StartBoard(file, steps));
}

#endif
