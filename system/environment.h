// What sysop-users asks of its surroundings: the character set of the
// locale and whether a person sits at the terminal.
#ifndef SYSOP_SYSTEM_ENVIRONMENT_H
#define SYSOP_SYSTEM_ENVIRONMENT_H

#include <string>

// Takes the character type from the environment (LC_ALL, LC_CTYPE, LANG)
// and says whether its character set is UTF-8.
bool LocaleIsUtf8();

// True when standard input is a terminal.
bool InputIsTerminal();

// Reads one line from standard input, without its end; false at the end
// of input with nothing read.
bool ReadInputLine(std::string* line);

#endif
