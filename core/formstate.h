// The form's state: the open user file, the record on the form and that
// record as the file held it. The editor owns one and hands it to every
// command; the record layer below keeps no such state. A record counts as
// changed exactly when its bytes differ from the record as read, so a
// change taken back by hand (D then U, an answer that gives the value the
// field holds) is no change and nothing is written for it.
#ifndef SYSOP_CORE_FORMSTATE_H
#define SYSOP_CORE_FORMSTATE_H

#include <cstdint>
#include <string>

#include "journal/journal.h"
#include "userfile/record.h"

struct FormState {
    int File = -1;           // the open user file, or -1
    std::string Path;        // the user file as named on the command line
    uint16_t Number = 0;     // 1-based number of Record; 0 means before record 1
    UserRecord AsRead{};     // Record as the file held it when read, or as E made it
    UserRecord Record{};     // the record on the form, with the sysop's changes
    bool InFile = true;      // Record has its slot in the file; false for a new caller
    bool QuitArmed = false;  // the last Q could not save; a Q at once quits without the change
    char SaveNote[40] = "";  // what the last save did beyond writing, said after the command's message
    int Focus = -1;          // the record box's field (its index in RecordBox) Enter changes; -1 for none
    Journal Changes;         // the journal every write of the editor goes through first
};

// True when the record on the form holds bytes the file has not got.
bool RecordChanged(const FormState& form);

// Makes record, numbered n, the one on the form with no unsaved change: as
// the file holds it (inFile), or a new caller not yet in the file.
void TakeRecord(FormState* form, uint16_t n, const UserRecord& record, bool inFile);

// Reads record n of the user file onto the form; false, with the form as
// it was, when the file has no record n.
bool LoadRecord(FormState* form, uint16_t n);

// Begins the journal's run of one command done as action ("edit", "mark
// old", ...) and gives the hooks for its writes. EndJournalRun ends it:
// false when some change it wrote is not journaled.
WriteHooks BeginJournalRun(FormState* form, const char* action);
bool EndJournalRun(FormState* form);

// Shows the record on the form in the record box, with CHANGED and MARKED
// DELETED as they stand.
void ShowFormRecord(const FormState& form);

#endif
