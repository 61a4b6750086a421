// The runner: output goes to files in a folder of the runner's own, read
// back once the program has ended, so neither pipe can fill and stall it.
#include "tests/e2e/users/users_run.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/harness/scratch_dir.h"

namespace {

// Runs the sysop-users binary, alone or beneath a wrapper program, with its standard streams tied
// to files in a fresh scratch folder. Start makes the folder, forks and returns at once.
// FinishUsers waits for the child, reads the files back and removes the folder, so a started run
// has to be handed to it to be cleaned up. RunUsers and RunUsersUnder do both in one call. The
// functions at the end work out values for tests to compare with.
UsersStarted Start(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                   const std::string& dir, const std::string& locale, const std::string& input) {
    UsersStarted started;
    started.Io = MakeScratchDir();
    if (started.Io.empty()) return started;
    const std::string io = started.Io;
    WriteBytes(io + "/in", input);
    pid_t pid = fork();
    if (pid == 0) {
        // This runs in the child, so the test's own working folder stays put. 127 is the code
        // shells give for a command that could not be run, and _exit skips the exit handlers and
        // stdio buffers copied from the test by fork.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open((io + "/in").c_str(), O_RDONLY);
        int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("LC_ALL", locale.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& w : wrapper) argv.push_back((char*)w.c_str());
        argv.push_back((char*)SYSOP_USERS_BINARY);
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        // The first entry is the wrapper if there is one, else the binary. execv does not search
        // PATH, so it must be a path.
        execv(argv[0], argv.data());
        _exit(127);
    }
    started.Pid = pid;
    return started;
}

}  // namespace

UsersStarted StartUsers(const std::vector<std::string>& args, const std::string& dir, const std::string& locale) {
    return Start({}, args, dir, locale, "");
}

UsersStarted StartUsersUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                             const std::string& dir) {
    return Start(wrapper, args, dir, "C.UTF-8", "");
}

UsersRun FinishUsers(UsersStarted* started) {
    UsersRun run;
    // Without a folder nothing was started, or the run was already finished: Code stays -1.
    if (started->Io.empty()) return run;
    int status = 0;
    struct rusage usage = {};
    // wait4 gives the memory use of this child alone, which plain waitpid does not report.
    if (started->Pid > 0 && wait4(started->Pid, &status, 0, &usage) == started->Pid) {
        // A run killed by SIGKILL (9) gives 137.
        run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.PeakKilobytes = usage.ru_maxrss;
    }
    started->Pid = -1;
    run.Out = ReadFileBytes(started->Io + "/out");
    run.Err = ReadFileBytes(started->Io + "/err");
    RemoveTree(started->Io);
    started->Io.clear();
    return run;
}

UsersRun RunUsers(const std::vector<std::string>& args, const std::string& dir, const std::string& locale,
                  const std::string& input) {
    UsersStarted started = Start({}, args, dir, locale, input);
    return FinishUsers(&started);
}

UsersRun RunUsersUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                       const std::string& dir) {
    UsersStarted started = Start(wrapper, args, dir, "C.UTF-8", "");
    return FinishUsers(&started);
}

std::string StampDaysAgo(int days) {
    time_t when = time(nullptr) - time_t(days) * 86400;
    struct tm t;
    localtime_r(&when, &t);
    // Month names are spelled out here because strftime would take them from the locale.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d %s %02d  12:00:00", t.tm_mday, months[t.tm_mon], t.tm_year % 100);
    return stamp;
}

std::string JournalWho() {
    const char* sudo = std::getenv("SUDO_USER");
    // Under sudo the user id is 0, so the login name comes from SUDO_USER. For other users the
    // variable is ignored.
    if (getuid() == 0 && sudo && *sudo) return sudo;
    struct passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

nlohmann::json HistoryJson(const Scratch& scratch, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"history", "--format", "json"};
    args.insert(args.end(), more.begin(), more.end());
    UsersRun run = RunUsers(args, scratch.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    // With exceptions off, text that is not JSON gives a discarded value instead of a throw.
    return nlohmann::json::parse(run.Out, nullptr, false);
}

std::string CsvRowsByPython(const std::string& path) {
    std::string command = "python3 -c 'import csv, json, sys; "
                          "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))))' " +
                          path;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string text;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, p)) > 0) text.append(block, n);
    // Output of a Python that failed half-way is dropped.
    return pclose(p) == 0 ? text : "";
}
