// The terminal tests, a line of input and the terminal's width.
#include "system/environment.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool InputIsTerminal() { return isatty(0) == 1; }

bool ReadInputLine(std::string* line) {
    line->clear();
    for (;;) {
        char c;
        ssize_t n = read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line->empty();
        if (c == '\n') return true;
        *line += c;
    }
}

int OutputTerminalColumns() {
    if (isatty(1) != 1) return 0;
    struct winsize size;
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    // A terminal that reports no size (a serial line, some emulators).
    const char* columns = std::getenv("COLUMNS");
    if (!columns || !*columns) return 0;
    char* end;
    long n = std::strtol(columns, &end, 10);
    return *end || n <= 0 || n > 100000 ? 0 : int(n);
}
