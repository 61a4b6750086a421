// The walk driver: what the editor does while a walk of the record layer
// runs. It looks at the keyboard for Esc and shows paced progress, both on
// the progress tick only, and for mark old shows each record it marks.
#ifndef SYSOP_CORE_WALKDRIVER_H
#define SYSOP_CORE_WALKDRIVER_H

#include "core/formstate.h"
#include "userfile/walk.h"

struct WalkDriver {
    const char* Format;  // progress message, one %u for the record number
    bool Drawn;          // the last progress message was drawn
    WalkHooks Hooks;     // to hand to the walk
};

// Starts the driver of a walk whose progress reads format.
void StartWalkDriver(WalkDriver* driver, const char* format);

// Makes the walk's end the form's: the record it ended on, and its number.
void TakeWalkEnd(FormState* form, const WalkResult& result);

#endif
