// The locale, the terminal test and a line of input.
#include "system/environment.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

bool LocaleIsUtf8() {
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const char* set = nl_langinfo(CODESET);
    return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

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
