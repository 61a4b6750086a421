// The terminal test and a line of input.
#include "system/environment.h"

#include <cerrno>
#include <unistd.h>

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
