// The real console: standard input and output in raw mode. Signals only note
// themselves in a flag and a self-pipe; the reading loop acts on them.
#include "system/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

void Catch(int sig, void (*handler)(int), int flags) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

struct termios SavedModes;                 // modes found at start-up
volatile sig_atomic_t ModesSaved = 0;      // SavedModes holds something to restore
volatile sig_atomic_t StopRequested = 0;   // a hang-up or terminate signal came
int WakePipe[2] = {-1, -1};                // written by the stop handler to end a wait
bool InputEnded = false;                   // end of file or a dead line was seen

// With input signalled by SIGIO, a poll while nothing has arrived costs no
// system call: a walk polls once per record, tens of thousands of times.
volatile sig_atomic_t AsyncInput = 0;      // standard input raises SIGIO
volatile sig_atomic_t InputMayWait = 1;    // input may have arrived since the last look
int SavedInputFlags = 0;                   // file status flags found at start-up

char OutBuffer[65536];
size_t OutFill = 0;

unsigned char InBuffer[256];
size_t InPos = 0, InFill = 0;

void RestoreModes() {
    if (ModesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
    // The input's flags are shared with the shell that started us.
    if (AsyncInput) fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags);
    AsyncInput = 0;
}

void OnInput(int) { InputMayWait = 1; }

// Asks for SIGIO on input from a terminal, pipe or socket; a regular file
// or a device that never signals is polled every time instead.
void StartAsyncInput() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0) return;
    if (!isatty(STDIN_FILENO) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return;
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0) return;
    SavedInputFlags = flags;
    Catch(SIGIO, OnInput, SA_RESTART);
    if (fcntl(STDIN_FILENO, F_SETOWN, getpid()) != 0) return;
    if (fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0) return;
    AsyncInput = 1;
}

void OnStop(int) {
    int saved = errno;
    StopRequested = 1;
    if (WakePipe[1] >= 0) {
        char c = 1;
        ssize_t ignored = write(WakePipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

// A crash still gives the terminal back, then takes its usual course.
void OnCrash(int sig) {
    RestoreModes();
    signal(sig, SIG_DFL);
    raise(sig);
}

void WriteAll(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a dead terminal takes nothing more
        bytes += n;
        count -= size_t(n);
    }
}

}  // namespace

void ConsoleStart() {
    if (pipe(WakePipe) == 0) {
        fcntl(WakePipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(WakePipe[1], F_SETFD, FD_CLOEXEC);
        fcntl(WakePipe[1], F_SETFL, O_NONBLOCK);
    }
    // Writes to a hung-up line or a full disk must fail, not kill us.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    const int stops[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
    for (int sig : stops) Catch(sig, OnStop, 0);  // no SA_RESTART: a wait must wake
    const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int sig : crashes) Catch(sig, OnCrash, SA_RESETHAND);

    std::atexit(ConsoleRestore);
    StartAsyncInput();
    if (!isatty(STDIN_FILENO)) return;  // a script or a pipe: leave its modes alone
    if (tcgetattr(STDIN_FILENO, &SavedModes) != 0) return;
    ModesSaved = 1;
    struct termios raw = SavedModes;
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);  // keeps keys typed ahead
}

void ConsoleRestore() {
    RestoreModes();
    ModesSaved = 0;
}

void ConsoleWrite(const char* bytes, size_t count) {
    while (count > 0) {
        if (OutFill == sizeof OutBuffer) ConsoleFlush();
        size_t room = sizeof OutBuffer - OutFill;
        size_t n = count < room ? count : room;
        std::memcpy(OutBuffer + OutFill, bytes, n);
        OutFill += n;
        bytes += n;
        count -= n;
    }
}

void ConsoleFlush() {
    if (OutFill > 0) WriteAll(OutBuffer, OutFill);
    OutFill = 0;
}

int ConsoleRead(int waitMillis) {
    if (InPos < InFill) return InBuffer[InPos++];
    for (;;) {
        if (StopRequested || InputEnded) return ConsoleClosed;
        if (waitMillis == 0 && AsyncInput && !InputMayWait) return ConsoleNoByte;
        // Cleared before looking, so input that comes after the look
        // raises it again.
        InputMayWait = 0;
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
        int n = poll(fds, WakePipe[0] >= 0 ? 2 : 1, waitMillis < 0 ? -1 : waitMillis);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            InputEnded = true;
            continue;
        }
        if (n == 0) return ConsoleNoByte;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            ssize_t got = read(STDIN_FILENO, InBuffer, sizeof InBuffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                InputEnded = true;
                continue;
            }
            InPos = 1;
            InFill = size_t(got);
            InputMayWait = 1;  // the read may have left more behind
            return InBuffer[0];
        }
        // Only the wake pipe spoke: the loop top sees StopRequested.
    }
}
