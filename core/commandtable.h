// The editor's commands as one table: the keys that run each, where the
// command box's summary names it, what runs, and the help topic that tells
// of it. The dispatcher, the summary and the check of the help file all
// read it, so a new command is one row.
#ifndef SYSOP_CORE_COMMANDTABLE_H
#define SYSOP_CORE_COMMANDTABLE_H

#include <cstddef>

#include "core/formstate.h"
#include "screen/form.h"

typedef void (*CommandHandler)(FormState* form);

struct EditorCommand {
    int Keys[7];         // the key codes that run it, letters in lower case; a 0 ends them
    PanelLabel Panel;    // its name in the summary; Row 0 for none
    CommandHandler Run;
    char HelpTopic;      // the key of the help file's topic that tells of it
};

extern const EditorCommand EditorCommands[];
extern const size_t EditorCommandCount;

// The command a key code of GetKey's runs, a letter in either case;
// nullptr for a key that runs none.
const EditorCommand* CommandForKey(int key);

#endif
