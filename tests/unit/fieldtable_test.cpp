// The field table against the record it describes: every byte in exactly
// one field, in file order, and the lookups by name and by offset.
#include <gtest/gtest.h>

#include <cstring>

#include "userfile/fields.h"

// Each field must start at the end of the one before, so a gap or an overlap fails at the first
// field out of place, and the last must end at RecordSize.
TEST(FieldTable, TilesTheRecordByteForByteInFileOrder) {
    size_t next = 0;
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& field = RecordFields[i];
        EXPECT_EQ(field.Offset, next) << field.Name << " does not start where the field before it ends";
        EXPECT_GT(field.Size, 0u) << field.Name;
        next = field.Offset + field.Size;
    }
    EXPECT_EQ(next, size_t(RecordSize));
    for (size_t offset = 0; offset < RecordSize; ++offset) {
        const RecordField* field = FieldAt(offset);
        // An ASSERT, because the lines below read through the pointer.
        ASSERT_NE(field, nullptr) << "byte " << offset;
        EXPECT_LE(field->Offset, offset);
        EXPECT_LT(offset, field->Offset + field->Size);
    }
    // The first offset behind the record belongs to no field.
    EXPECT_EQ(FieldAt(RecordSize), nullptr);
}

TEST(FieldTable, NamesAreUniqueAndFoundInAnyCase) {
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        EXPECT_EQ(FieldByName(RecordFields[i].Name), &RecordFields[i]);
        // Starting at i + 1 compares each pair once. Case is ignored because the lookup ignores
        // it, and two names differing only in case could not both be found.
        for (size_t j = i + 1; j < RecordFieldCount; ++j)
            EXPECT_STRCASENE(RecordFields[i].Name, RecordFields[j].Name);
    }
    ASSERT_NE(FieldByName("timescalled"), nullptr);
    EXPECT_EQ(FieldByName("timescalled")->Offset, offsetof(UserRecord, TimesCalled));
    EXPECT_EQ(FieldByName("Nobody"), nullptr);
}

TEST(FieldTable, WordsReadAndWriteByKind) {
    UserRecord record;
    std::memset(&record, 0, sizeof record);
    const RecordField& credit = *FieldByName("Credit");
    const RecordField& uploads = *FieldByName("UploadedK");
    SetFieldWord(credit, &record, -305);
    SetFieldWord(uploads, &record, 65535);
    EXPECT_EQ(FieldWord(credit, record), -305);
    EXPECT_EQ(SignedWord(record.Credit), -305);
    EXPECT_EQ(FieldWord(uploads, record), 65535);
    UserRecord other = record;
    EXPECT_FALSE(FieldDiffers(credit, record, other));
    // Changes the high byte alone: -305 is FECF in hex and becomes FFCF, so a comparison of low
    // bytes only would miss it.
    other.Credit.High ^= 1;
    EXPECT_TRUE(FieldDiffers(credit, record, other));
    EXPECT_FALSE(FieldDiffers(uploads, record, other));
}
