// Reading what the editor showed: the status-line messages in its output
// and comparisons of whole records.
#ifndef SYSOP_TESTS_STATUS_H
#define SYSOP_TESTS_STATUS_H

#include <string>
#include <vector>

#include "userfile/record.h"

// Every status-line message in output, in the order they were drawn.
std::vector<std::string> StatusMessages(const std::string& output);

// The last status-line message the editor wrote, or "" when none.
std::string LastStatus();

bool SameBytes(const UserRecord& a, const UserRecord& b);

#endif
