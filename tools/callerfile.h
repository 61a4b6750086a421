// Builds caller files for tests, the demo board and benchmarks: records with
// chosen fields, written as real 180-byte records. Uses plain stdio so it can
// run outside the editor's own file layer.
#ifndef SYSOP_TOOLS_CALLERFILE_H
#define SYSOP_TOOLS_CALLERFILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "userfile/record.h"

// A record with the defaults the editor gives a new caller, every other byte
// zero.
UserRecord BlankCaller();

// A caller with the common fields set; lastCalled is a stamp text such as
// "05 Mar 84  09:07:03" (copied as given, at most 19 characters).
UserRecord MakeCaller(const char* name, const char* city, const char* lastCalled,
                      int privilege = Normal, int credit = 0, unsigned flags = 0);

// Copies text into a fixed text field, cut to size - 1 characters and
// zero-terminated; the bytes behind the terminator become zero.
void SetText(char* field, size_t size, const char* text);
#define SET_TEXT(record, field, text) SetText((record).field, sizeof((record).field), (text))

// Writes the records to path, replacing it. True on success.
bool WriteCallerFile(const std::string& path, const std::vector<UserRecord>& records);

// Reads every whole record of path; trailing bytes that form no record are
// dropped. An unreadable file gives no records.
std::vector<UserRecord> ReadCallerFile(const std::string& path);

// Reads the whole file as bytes (empty when it cannot be read).
std::string ReadFileBytes(const std::string& path);

#endif
