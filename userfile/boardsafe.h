// Sharing a caller file with the board that writes it at the same time:
// how a save's edit is merged with what the board changed since the record
// was read, how a save tells that the slot still holds the same caller,
// and how a file replaced under its name is found. The writes themselves
// are userfile/write.h's.
#ifndef SYSOP_USERFILE_BOARDSAFE_H
#define SYSOP_USERFILE_BOARDSAFE_H

#include "userfile/record.h"

// The slot's fresh bytes with every field in which edited differs from
// asRead taken from edited, each field whole. FirstCalled is the save's
// own stamp and always comes from edited.
UserRecord MergeRecord(const UserRecord& fresh, const UserRecord& asRead, const UserRecord& edited);

// True when fresh, a slot read again just before a save, still holds the
// caller that was read from it as asRead: its name, the characters up to
// the zero, is the name as read. The sysop's own edit of the name does not
// enter into it: until the save lands, the name as read is the caller's
// name in the file. A slot whose name changed meanwhile (another caller
// moved in by a purge or a replaced file, or a rename by another program)
// is taken for another caller, and the save refuses rather than guess.
bool SameCaller(const UserRecord& fresh, const UserRecord& asRead);

enum FileNameCheck {
    FileStillNamed,  // path leads to the file open
    FileReopened,    // path leads to another file, now open in its place
    FileNameLost,    // path leads to another file, or none, that cannot be opened
};

// Before a save or a walk: whether path still leads to the file open as
// *file. When another file has taken the name, that one is opened for
// reading and writing, the old one closed, and *file is the new handle;
// when it cannot be opened *file stays as it was.
FileNameCheck FollowFileName(int* file, const char* path);

#endif
