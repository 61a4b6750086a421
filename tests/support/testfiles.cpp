// The shared test files: plain stdio and POSIX, so they serve tests that
// link the editor's file layer and tests that run the programs alike.
#include "tests/support/testfiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tools/callerfile.h"

// Turns caller records into file bytes, writes and waits for files, takes a folder's contents and
// tells whether strace can run. Bytes goes through Join, and WaitForFile polls Exists. A file or
// folder that cannot be opened gives false or an empty map.
const char* const Strace = "/usr/bin/strace";

std::string Join(const std::vector<UserRecord>& records) {
    // Copies the array's memory as it lies, so UserRecord must be exactly RecordSize bytes.
    return std::string((const char*)records.data(), records.size() * RecordSize);
}

std::string Bytes(const UserRecord& record) { return Join({record}); }

bool WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its flush can be where a full disk first shows.
    return std::fclose(f) == 0 && written;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool WaitForFile(const std::string& path, int maxMillis) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
    // Looks before checking the time, so a limit of 0 still finds an existing file.
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(1000);
    }
    return true;
}

std::map<std::string, std::string> FolderImage(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") files[name] = ReadFileBytes(dir + "/" + name);
    }
    closedir(d);
    return files;
}

bool StraceWorks() {
    // The static runs the trial once per process.
    static const bool works = access(Strace, X_OK) == 0 &&
                              std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") == 0;
    return works;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a".
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
