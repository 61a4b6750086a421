// Switch character from the environment.
#include "system/switchchar.h"

#include <cstdlib>

char GetSwitchChar() {
    const char* value = std::getenv("SWITCHAR");
    return value && value[0] ? value[0] : '/';
}
