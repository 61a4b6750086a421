// File services over POSIX: handles are file descriptors, failures are -1,
// exactly what the callers above test for.
//
// The partial-transfer rule, for every read and write here: interrupted
// calls and short transfers are retried until the count is met, the end of
// the file is reached (reads) or nothing more moves. A read returns fewer
// bytes than asked only at the end of the file, and -1 when it fails, even
// when some bytes came before the failure: an error is never taken for the
// end. A write returns the bytes that reached the file before it stopped.
#ifndef SYSOP_SYSTEM_FILES_H
#define SYSOP_SYSTEM_FILES_H

#include <cstdint>
#include <string>

// Access modes of FileOpen.
const int OpenRead = 0;
const int OpenReadWrite = 2;

// Opens a regular file (never a directory, device or FIFO, and without
// waiting on one); handle or -1, with errno saying why: the system's
// reason, EISDIR for a directory, ENOTSUP for any other file that is not a
// regular one.
int FileOpen(const char* name, int mode);
int FileCreate(const char* name);             // make or truncate, read-write; handle or -1
void FileClose(int handle);                   // closing -1 fails quietly
int FileRead(int handle, void* buffer, unsigned count);  // bytes read (0 at the end), -1 on error
unsigned FileWrite(int handle, const void* buffer, unsigned count);  // bytes written
int32_t FileSeek(int handle, int32_t offset);  // to offset from the start; new position or -1
int FileDelete(const char* name);             // 0 or -1; a missing file is -1

// Positioned transfers, the file position untouched. The read's result is
// FileRead's; a negative offset fails.
int FileReadAt(int handle, void* buffer, unsigned count, int64_t offset);
unsigned FileWriteAt(int handle, const void* buffer, unsigned count, int64_t offset);

// Bytes of an open file, or -1.
int64_t FileLength(int handle);

// Cuts or extends an open file to length bytes; 0 or -1.
int FileTruncate(int handle, int64_t length);

// Starts writing a file's dirty pages to the disk without waiting, so a
// later FileSync has less left to wait for.
void FileStartWriteback(int handle);

// Forces the file's data, and its size, to the disk; 0 or -1.
int FileSync(int handle);

// Replaces newName by oldName in one atomic step (the other half of the
// purge's swap); 0 or -1.
int FileReplace(const char* oldName, const char* newName);

// Write locks on a byte range of an open file (open file description
// locks: held by this open file, not by the process, so a second open of
// the same file in this process is kept out too). length 0 reaches to the
// end of the file and past it. Advisory: a writer that takes no lock is
// not stopped. Tries for up to waitMillis; 0 once held, -1 when another
// holds the range all that time, -2 at once when locks are not to be had
// on this handle (opened for reading only, or a file system without them).
int FileLockRange(int handle, int64_t offset, int64_t length, int waitMillis);
void FileUnlockRange(int handle, int64_t offset, int64_t length);

// True when name still leads to the file open as handle (the same device
// and inode): false once the name was given to another file by a rename,
// or removed.
bool HandleIsNamed(int handle, const char* name);

// Nanoseconds of the open file's last modification, or -1.
int64_t FileModifiedNanos(int handle);

// Why the call here that failed last failed, as the system words it
// ("File name too long", "Read-only file system"); read it at once, before
// another call.
std::string LastFileError();

// Creates name for reading and writing only if nothing, not even a
// symbolic link, stands there (never written through a link); mode 0600
// until the caller gives it another. Handle or -1.
int FileCreateExclusive(const char* name);

// Gives the file open as handle the permission bits, owner and group of
// the file open as model. 0, or -1 when one of them could not be kept (the
// bits are set all the same).
int FileCopyOwnerAndMode(int handle, int model);
// The same from the file named modelName (a link followed).
int FileCopyOwnerAndModeOf(int handle, const char* modelName);

// The absolute path of the running program, or "" when it cannot be told.
std::string RunningProgramPath();

// Gives an existing file a second name; 0, -1, or -2 when the file system
// does not do hard links (the caller then copies).
int FileLink(const char* oldName, const char* newName);

// Flushes the directory that holds name, so a rename survives a crash; 0 or -1.
int SyncDirectoryOf(const char* name);

// The absolute path of name with every symbolic link resolved, or name
// itself when it cannot be resolved.
std::string ResolvedPath(const char* name);

// True when both names lead to the same file.
bool SameFile(const char* a, const char* b);

// True when name exists (as anything).
bool FileExists(const char* name);

// True when name itself is a regular file (a link there is not).
bool IsPlainFile(const char* name);

// True when a rename could give name to another file: nothing is there,
// or something that is neither a directory nor a file marked immutable or
// append-only (a link there counts as itself, not as what it leads to).
bool NameCanBeReplaced(const char* name);

#endif
