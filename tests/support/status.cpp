// Status-line messages from the scripted console's output.
#include "tests/support/status.h"

#include <cstring>

#include "tests/support/scripted_console.h"

std::vector<std::string> StatusMessages(const std::string& output) {
    const std::string start = "\033[2;11f ";
    const std::string end = " " + std::string(29, '-');
    std::vector<std::string> messages;
    for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
        size_t from = at + start.size();
        size_t to = output.find(end, from);
        if (to == std::string::npos) break;
        messages.push_back(output.substr(from, to - from));
    }
    return messages;
}

std::string LastStatus() {
    std::vector<std::string> all = StatusMessages(ConsoleOutput());
    return all.empty() ? "" : all.back();
}

bool SameBytes(const UserRecord& a, const UserRecord& b) {
    return std::memcmp(&a, &b, RecordSize) == 0;
}
