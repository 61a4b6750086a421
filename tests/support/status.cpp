// Status-line messages from the scripted console's output.
#include "tests/support/status.h"

#include <cstring>

#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"

namespace {

// The message on a status row: from column 11, after the blank that
// follows the border's first ten columns, up to the blank before the
// dashes that run to column 78; "" for a bare border or a row that is no
// status line.
std::string MessageOn(const std::string& row) {
    if (row.size() != 80 || row[10] != ' ') return "";
    size_t dashes = 79;
    while (dashes > 12 && row[dashes - 1] == '-') --dashes;
    if (dashes == 79 || row[dashes - 1] != ' ' || dashes - 1 <= 11) return "";
    return row.substr(11, dashes - 1 - 11);
}

}  // namespace

std::vector<std::string> StatusMessages() {
    const std::string& output = ConsoleOutput();
    const std::vector<size_t>& ends = ConsoleWriteEnds();
    std::vector<std::string> messages;
    TermScreen* screen = NewScreen();
    std::string shown;
    size_t from = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        std::string write = output.substr(from, ends[i] - from);
        from = ends[i];
        FeedScreen(screen, write);
        std::string message = MessageOn(ScreenRow(screen, 1));
        // A whole screen sent again shows its message again; the one sent
        // at a clear shows what was there already.
        bool whole = write.find("\033[2J") != std::string::npos;
        if (i >= ConsoleBaselineWrites() && !message.empty() && (message != shown || whole))
            messages.push_back(message);
        shown = message;
    }
    FreeScreen(screen);
    return messages;
}

std::string LastStatus() {
    std::vector<std::string> all = StatusMessages();
    return all.empty() ? "" : all.back();
}

bool SameBytes(const UserRecord& a, const UserRecord& b) {
    return std::memcmp(&a, &b, RecordSize) == 0;
}
