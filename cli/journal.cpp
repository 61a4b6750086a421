// The companion's side of the journal: every command that writes the user
// file runs its writes as one run of the journal, and a change that could
// not be journaled is said on standard error; the write itself goes on.
#include <cstdio>

#include "cli/output.h"
#include "cli/users.h"
#include "journal/journal.h"

void BeginJournal(Journal* journal, const std::string& path, const char* action) {
    JournalAttach(journal, path, "sysop-users");
    JournalBeginRun(journal, action);
}

void WarnNotJournaled(const Journal& journal, const std::string& path) {
    OutFlush();
    std::fprintf(stderr, "sysop-users: %s: changes not journaled: %s %s\n", path.c_str(), JournalName(journal).c_str(),
                 journal.Problem.c_str());
}

void EndJournal(Journal* journal, const std::string& path) {
    if (!JournalEndRun(journal)) WarnNotJournaled(*journal, path);
    JournalDetach(journal);
}
