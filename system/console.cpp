// The real console: standard input and output in raw mode, on the
// terminal's alternate screen. Signals note themselves in a flag and a
// self-pipe and the reading loop acts on them; only a stop and a continue
// change the terminal in the handler, since the stop must leave the
// terminal cooked and on the shell's screen before the process halts.
#include "system/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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

struct termios SavedModes;                  // modes found at start-up
struct termios RawModes;                    // the editor's own modes
volatile sig_atomic_t ModesSaved = 0;       // SavedModes holds something to restore
volatile sig_atomic_t StopRequested = 0;    // a signal that ends the editor came
volatile sig_atomic_t ResizeRequested = 0;  // the window changed
volatile sig_atomic_t ResumeRequested = 0;  // we were continued after a stop
volatile sig_atomic_t AlternateScreen = 0;  // standard output is a terminal we switched screens on
int WakePipe[2] = {-1, -1};                 // written by the handlers to end a wait
bool InputGone = false;                     // end of file or a dead line was seen

char OutBuffer[65536];
size_t OutFill = 0;

unsigned char InBuffer[256];
size_t InPos = 0, InFill = 0;

void Wake() {
    if (WakePipe[1] < 0) return;
    char c = 1;
    ssize_t ignored = write(WakePipe[1], &c, 1);  // a full pipe already wakes
    (void)ignored;
}

void DrainWakePipe() {
    char bytes[64];
    while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Switching screens: 1049 also saves and restores the shell's cursor.
const char EnterAlternate[] = "\033[?1049h";
const char LeaveAlternate[] = "\033[m\033[?1049l";

// For the handlers too: one write, which is safe in a signal handler.
void WriteSequence(const char* bytes, size_t count) {
    ssize_t ignored = write(STDOUT_FILENO, bytes, count);
    (void)ignored;
}

void RestoreModes() {
    if (ModesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
}

void LeaveScreen() {
    if (AlternateScreen) WriteSequence(LeaveAlternate, sizeof LeaveAlternate - 1);
}

void OnStop(int) {
    int saved = errno;
    StopRequested = 1;
    Wake();
    errno = saved;
}

void OnWindowChange(int) {
    int saved = errno;
    ResizeRequested = 1;
    Wake();
    errno = saved;
}

// Also after a stop the terminal gives no notice of (SIGSTOP): the modes
// and the screen are set again whatever the shell left.
void OnContinue(int) {
    int saved = errno;
    if (ModesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &RawModes);
    if (AlternateScreen) WriteSequence(EnterAlternate, sizeof EnterAlternate - 1);
    ResumeRequested = 1;
    Wake();
    errno = saved;
}

// The terminal goes back to the shell cooked, then we stop. SIGSTOP rather
// than SIGTSTP: the kernel drops a terminal stop sent to a process group
// without a job-control shell, which would leave us running cooked.
void OnTerminalStop(int) {
    int saved = errno;
    LeaveScreen();
    RestoreModes();
    kill(getpid(), SIGSTOP);
    errno = saved;  // OnContinue has run by now
}

// A crash still gives the terminal back, then takes its usual course.
void OnCrash(int sig) {
    LeaveScreen();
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

bool ConsoleSize(unsigned* rows, unsigned* columns) {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
    *rows = size.ws_row;
    *columns = size.ws_col;
    return true;
}

void ConsoleStart() {
    if (pipe(WakePipe) == 0) {
        for (int fd : WakePipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }
    // Writes to a hung-up line or a full disk must fail, not kill us.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // Every other signal that would end us ends the editor as quit does.
    const int stops[] = {SIGHUP,  SIGTERM, SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
                         SIGPWR,
#endif
#ifdef SIGSTKFLT
                         SIGSTKFLT,
#endif
    };
    for (int sig : stops) Catch(sig, OnStop, 0);  // no SA_RESTART: a wait must wake
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Catch(sig, OnStop, 0);
    const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int sig : crashes) Catch(sig, OnCrash, SA_RESETHAND);
    Catch(SIGWINCH, OnWindowChange, SA_RESTART);
    Catch(SIGCONT, OnContinue, SA_RESTART);
    Catch(SIGTSTP, OnTerminalStop, SA_RESTART);

    std::atexit(ConsoleRestore);
    if (isatty(STDOUT_FILENO)) {
        AlternateScreen = 1;
        WriteSequence(EnterAlternate, sizeof EnterAlternate - 1);
    }
    if (!isatty(STDIN_FILENO)) return;  // a script or a pipe: leave its modes alone
    if (tcgetattr(STDIN_FILENO, &SavedModes) != 0) return;
    RawModes = SavedModes;
    RawModes.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    RawModes.c_oflag &= ~tcflag_t(OPOST);
    RawModes.c_cflag |= CS8;
    RawModes.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
    RawModes.c_cc[VMIN] = 1;
    RawModes.c_cc[VTIME] = 0;
    ModesSaved = 1;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &RawModes);  // keeps keys typed ahead
}

void ConsoleRestore() {
    // Cleared first, so a continue that comes now leaves the terminal alone.
    if (AlternateScreen) {
        AlternateScreen = 0;
        WriteAll(LeaveAlternate, sizeof LeaveAlternate - 1);
    }
    if (!ModesSaved) return;
    ModesSaved = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
}

bool ConsoleSuspend() {
    if (!ModesSaved) return false;
    ConsoleFlush();
    // Our own handler gives the terminal back and stops; it returns once
    // we are continued.
    raise(SIGTSTP);
    return true;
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
        if (StopRequested || InputGone) return ConsoleClosed;
        if (ResumeRequested) {
            ResumeRequested = 0;
            return ConsoleResumed;
        }
        if (ResizeRequested) {
            ResizeRequested = 0;
            return ConsoleRedraw;
        }
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
        int n = poll(fds, WakePipe[0] >= 0 ? 2 : 1, waitMillis < 0 ? -1 : waitMillis);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            InputGone = true;
            continue;
        }
        if (n == 0) return ConsoleNoByte;
        if (fds[1].revents & POLLIN) DrainWakePipe();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            ssize_t got = read(STDIN_FILENO, InBuffer, sizeof InBuffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                InputGone = true;
                continue;
            }
            InPos = 1;
            InFill = size_t(got);
            return InBuffer[0];
        }
        // Only the wake pipe spoke: the loop top sees why.
    }
}
