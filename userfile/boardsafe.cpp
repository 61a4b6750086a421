// The merge and the identity of a slot's caller. The merge goes field by
// field through the field table, each field whole, so a text is never
// mixed from two writers and a field added to the table is merged too.
#include "userfile/boardsafe.h"

#include <cstddef>
#include <cstring>

#include "system/files.h"
#include "userfile/fields.h"

UserRecord MergeRecord(const UserRecord& fresh, const UserRecord& asRead, const UserRecord& edited) {
    UserRecord merged = fresh;
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& field = RecordFields[i];
        if (field.Offset == offsetof(UserRecord, FirstCalled) || FieldDiffers(field, asRead, edited))
            std::memcpy(FieldBytes(field, &merged), FieldBytes(field, edited), field.Size);
    }
    return merged;
}

bool SameCaller(const UserRecord& fresh, const UserRecord& asRead) {
    return std::strncmp(fresh.Name, asRead.Name, sizeof fresh.Name) == 0;
}

FileNameCheck FollowFileName(int* file, const char* path) {
    if (HandleIsNamed(*file, path)) return FileStillNamed;
    int named = FileOpen(path, OpenReadWrite);
    if (named < 0) return FileNameLost;
    FileClose(*file);
    *file = named;
    return FileReopened;
}
