// A board on disk with the editor standing on one of its records: the
// caller file written into a scratch folder of its own, opened as start-up
// opens it, and the board's form set as if the editor had moved there.
#ifndef SYSOP_TESTS_BOARD_H
#define SYSOP_TESTS_BOARD_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/formstate.h"
#include "system/files.h"
#include "userfile/record.h"

struct BoardOnDisk {
    std::string Dir;   // the scratch folder; empty until made
    std::string Path;  // Dir + "/user.bbs"
    FormState Form;    // the editor's form on the open file
};

// Makes the scratch folder (once) and writes records, then the bytes of
// tail, as its user.bbs. False when either could not be done.
bool WriteBoard(BoardOnDisk* board, const std::vector<UserRecord>& records, const std::string& tail = "");

// Writes the board as above, opens it into board->Form (named Path) with
// mode and stands the form on record n, unchanged: record n as read, or a
// new caller's defaults when the file has no record n.
bool OpenBoardOn(BoardOnDisk* board, const std::vector<UserRecord>& records, uint16_t n,
                 int mode = OpenReadWrite);

// Closes the form's file, if open.
void CloseBoardFile(BoardOnDisk* board);

// Closes the form's file and removes the scratch folder.
void RemoveBoard(BoardOnDisk* board);

#endif
