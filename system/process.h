// Ending the process: the terminal always comes back first.
#ifndef SYSOP_SYSTEM_PROCESS_H
#define SYSOP_SYSTEM_PROCESS_H

// Flushes console output, restores the terminal and ends with code.
[[noreturn]] void ProcessExit(int code);

#endif
