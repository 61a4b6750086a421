// The privilege table with its names, spelled as the board spells them.
#include "userfile/privilege.h"

#include <strings.h>

#include "userfile/record.h"

namespace {

struct PrivilegeEntry {
    int16_t Level;
    const char* Name;
};

// Both lookups scan this table, so an entry added here works by value and by name.
const PrivilegeEntry Levels[] = {
    {Twit, "Twit"}, {Disgrace, "Disgrace"}, {Normal, "Normal"},
    {Priveleged, "Priveleged"}, {Extra, "Extra"}, {Sysop, "Sysop"},
};

}  // namespace

const char* PrivilegeName(int level) {
    for (const PrivilegeEntry& entry : Levels)
        if (entry.Level == level) return entry.Name;
    // FindRecordProblems reports ProblemPrivilegeOff on this null.
    return nullptr;
}

// Compares whole names: "sysop" finds Sysop, "sys" finds nothing. name must not be null, since
// strcasecmp reads it.
bool PrivilegeByName(const char* name, int16_t* level) {
    for (const PrivilegeEntry& entry : Levels)
        if (strcasecmp(entry.Name, name) == 0) {
            *level = entry.Level;
            return true;
        }
    return false;
}
