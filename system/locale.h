// The character set the locale gives the terminal. Tests link a scripted
// answer instead.
#ifndef SYSOP_SYSTEM_LOCALE_H
#define SYSOP_SYSTEM_LOCALE_H

// True when the locale named by the environment (LC_ALL, LC_CTYPE, LANG)
// uses UTF-8. Takes that locale's character classes for the process; any
// other category stays "C".
bool LocaleIsUtf8();

#endif
