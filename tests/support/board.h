// A board on disk with the editor standing on one of its records: the
// caller file written into a scratch folder of its own, opened as start-up
// opens it, and the editor's record state set as if it had moved there.
#ifndef SYSOP_TESTS_BOARD_H
#define SYSOP_TESTS_BOARD_H

#include <cstdint>
#include <string>
#include <vector>

#include "system/files.h"
#include "userfile/record.h"

struct BoardOnDisk {
    std::string Dir;   // the scratch folder; empty until made
    std::string Path;  // Dir + "/user.bbs"
};

// Makes the scratch folder (once) and writes records, then the bytes of
// tail, as its user.bbs. False when either could not be done.
bool WriteBoard(BoardOnDisk* board, const std::vector<UserRecord>& records, const std::string& tail = "");

// Writes the board as above, opens it as UserFile (named UserFilePath) with
// mode and stands the editor on record n: CurrentRecord n, RecordDirty false, record n in
// RecordBuffer, or a new caller's defaults when the file has no record n.
bool OpenBoardOn(BoardOnDisk* board, const std::vector<UserRecord>& records, uint16_t n,
                 int mode = OpenReadWrite);

// Closes UserFile, if open.
void CloseBoardFile();

// Closes UserFile and removes the scratch folder.
void RemoveBoard(BoardOnDisk* board);

#endif
