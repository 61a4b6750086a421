// Whole-file replacement through a temporary and a rename.
#include "system/replacefile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "system/files.h"

ReplaceOutcome ReplaceFileWith(const char* name, const void* bytes, size_t count) {
    std::string target = name;
    struct stat old;
    bool exists = lstat(name, &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        // Renamed over, the link itself would be replaced by a plain file.
        target = ResolvedPath(name);
        exists = stat(target.c_str(), &old) == 0;
    }
    if (exists && !S_ISREG(old.st_mode)) return ReplaceNotPlain;

    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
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
    if (count > UINT_MAX) errno = EFBIG;  // past what one write of the file layer takes
    bool ok = count <= UINT_MAX && fchmod(fd, mode) == 0 && FileWrite(fd, bytes, unsigned(count)) == count &&
              FileSync(fd) == 0;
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
    SyncDirectoryOf(target.c_str());
    return FileReplaced;
}
