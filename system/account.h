// Who runs the program and what its environment says: the login name a
// change is recorded under, and the value of a variable.
#ifndef SYSOP_SYSTEM_ACCOUNT_H
#define SYSOP_SYSTEM_ACCOUNT_H

#include <string>

// The sysop's login name: the name of the real user id, or, for a program
// that runs as root through sudo, the account that ran sudo (SUDO_USER).
// A user id with no name gives its number, "uid 1001".
std::string LoginName();

// The value of the environment variable name; false when it is not set.
bool EnvironmentValue(const char* name, std::string* value);

#endif
