// Privilege levels by name: the words of the editor's privilege prompt,
// for the programs that read and write levels as text.
#ifndef SYSOP_USERFILE_PRIVILEGE_H
#define SYSOP_USERFILE_PRIVILEGE_H

#include <cstdint>

// The name of a level on the table ("Twit" ... "Sysop"), or nullptr for a
// value the table does not hold.
const char* PrivilegeName(int level);

// The level named name, ASCII case ignored. False when no level has that
// name; *level is then untouched.
bool PrivilegeByName(const char* name, int16_t* level);

#endif
