// File services over POSIX file descriptors.
#include "system/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

int FileOpen(const char* name, int mode) {
    // Only a regular file holds records or help. Looking first means a
    // device is never opened at all; opening without blocking means a FIFO
    // put there meanwhile cannot hang the editor waiting for a writer.
    struct stat st;
    if (stat(name, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
        return -1;
    }
    int flags = (mode == OpenRead ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    do {
        fd = open(name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    bool looked = fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // Another file may have taken the name since the look above.
        int error = looked && !S_ISREG(st.st_mode) ? ENOTSUP : errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int FileCreate(const char* name) {
    int fd;
    do {
        fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

namespace {

// The file behind the handle HandleIsNamed looked at last. An open handle
// leads to the same file until it is closed, and every close comes through
// FileClose, so a write path that asks before every run of records pays
// one status call for the name, not two.
struct KnownHandle {
    int Handle = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
};
KnownHandle LastNamedHandle;

}  // namespace

void FileClose(int handle) {
    if (handle == LastNamedHandle.Handle) LastNamedHandle.Handle = -1;
    if (handle >= 0) close(handle);
}

namespace {

// The one transfer loop behind every read and write: at offset, or at the
// file position when offset is negative. See files.h for the rule; a
// failed read is -1. Counts stay far below 2 GB.
int64_t Transfer(int handle, char* buffer, unsigned count, int64_t offset, bool writing) {
    unsigned done = 0;
    while (done < count) {
        ssize_t n;
        if (writing)
            n = offset < 0 ? write(handle, buffer + done, count - done)
                           : pwrite(handle, buffer + done, count - done, off_t(offset + done));
        else
            n = offset < 0 ? read(handle, buffer + done, count - done)
                           : pread(handle, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return writing ? int64_t(done) : -1;  // bytes already written still count
        if (n == 0) break;
        done += unsigned(n);
    }
    return done;
}

}  // namespace

int FileRead(int handle, void* buffer, unsigned count) {
    return int(Transfer(handle, (char*)buffer, count, -1, false));
}

unsigned FileWrite(int handle, const void* buffer, unsigned count) {
    return unsigned(Transfer(handle, (char*)buffer, count, -1, true));
}

int FileReadAt(int handle, void* buffer, unsigned count, int64_t offset) {
    return offset < 0 ? -1 : int(Transfer(handle, (char*)buffer, count, offset, false));
}

unsigned FileWriteAt(int handle, const void* buffer, unsigned count, int64_t offset) {
    return offset < 0 ? 0 : unsigned(Transfer(handle, (char*)buffer, count, offset, true));
}

int32_t FileSeek(int handle, int32_t offset) {
    off_t pos = lseek(handle, off_t(offset), SEEK_SET);
    if (pos < 0 || pos > INT32_MAX) return -1;
    return int32_t(pos);
}

int64_t FileLength(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int FileDelete(const char* name) { return unlink(name) == 0 ? 0 : -1; }

int FileReplace(const char* oldName, const char* newName) {
    return rename(oldName, newName) == 0 ? 0 : -1;
}

int FileLink(const char* oldName, const char* newName) {
    if (link(oldName, newName) == 0) return 0;
    if (errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EOPNOTSUPP ||
        errno == EMLINK)
        return -2;
    return -1;
}

int FileTruncate(int handle, int64_t length) {
    int rc;
    do {
        rc = ftruncate(handle, off_t(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}

void FileStartWriteback(int handle) { sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Runs sync on handle until it is not interrupted; 0 or -1.
static int SyncRetried(int (*sync)(int), int handle) {
    int rc;
    do {
        rc = sync(handle);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}

// The data and what is needed to find it (the size, the blocks); the times
// of the file can wait.
int FileSync(int handle) { return SyncRetried(fdatasync, handle); }

int SyncDirectoryOf(const char* name) {
    std::string dir(name);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = SyncRetried(fsync, fd);
    close(fd);
    return rc;
}

std::string ResolvedPath(const char* name) {
    char* real = realpath(name, nullptr);
    if (!real) return name;
    std::string path(real);
    free(real);
    return path;
}

bool SameFile(const char* a, const char* b) {
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileExists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

bool IsPlainFile(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0 && S_ISREG(st.st_mode);
}

bool NameCanBeReplaced(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) return true;  // a link or node goes as a name
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;  // unreadable, yet it may still be replaced
    int flags = 0;
    bool pinned =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    close(fd);
    return !pinned;
}

std::string RunningProgramPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

static struct flock LockRequest(short type, int64_t offset, int64_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    return lock;
}

int FileLockRange(int handle, int64_t offset, int64_t length, int waitMillis) {
    struct flock lock = LockRequest(F_WRLCK, offset, length);
    for (int waited = 0;; waited += 10) {
        if (fcntl(handle, F_OFD_SETLK, &lock) == 0) return 0;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return -2;
        if (waited >= waitMillis) return -1;
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void FileUnlockRange(int handle, int64_t offset, int64_t length) {
    struct flock lock = LockRequest(F_UNLCK, offset, length);
    fcntl(handle, F_OFD_SETLK, &lock);
}

bool HandleIsNamed(int handle, const char* name) {
    if (handle < 0) return false;
    if (handle != LastNamedHandle.Handle) {
        struct stat open;
        if (fstat(handle, &open) != 0) return false;
        LastNamedHandle = KnownHandle{handle, open.st_dev, open.st_ino};
    }
    struct stat named;
    if (stat(name, &named) != 0) return false;
    return LastNamedHandle.Device == named.st_dev && LastNamedHandle.Inode == named.st_ino;
}

int64_t FileModifiedNanos(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0) return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string LastFileError() { return std::strerror(errno); }

int FileCreateExclusive(const char* name) {
    int fd;
    do {
        fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

namespace {

int TakeOwnerAndMode(int handle, const struct stat& st) {
    struct stat mine;
    if (fstat(handle, &mine) != 0) return -1;
    int rc = 0;
    // Owner first: a change of owner may clear set-id bits that the mode
    // then puts back.
    if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
        fchown(handle, st.st_uid, st.st_gid) != 0)
        rc = -1;
    if (fchmod(handle, st.st_mode & 07777) != 0) rc = -1;
    return rc;
}

}  // namespace

int FileCopyOwnerAndMode(int handle, int model) {
    struct stat st;
    if (fstat(model, &st) != 0) return -1;
    return TakeOwnerAndMode(handle, st);
}

int FileCopyOwnerAndModeOf(int handle, const char* modelName) {
    struct stat st;
    if (stat(modelName, &st) != 0) return -1;
    return TakeOwnerAndMode(handle, st);
}
