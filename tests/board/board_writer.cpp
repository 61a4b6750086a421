// A stand-in for the running board in end-to-end tests: it rewrites
// callers' records, appends callers, cuts the file, holds locks and
// replaces the file by a rename, one scripted step after another, so a
// test decides exactly when the board writes while the editor runs. It
// works on the file with plain POSIX calls, as another program would.
//
//   board_writer FILE STEP...
//     locking              from here on, set and append take a write lock
//                          (open file description lock) while they write
//     set N FIELD VALUE    record N's LastCalled, TimesCalled, UploadedK,
//                          City or Name becomes VALUE
//     append NAME          a new caller at the end of the file
//     cut N                the file is cut to N records
//     lock N / unlock N    takes or lets go of a write lock on record N
//     replace              FILE's records go into a new file that takes
//                          FILE's name by a rename; later steps use it
//     touch PATH           creates PATH, to tell the test a step is done
//     waitfor PATH         waits (up to 20 s) until PATH exists
//
// Exits 0 when every step was done, 1 at the first that failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

int File = -1;
bool Locking = false;

bool Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "board_writer: %s %s\n", what, detail.c_str());
    return false;
}

bool Lock(short type, off_t offset, off_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return fcntl(File, F_OFD_SETLKW, &lock) == 0;
}

off_t Slot(long n) { return off_t(n - 1) * RecordSize; }

bool ReadSlot(long n, UserRecord* r) { return pread(File, r, RecordSize, Slot(n)) == RecordSize; }

bool WriteSlot(long n, const UserRecord& r) { return pwrite(File, &r, RecordSize, Slot(n)) == RecordSize; }

void Today(char* stamp) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    std::snprintf(stamp, 20, "%02d %s %02d  %02d:%02d:%02d", t.tm_mday, months[t.tm_mon],
                  t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
}

bool SetField(UserRecord* r, const std::string& field, const char* value) {
    if (field == "LastCalled") SET_TEXT(*r, LastCalled, value);
    else if (field == "City") SET_TEXT(*r, City, value);
    else if (field == "Name") SET_TEXT(*r, Name, value);
    else if (field == "TimesCalled") SetWord(r->TimesCalled, unsigned(std::atoi(value)));
    else if (field == "UploadedK") SetWord(r->UploadedK, unsigned(std::atoi(value)));
    else return false;
    return true;
}

bool Set(long n, const std::string& field, const char* value) {
    if (Locking && !Lock(F_WRLCK, Slot(n), RecordSize)) return Fail("cannot lock", std::to_string(n));
    UserRecord r;
    bool ok = ReadSlot(n, &r) && SetField(&r, field, value) && WriteSlot(n, r);
    if (Locking) Lock(F_UNLCK, Slot(n), RecordSize);
    return ok || Fail("cannot set", field + " of " + std::to_string(n));
}

bool Append(const char* name) {
    char stamp[20];
    Today(stamp);
    UserRecord r = MakeCaller(name, "Board Town", stamp);
    SetWord(r.TimesCalled, 1);
    off_t end = lseek(File, 0, SEEK_END) / RecordSize * RecordSize;
    if (Locking && !Lock(F_WRLCK, end, 0)) return Fail("cannot lock the end", "");
    end = lseek(File, 0, SEEK_END) / RecordSize * RecordSize;
    bool ok = pwrite(File, &r, RecordSize, end) == RecordSize;
    if (Locking) Lock(F_UNLCK, end, 0);
    return ok || Fail("cannot append", name);
}

bool Replace(const std::string& path) {
    std::string temp = path + ".board";
    int out = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return Fail("cannot create", temp);
    char block[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(File, block, sizeof block, at)) > 0; at += n)
        if (write(out, block, size_t(n)) != n) return Fail("cannot copy into", temp);
    if (fsync(out) != 0 || rename(temp.c_str(), path.c_str()) != 0) return Fail("cannot rename", temp);
    close(File);
    File = out;
    return true;
}

bool WaitFor(const char* path) {
    for (int i = 0; i < 4000; ++i) {
        if (access(path, F_OK) == 0) return true;
        usleep(5000);
    }
    return Fail("gave up waiting for", path);
}

bool Touch(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return Fail("cannot create", path);
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Fail("usage:", "board_writer FILE STEP...");
        return 1;
    }
    std::string path = argv[1];
    File = open(path.c_str(), O_RDWR);
    if (File < 0) {
        Fail("cannot open", path);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        std::string step = argv[i];
        auto arg = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : ""; };
        bool ok;
        if (step == "locking") {
            Locking = true;
            ok = true;
        } else if (step == "set") {
            ok = Set(std::atol(arg(1)), arg(2), arg(3));
            i += 3;
        } else if (step == "append") {
            ok = Append(arg(1));
            i += 1;
        } else if (step == "cut") {
            ok = ftruncate(File, Slot(std::atol(arg(1)) + 1)) == 0;
            i += 1;
        } else if (step == "lock" || step == "unlock") {
            long n = std::atol(arg(1));
            ok = Lock(step == "lock" ? F_WRLCK : F_UNLCK, Slot(n), RecordSize);
            i += 1;
        } else if (step == "replace") {
            ok = Replace(path);
        } else if (step == "touch") {
            ok = Touch(arg(1));
            i += 1;
        } else if (step == "waitfor") {
            ok = WaitFor(arg(1));
            i += 1;
        } else {
            ok = Fail("unknown step", step);
        }
        if (!ok) return 1;
    }
    return 0;
}
