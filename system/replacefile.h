// Replacing a whole file at once, for output that another program reads
// while it may be renewed: a web server serving a page, a board showing a
// bulletin. Readers see the old file or the new one, never a part.
#ifndef SYSOP_SYSTEM_REPLACEFILE_H
#define SYSOP_SYSTEM_REPLACEFILE_H

#include <cstddef>

enum ReplaceOutcome {
    FileReplaced,     // name now holds the bytes
    ReplaceNotPlain,  // name is a directory, device, FIFO or socket: left alone
    ReplaceFailed,    // a step failed, errno says why; name is as it was
};

// Writes count bytes as the file name. They go to a new temporary file
// beside it (beside the file a symbolic link leads to, so the link stays),
// which is flushed to the disk and then renamed over name in one step.
// The new file keeps the permission bits of the one it replaces (and its
// owner and group, where this process may give them); a file made new
// gets 0666 less the umask, as the shell's > gives. On any failure the
// temporary is removed and name is untouched.
ReplaceOutcome ReplaceFileWith(const char* name, const void* bytes, size_t count);

#endif
