// Runs the editor inside a unit test: start-up on a caller file, the
// scripted keys, and the exit code at the end.
#ifndef SYSOP_TESTS_EDITOR_RUN_H
#define SYSOP_TESTS_EDITOR_RUN_H

#include <string>

#include "core/formstate.h"

// Starts the editor on userPath with helpPath as its help file and runs the
// command loop on the keys scripted so far, to quit or to the end of the
// keys, on form (one of the run's own when none is given), which the test
// may look at afterwards. Returns the exit code.
int RunEditor(const std::string& userPath, const std::string& helpPath = "",
              FormState* form = nullptr);

#endif
