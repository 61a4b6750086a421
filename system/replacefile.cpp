// Whole-file replacement through a temporary and a rename.
#include "system/replacefile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

int SyncRetried(int fd) {
    int rc;
    do {
        rc = fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The folder part of path, "." when it has none.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplaceOutcome ReplaceFileWith(const char* name, const void* bytes, size_t count) {
    std::string target = name;
    struct stat old;
    bool exists = lstat(name, &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        // Renamed over, the link itself would be replaced by a plain file.
        char* real = realpath(name, nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
        exists = stat(target.c_str(), &old) == 0;
    }
    if (exists && !S_ISREG(old.st_mode)) return ReplaceNotPlain;

    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string folder = FolderOf(target);
    // A dot in front keeps the half-made file out of a web server's listing.
    std::string temporary = folder + "/." + base + ".XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return ReplaceFailed;

    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
        if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Root keeps the owner; a failure here is no reason to fail the write.
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, (const char*)bytes, count) && SyncRetried(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = saved;
        return ReplaceFailed;
    }
    // The rename is on the disk only once its folder is.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        SyncRetried(dir);
        close(dir);
    }
    return FileReplaced;
}
