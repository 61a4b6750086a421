// Caller-file builder shared by the tests and the data generator.
#include "tools/callerfile.h"

#include <cstdio>
#include <cstring>

// Builds caller records in memory and moves them between memory and disk as raw bytes. MakeCaller
// starts from BlankCaller's zeroed record and sets its fields on top, with SetText filling the
// text fields. Records are written and read back as plain memory, so the layout of UserRecord is
// the file format and must stay RecordSize bytes long.
UserRecord BlankCaller() {
    UserRecord r;
    std::memset(&r, 0, sizeof r);
    SetWord(r.OpaqueWordA, 1);
    SetWord(r.MsgArea, 1);
    SetWord(r.OpaqueWordD, 1);
    SetWord(r.Privilege, uint16_t(Normal));
    SetWord(r.FileArea, 1);
    return r;
}

void SetText(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    size_t n = std::strlen(text);
    // size must be at least 1: one byte is kept for the zero, so a field of 4 takes 3 characters.
    if (n > size - 1) n = size - 1;
    std::memcpy(field, text, n);
}

UserRecord MakeCaller(const char* name, const char* city, const char* lastCalled, int privilege,
                      int credit, unsigned flags) {
    UserRecord r = BlankCaller();
    SET_TEXT(r, Name, name);
    SET_TEXT(r, City, city);
    SET_TEXT(r, LastCalled, lastCalled);
    SET_TEXT(r, FirstCalled, lastCalled);
    SET_TEXT(r, Password, "Secret");
    SetWord(r.Privilege, uint16_t(privilege));
    SetWord(r.Credit, uint16_t(credit));
    SetWord(r.Flags, flags);
    return r;
}

bool WriteCallerFile(const std::string& path, const std::vector<UserRecord>& records) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = records.empty() ||
              std::fwrite(records.data(), RecordSize, records.size(), f) == records.size();
    // Closing comes first so that the file is closed even after a short write, and a failed flush
    // counts as failure.
    return std::fclose(f) == 0 && ok;
}

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
    return bytes;
}

std::vector<UserRecord> ReadCallerFile(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    // Whole division: 400 bytes give 2 records of 180.
    std::vector<UserRecord> records(bytes.size() / RecordSize);
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * RecordSize);
    return records;
}
