// The switch character that starts a command-line switch and ends a copied
// word. POSIX has no system setting for it: "/" unless SWITCHAR says else.
#ifndef SYSOP_SYSTEM_SWITCHCHAR_H
#define SYSOP_SYSTEM_SWITCHCHAR_H

// The first character of $SWITCHAR when it is set and non-empty, else '/'.
// Read anew at every call.
char GetSwitchChar();

#endif
