// The purge: marked records below Extra leave the user file for the
// old-records file, the previous file is kept as the backup, and the new
// file takes the user file's name in one atomic step. The helper files lie
// beside the user file, named from its name without the extension:
// user.bbs gives user$$$$.$$$, user.old and user.bak.
#ifndef SYSOP_USERFILE_PURGE_H
#define SYSOP_USERFILE_PURGE_H

#include <string>

struct PurgeNames {
    std::string Temp;    // the records that stay, becomes the user file
    std::string Old;     // the records removed by this purge
    std::string Backup;  // the user file as it was before
};

PurgeNames PurgeNamesFor(const std::string& userPath);

// Purges the user file at openedPath (or the file a symbolic link there
// leads to), which is open as UserFile. On success
// the new file is open and its record 1 is in RecordBuffer (a blank record
// when none is left). Every failure is shown on the status line and leaves
// the user file's content under its own name, open, with the editor on a
// record read from it. Ends the editor when the new file cannot be opened.
void PurgeDeleted(const std::string& openedPath);

#endif
