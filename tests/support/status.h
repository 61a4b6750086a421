// Reading what the editor showed: the status-line messages in its output
// and comparisons of whole records.
#ifndef SYSOP_TESTS_STATUS_H
#define SYSOP_TESTS_STATUS_H

#include <string>
#include <vector>

#include "userfile/record.h"

// The status-line messages of the scripted console's output as a terminal
// showed them, one for each write that put a new message there or sent the
// whole screen again, after the baseline of the last clear. A message drawn
// over before the screen was sent never showed.
std::vector<std::string> StatusMessages();

// The last status-line message the terminal showed, or "" when none.
std::string LastStatus();

bool SameBytes(const UserRecord& a, const UserRecord& b);

#endif
