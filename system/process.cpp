// Process exit for the real program.
#include "system/process.h"

#include <cstdlib>

#include "system/console.h"

void ProcessExit(int code) {
    ConsoleFlush();
    ConsoleRestore();
    std::exit(code);
}
