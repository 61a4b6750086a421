// Every way the built sysop can end gives the terminal back its modes; a
// hang-up or any signal that would end it, in the middle of an edit, keeps
// the change; the signal keys typed are plain keys; and input from a pipe or
// /dev/null runs the editor to a clean end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tools/callerfile.h"

namespace {

std::vector<UserRecord> TwoCallers() {
    return {MakeCaller("Ann Old", "Reno, NV", "01 Jun 98  12:00:00"),
            MakeCaller("Ben Other", "Troy, NY", "02 Jul 99  13:00:00")};
}

std::string Name(const UserRecord& r) {
    return std::string(r.Name, strnlen(r.Name, sizeof r.Name));
}
std::string City(const UserRecord& r) {
    return std::string(r.City, strnlen(r.City, sizeof r.City));
}

// A crash test must not leave a core file behind in the scratch directory.
void NoCoreFiles() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

struct WayOut {
    const char* name;
    const char* keys;  // typed to end the run, or nullptr
    int signal;        // sent with kill to end the run, or 0
    int expected;      // PtyWaitExit's answer
};

TEST(Signals, EveryWayOutRestoresTheTerminal) {
    NoCoreFiles();
    const WayOut cases[] = {
        {"quit key", "q", 0, 0},
        {"terminate signal", nullptr, SIGTERM, 0},
        {"hang-up signal", nullptr, SIGHUP, 0},
        {"interrupt signal", nullptr, SIGINT, 0},
        {"quit signal", nullptr, SIGQUIT, 0},
        {"segmentation fault", nullptr, SIGSEGV, 128 + SIGSEGV},
        {"abort", nullptr, SIGABRT, 128 + SIGABRT},
    };
    for (const WayOut& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        ASSERT_NE(ScreenRow(s.screen, 0).find("Command: "), std::string::npos)
            << ScreenText(s.screen);
        ExpectRawModes(s);
        if (c.keys) {
            ASSERT_TRUE(PtyType(&s, c.keys));
        }
        if (c.signal) {
            ASSERT_TRUE(PtyKill(&s, c.signal));
        }
        EXPECT_EQ(PtyWaitExit(&s, 3000), c.expected);
        if (c.expected > 128) {
            ASSERT_TRUE(WIFSIGNALED(s.waitStatus));
            EXPECT_EQ(WTERMSIG(s.waitStatus), c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(s.waitStatus));
        }
        ExpectCookedModes(s);
        // Nobody changed anything, so nothing may have been written.
        std::vector<UserRecord> callers = TwoCallers();
        EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")),
                  std::string((const char*)callers.data(), 2 * RecordSize));
    }
}

TEST(Signals, CantFindRestoresTheTerminal) {
    Scratch scratch;
    PtySession s;
    ASSERT_TRUE(PtyStart(&s, SYSOP_BINARY, {"gone.bbs"}, scratch.dir));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 1);
    EXPECT_NE(ScreenText(s.screen).find("Cant find gone.bbs"), std::string::npos);
    ExpectCookedModes(s);
}

struct Interruption {
    const char* name;
    bool hangUp;  // close the line from this side
    int signal;   // otherwise send this
};

TEST(Signals, StopInTheMiddleOfAnEditKeepsTheChange) {
    const Interruption cases[] = {
        {"line hung up", true, 0},
        {"hang-up signal", false, SIGHUP},
        {"terminate signal", false, SIGTERM},
        {"interrupt signal", false, SIGINT},
        {"quit signal", false, SIGQUIT},
        // Every other signal whose default would end the editor.
        {"user signal 1", false, SIGUSR1},
        {"user signal 2", false, SIGUSR2},
        {"alarm", false, SIGALRM},
        {"CPU time limit", false, SIGXCPU},
        {"virtual timer", false, SIGVTALRM},
        {"profiling timer", false, SIGPROF},
        {"power failure", false, SIGPWR},
        {"bad system call", false, SIGSYS},
        {"trap", false, SIGTRAP},
        {"stack fault", false, SIGSTKFLT},
        {"input possible", false, SIGIO},
        {"first real-time signal", false, SIGRTMIN},
        {"last real-time signal", false, SIGRTMAX},
    };
    for (const Interruption& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        // The name is changed; the city is half typed when the line goes.
        Keys(&s, "n\x18" "bob jones\r");
        Keys(&s, "c\x18" "Sprin");
        ASSERT_EQ(ScreenRow(s.screen, 0).substr(0, 16), "City, ST: Sprin ") << ScreenText(s.screen);
        if (c.hangUp) {
            PtyHangUp(&s);
        } else {
            ASSERT_TRUE(PtyKill(&s, c.signal));
        }
        EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
        if (!c.hangUp) ExpectCookedModes(s);

        std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("user.bbs"));
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(Name(saved[0]), "Bob Jones");
        // An answer never finished is not an answer.
        EXPECT_EQ(City(saved[0]), "Reno, NV");
        EXPECT_NE(std::string(saved[0].FirstCalled, 19), "01 Jun 98  12:00:00")
            << "the save stamps";
        EXPECT_EQ(std::string((const char*)&saved[1], RecordSize),
                  std::string((const char*)&TwoCallers()[1], RecordSize));
    }
}

TEST(Signals, SignalKeysTypedAreOnlyKeys) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // At the command prompt they are keys no command answers to. (Ctrl-Z
    // stops the editor as a stop signal would: see the screen key tests.)
    for (const char* key : {"\x03", "\x1c"}) {
        SCOPED_TRACE(int(key[0]));
        Keys(&s, key);
        EXPECT_EQ(ScreenRow(s.screen, 0).substr(0, 10), "Command:  ") << ScreenText(s.screen);
        ExpectRawModes(s);
    }
    // In the line editor Ctrl-C wipes the line and the others are refused,
    // so only what follows them is the answer.
    Keys(&s, "nabc\x03");
    Keys(&s, "bob\x1c jones\r");
    EXPECT_EQ(ScreenRow(s.screen, 13).substr(14, 10), "Bob Jones ") << ScreenText(s.screen);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_TRUE(WIFEXITED(s.waitStatus));
    std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(Name(saved[0]), "Bob Jones");
}

// sysop run with its standard input from a pipe fed `input` (then closed)
// or from /dev/null, standard output and error to a pipe. Every wait is
// bounded; a run that does not end is killed.
struct PipedRun {
    bool started = false;
    bool finished = false;  // ended by itself within the bound
    int status = 0;         // raw waitpid status
    std::string output;
};

PipedRun RunPiped(const std::string& dir, bool fromDevNull, const std::string& input) {
    PipedRun run;
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (!fromDevNull && pipe2(in, O_CLOEXEC) != 0) return run;
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        int source = fromDevNull ? open("/dev/null", O_RDONLY) : in[0];
        // A new session: no controlling terminal for the editor to find.
        setsid();
        if (source < 0 || dup2(source, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(127);
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl(SYSOP_BINARY, SYSOP_BINARY, (char*)nullptr);
        _exit(127);
    }
    run.started = true;
    close(out[1]);
    if (!fromDevNull) {
        close(in[0]);
        size_t sent = 0;
        while (sent < input.size()) {
            ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(in[1]);
    }
    auto start = std::chrono::steady_clock::now();
    auto left = [&] {
        return 5000 - int(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
    };
    char buffer[4096];
    for (bool open = true; open && left() > 0;) {
        struct pollfd pfd = {out[0], POLLIN, 0};
        if (poll(&pfd, 1, left()) <= 0) continue;
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            run.output.append(buffer, size_t(n));
        else if (!(n < 0 && errno == EINTR))
            open = false;
    }
    close(out[0]);
    while (left() > 0) {
        if (waitpid(pid, &run.status, WNOHANG) == pid) {
            run.finished = true;
            return run;
        }
        poll(nullptr, 0, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    return run;
}

TEST(Signals, EndOfPipedInputEndsAsQuitDoes) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
    // A Ctrl-Z from a pipe is a key like any other, which an answer
    // refuses: nothing would continue an editor that stopped on it.
    PipedRun run = RunPiped(scratch.dir, false, "n\x18" "Bob\x1a Jones\r");
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "still running after the input ended";
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find(" USER RECORD "), std::string::npos);
    EXPECT_NE(run.output.find("Name: "), std::string::npos);
    std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(Name(saved[0]), "Bob Jones");
    EXPECT_EQ(Name(saved[1]), "Ben Other");
}

TEST(Signals, InputFromDevNullDrawsAndEnds) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
    std::string original = ReadFileBytes(scratch.Path("user.bbs"));
    PipedRun run = RunPiped(scratch.dir, true, "");
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "still running with no input";
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // The form, record 1 and the prompt were drawn before the end.
    TermScreen* screen = NewScreen();
    FeedScreen(screen, run.output);
    EXPECT_EQ(ScreenRow(screen, 8).substr(30, 10), " COMMANDS ") << ScreenText(screen);
    EXPECT_EQ(ScreenRow(screen, 13).substr(14, 8), "Ann Old ") << ScreenText(screen);
    EXPECT_NE(run.output.find("Command: "), std::string::npos);
    FreeScreen(screen);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
}

}  // namespace
