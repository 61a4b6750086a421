// The board-on-disk fixture.
#include "tests/support/board.h"

#include <cstdio>

#include "tests/harness/scratch_dir.h"
#include "tests/support/testfiles.h"

// Puts caller records on disk and stands an editor form on one of them. OpenBoardOn closes the
// previous file, writes through WriteBoard, then opens and loads; RemoveBoard closes before it
// deletes. The scratch folder is made on the first write and reused until RemoveBoard clears Dir.
bool WriteBoard(BoardOnDisk* board, const std::vector<UserRecord>& records, const std::string& tail) {
    if (board->Dir.empty()) {
        board->Dir = MakeScratchDir();
        if (board->Dir.empty()) return false;
        board->Path = board->Dir + "/user.bbs";
    }
    return WriteBytes(board->Path, Join(records) + tail);
}

bool OpenBoardOn(BoardOnDisk* board, const std::vector<UserRecord>& records, uint16_t n, int mode) {
    // Must come before the form is reset below, which would overwrite the descriptor still to be
    // closed.
    CloseBoardFile(board);
    if (!WriteBoard(board, records)) return false;
    FormState& form = board->Form;
    form = FormState();
    form.File = FileOpen(board->Path.c_str(), mode);
    form.Path = board->Path;
    if (form.File < 0) return false;
    if (!LoadRecord(&form, n)) {
        UserRecord fresh = form.Record;
        SetNewCaller(&fresh);
        TakeRecord(&form, n, fresh, false);
    }
    return true;
}

void CloseBoardFile(BoardOnDisk* board) {
    FileClose(board->Form.File);
    board->Form.File = -1;
}

void RemoveBoard(BoardOnDisk* board) {
    CloseBoardFile(board);
    if (!board->Dir.empty()) RemoveTree(board->Dir);
    board->Dir.clear();
    board->Path.clear();
}
