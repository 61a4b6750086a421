// What sysop-users asks of its surroundings beyond the locale: whether a
// person sits at the terminal, a line typed there, and how wide the
// terminal is that its output goes to.
#ifndef SYSOP_SYSTEM_ENVIRONMENT_H
#define SYSOP_SYSTEM_ENVIRONMENT_H

#include <string>

// True when standard input is a terminal.
bool InputIsTerminal();

// Reads one line from standard input, without its end; false at the end
// of input with nothing read.
bool ReadInputLine(std::string* line);

// The columns of the terminal that standard output is: the width the
// terminal reports, else COLUMNS when that is a positive number; 0 when
// standard output is no terminal, or neither tells.
int OutputTerminalColumns();

#endif
