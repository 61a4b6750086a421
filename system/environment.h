// What sysop-users asks of its surroundings beyond the locale: whether a
// person sits at the terminal, and a line typed there.
#ifndef SYSOP_SYSTEM_ENVIRONMENT_H
#define SYSOP_SYSTEM_ENVIRONMENT_H

#include <string>

// True when standard input is a terminal.
bool InputIsTerminal();

// Reads one line from standard input, without its end; false at the end
// of input with nothing read.
bool ReadInputLine(std::string* line);

#endif
