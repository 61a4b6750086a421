// The handler sees only what was fixed before it was installed: a name in
// a buffer of its own and a flag, both written with the signals held off.
#include "system/signalcleanup.h"

#include <csignal>
#include <cstring>
#include <limits.h>
#include <unistd.h>

namespace {

const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

char Name[PATH_MAX];
volatile sig_atomic_t Armed = 0;
bool Installed = false;

void RemoveAndEnd(int signal) {
    if (Armed) unlink(Name);
    // SA_RESETHAND put the default action back: the signal raised again
    // ends the process once this handler returns.
    raise(signal);
}

sigset_t EndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : EndingSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

bool RemoveOnSignal(const char* name) {
    if (std::strlen(name) >= sizeof Name) return false;
    sigset_t set = EndingSet(), was;
    sigprocmask(SIG_BLOCK, &set, &was);
    std::strcpy(Name, name);
    Armed = 1;
    if (!Installed) {
        for (int signal : EndingSignals) {
            struct sigaction was;
            if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = RemoveAndEnd;
            action.sa_flags = SA_RESETHAND;
            action.sa_mask = EndingSet();
            sigaction(signal, &action, nullptr);
        }
        Installed = true;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return true;
}

void HoldEndingSignals() {
    sigset_t set = EndingSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void AllowEndingSignals() {
    sigset_t set = EndingSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void KeepOnSignal() { Armed = 0; }
