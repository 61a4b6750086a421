// The pseudo-terminal runner. The master side is non-blocking and every loop
// here polls with a deadline, so a program that stops reading, floods output
// or never exits costs a test at most its stated bound.
#include "tests/harness/pty_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long to wait for a program just killed with SIGKILL to be reaped.
constexpr int kReapMillis = 2000;
// The most a wait that found its text reads on for the rest of the frame.
constexpr int kRestOfFrameMillis = 500;

int MillisSince(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void SetEnvEntry(std::vector<std::string>* env, const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    std::string prefix = name + "=";
    env->erase(std::remove_if(env->begin(), env->end(),
                              [&](const std::string& have) {
                                  return have.compare(0, prefix.size(), prefix) == 0;
                              }),
               env->end());
    if (entry.find('=') != std::string::npos) env->push_back(entry);
}

void SleepMillis(int millis) { poll(nullptr, 0, millis); }

// Reads what the program has written so far into the screen and the log, up
// to a limit so that a program writing without pause cannot keep us here.
// Returns the number of bytes read.
size_t ReadAvailable(PtySession* session) {
    constexpr size_t kMostPerCall = 64 * 1024;
    size_t total = 0;
    char buffer[4096];
    while (session->masterFd >= 0 && !session->slaveClosed && total < kMostPerCall) {
        ssize_t got = read(session->masterFd, buffer, sizeof buffer);
        if (got > 0) {
            session->output.append(buffer, static_cast<size_t>(got));
            FeedScreen(session->screen, buffer, static_cast<size_t>(got));
            total += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        // EIO (or end of file) means no process holds the far end any more.
        session->slaveClosed = true;
    }
    // Answer terminal queries as a real terminal would.
    std::string replies = ScreenTakeReplies(session->screen);
    if (!replies.empty() && session->masterFd >= 0 && !session->slaveClosed) {
        ssize_t ignored = write(session->masterFd, replies.data(), replies.size());
        (void)ignored;
    }
    return total;
}

// Waits for readable output for at most millis, then reads it.
size_t PollAndRead(PtySession* session, int millis) {
    if (session->masterFd < 0 || session->slaveClosed) {
        // Nothing to poll: the far end's hang-up would make poll return at once.
        SleepMillis(millis);
        return 0;
    }
    struct pollfd pfd = {session->masterFd, POLLIN, 0};
    if (poll(&pfd, 1, millis) <= 0) return 0;
    return ReadAvailable(session);
}

bool TryReap(PtySession* session) {
    if (session->reaped) return true;
    if (session->pid <= 0) return false;
    int status = 0;
    pid_t got = waitpid(session->pid, &status, WNOHANG);
    if (got == session->pid) {
        session->reaped = true;
        session->waitStatus = status;
    } else if (got < 0 && errno == ECHILD) {
        session->reaped = true;  // someone else reaped it; nothing more to learn
    }
    return session->reaped;
}

void KillAndReap(PtySession* session) {
    if (session->pid <= 0 || session->reaped) return;
    kill(-session->pid, SIGKILL);  // its process group, for anything it started
    kill(session->pid, SIGKILL);
    Clock::time_point start = Clock::now();
    while (!TryReap(session) && MillisSince(start) < kReapMillis) SleepMillis(5);
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kPtyTimedOut;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
// A slaveFd of -1 opens the terminal anew.
[[noreturn]] void BecomeProgram(const char* slaveName, int slaveFd, const char* workDir,
                                char* const* argv, char* const* envp, int errorFd) {
    int err = 0;
    if (setsid() < 0) err = errno;
    int slave = err ? -1 : slaveFd >= 0 ? slaveFd : open(slaveName, O_RDWR);
    if (!err && slave < 0) err = errno;
    if (!err && ioctl(slave, TIOCSCTTY, 0) < 0) err = errno;
    if (!err && (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0)) err = errno;
    if (slave > 2) close(slave);
    if (!err && chdir(workDir) < 0) err = errno;
    if (!err) {
        // Start the program with default signal handling, whatever the test
        // process had ignored or blocked.
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaultAction, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, envp);
        err = errno;
    }
    ssize_t ignored = write(errorFd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

}  // namespace

PtySession::~PtySession() {
    PtyStop(this);
    FreeScreen(screen);
    screen = nullptr;
}

bool PtyStart(PtySession* session, const std::string& exePath, const std::vector<std::string>& args,
              const std::string& workDir, const std::vector<std::string>& extraEnv) {
    if (session->pid != -1 || session->masterFd != -1) return false;

    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        env.push_back(*entry);
    }
    SetEnvEntry(&env, "TERM=xterm");
    for (const std::string& entry : extraEnv) SetEnvEntry(&env, entry);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    std::vector<std::string> argStrings;
    argStrings.push_back(exePath);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    char slaveName[128];
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(session->windowRows >= 0 ? session->windowRows : kScreenRows);
    size.ws_col =
        static_cast<unsigned short>(session->windowColumns >= 0 ? session->windowColumns : kScreenCols);
    int errorPipe[2] = {-1, -1};
    if (fcntl(master, F_SETFD, FD_CLOEXEC) < 0 || grantpt(master) < 0 || unlockpt(master) < 0 ||
        ptsname_r(master, slaveName, sizeof slaveName) != 0 ||
        ioctl(master, TIOCSWINSZ, &size) < 0 || pipe2(errorPipe, O_CLOEXEC) < 0) {
        close(master);
        return false;
    }

    int kept = session->keepTerminal ? open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    // Read before the program can change them.
    session->terminalFlagsAtStart = kept >= 0 ? fcntl(kept, F_GETFL) : -1;
    pid_t pid = session->keepTerminal && kept < 0 ? -1 : fork();
    if (pid < 0) {
        if (kept >= 0) close(kept);
        close(master);
        close(errorPipe[0]);
        close(errorPipe[1]);
        return false;
    }
    if (pid == 0) {
        close(master);
        close(errorPipe[0]);
        BecomeProgram(slaveName, kept, workDir.c_str(), argv.data(), envp.data(), errorPipe[1]);
    }
    session->terminalFd = kept;

    close(errorPipe[1]);
    session->pid = pid;
    session->masterFd = master;
    if (session->screen == nullptr) session->screen = NewScreen();

    // The pipe closes without data once exec succeeds; a failure sends errno.
    struct pollfd pfd = {errorPipe[0], POLLIN, 0};
    int childError = 0;
    bool started =
        poll(&pfd, 1, 5000) > 0 && read(errorPipe[0], &childError, sizeof childError) == 0;
    close(errorPipe[0]);
    if (!started) {
        PtyStop(session);
        return false;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtyType(PtySession* session, const std::string& keys, int maxMillis) {
    if (session->masterFd < 0) return false;
    Clock::time_point start = Clock::now();
    size_t sent = 0;
    while (sent < keys.size()) {
        int left = maxMillis - MillisSince(start);
        if (left <= 0 || session->slaveClosed) return false;
        struct pollfd pfd = {session->masterFd, POLLIN | POLLOUT, 0};
        if (poll(&pfd, 1, left) <= 0) continue;
        if (pfd.revents & POLLIN) ReadAvailable(session);
        if (pfd.revents & (POLLOUT | POLLHUP | POLLERR)) {
            ssize_t put = write(session->masterFd, keys.data() + sent, keys.size() - sent);
            if (put > 0) {
                sent += static_cast<size_t>(put);
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
        }
    }
    return true;
}

bool PtySettle(PtySession* session, int quietMillis, int maxMillis) {
    Clock::time_point start = Clock::now();
    Clock::time_point lastData = start;
    while (true) {
        if (session->masterFd < 0 || session->slaveClosed) return true;
        int quietLeft = quietMillis - MillisSince(lastData);
        if (quietLeft <= 0) return true;
        int maxLeft = maxMillis - MillisSince(start);
        if (maxLeft <= 0) return false;
        if (PollAndRead(session, std::min(quietLeft, maxLeft)) > 0) lastData = Clock::now();
    }
}

namespace {

// Reads until found() holds, the program has ended or maxMillis ran out;
// whatever found() says at the end.
template <typename Found>
bool WaitUntil(PtySession* session, int maxMillis, Found found) {
    Clock::time_point start = Clock::now();
    while (!found()) {
        int left = maxMillis - MillisSince(start);
        if (left <= 0 || session->masterFd < 0 || session->slaveClosed) return found();
        PollAndRead(session, std::min(left, 50));
    }
    // The frame that carried the text may have come in more than one read;
    // a program that writes without a pause still lets the wait end.
    Clock::time_point foundAt = Clock::now();
    while (session->masterFd >= 0 && !session->slaveClosed &&
           MillisSince(foundAt) < kRestOfFrameMillis && PollAndRead(session, 10) > 0) {
    }
    return true;
}

bool ScreenHas(const PtySession* session, const std::string& text, int row) {
    if (row >= 0) return ScreenRow(session->screen, row).find(text) != std::string::npos;
    for (int r = 0; r < kScreenRows; ++r)
        if (ScreenRow(session->screen, r).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

bool PtyWaitForText(PtySession* session, const std::string& text, int row, int maxMillis) {
    return WaitUntil(session, maxMillis, [&] { return ScreenHas(session, text, row); });
}

bool PtyWaitUntil(PtySession* session, const std::function<bool()>& shown, int maxMillis) {
    return WaitUntil(session, maxMillis, shown);
}

bool PtyWaitForOutput(PtySession* session, const std::string& text, size_t from, int maxMillis) {
    return WaitUntil(session, maxMillis, [&] {
        return session->output.size() > from && session->output.find(text, from) != std::string::npos;
    });
}

int PtyWaitExit(PtySession* session, int maxMillis) {
    if (session->pid <= 0) return kPtyTimedOut;
    Clock::time_point start = Clock::now();
    while (!TryReap(session)) {
        int left = maxMillis - MillisSince(start);
        if (left <= 0) {
            KillAndReap(session);
            return kPtyTimedOut;
        }
        // Keep reading so a program blocked on a full terminal can finish.
        PollAndRead(session, std::min(left, 20));
    }
    // Output written just before the end may still be on its way through the
    // terminal; collect it.
    PtySettle(session, 100, 1000);
    return DecodeStatus(session->waitStatus);
}

bool PtyKill(PtySession* session, int signalNumber) {
    if (session->pid <= 0 || TryReap(session)) return false;
    return kill(session->pid, signalNumber) == 0;
}

void PtyHangUp(PtySession* session) {
    if (session->masterFd < 0) return;
    close(session->masterFd);
    session->masterFd = -1;
}

void PtyStop(PtySession* session) {
    KillAndReap(session);
    PtyHangUp(session);
    if (session->terminalFd >= 0) close(session->terminalFd);
    session->terminalFd = -1;
}
