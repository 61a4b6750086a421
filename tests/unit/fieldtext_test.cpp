// A field's text form both ways: the exact form of each kind, every field
// of awkward records given back byte for byte by the parser (tails, bytes
// of 0xFF, the ends of the 16-bit ranges, levels off the table), and the
// parser's refusals, which leave the record as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/callerfile.h"
#include "userfile/fields.h"
#include "userfile/fieldtext.h"

namespace {

// Takes the length from the field's size, so zeros inside the field are compared too and do not
// end the string.
std::string FieldBytesOf(const RecordField& field, const UserRecord& record) {
    return std::string((const char*)FieldBytes(field, record), field.Size);
}

// A record with the same byte everywhere, used both as awkward input and as a background on which
// a stray write shows.
UserRecord Filled(unsigned char byte) {
    UserRecord r;
    std::memset(&r, byte, sizeof r);
    return r;
}

// Records whose every field is awkward in some way.
std::vector<UserRecord> AwkwardRecords() {
    std::vector<UserRecord> records;
    records.push_back(Filled(0x00));
    records.push_back(Filled(0xFF));  // texts without a zero, words of 65535 and -1
    UserRecord patterned;
    unsigned char* bytes = (unsigned char*)&patterned;
    // The step of 7 is odd, so no value repeats within 256 bytes and a field read from a slightly
    // wrong place gives different bytes.
    for (unsigned i = 0; i < RecordSize; ++i) bytes[i] = (unsigned char)(i * 7 + 3);
    records.push_back(patterned);
    // Texts with tails: zeros and 0xFF behind the zero, a tail that ends
    // in zeros and one that does not; the 16-bit ends; a level off the table.
    UserRecord tails = MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03", 7);
    // "Ann Able" ends with its zero at index 8, so this byte lies in the tail; the next line fills
    // the last of the 36 bytes, so that the tail reaches the end of the field.
    tails.Name[12] = char(0xFF);
    tails.Name[35] = 1;
    tails.City[9] = char(0x80);
    tails.Password[0] = char(0x82);  // CP437 e acute, kept as its byte
    // The text becomes empty while the rest of the date stays behind the zero, so the whole
    // content has to travel in the tail.
    tails.LastCalled[0] = 0;
    tails.LastCalled[5] = 'x';
    SetWord(tails.Credit, 0x8000);
    SetWord(tails.Debit, 0x7FFF);
    SetWord(tails.Flags, 0xFFFF);
    records.push_back(tails);
    UserRecord named = MakeCaller("Sy Sop", "", "", Sysop);
    SetWord(named.Credit, uint16_t(-305));
    records.push_back(named);
    UserRecord low = named;
    // As a signed word this is -32768, a level without a name, so its form has to be a number.
    SetWord(low.Privilege, 0x8000);
    records.push_back(low);
    return records;
}

// Writes each field of each record as value and tail, parses both into another record and compares
// bytes, so that no content is lost on the way out and back.
TEST(FieldText, ParsingTheFormGivesBackEveryByteOfEveryField) {
    std::vector<UserRecord> records = AwkwardRecords();
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t f = 0; f < RecordFieldCount; ++f) {
            const RecordField& field = RecordFields[f];
            SCOPED_TRACE("record " + std::to_string(r) + ", " + field.Name);
            std::string value = FieldForm(field, records[r]);
            std::string tail = FieldTailForm(field, records[r]);
            if (!FieldHasTail(field)) {
                EXPECT_EQ(tail, "");
            }
            // Filled with A5 so that bytes the parser fails to write stand out. Zeros at the end
            // of a field are not part of the tail form, so the parser has to put them back itself.
            UserRecord target = Filled(0xA5);
            const UserRecord untouched = target;
            EXPECT_EQ(ParseFieldForm(field, value, tail, &target), "");
            EXPECT_EQ(FieldBytesOf(field, target), FieldBytesOf(field, records[r])) << value << " / " << tail;
            // Nothing outside the field moved.
            for (size_t other = 0; other < RecordFieldCount; ++other) {
                // The field itself is meant to change; the others must still hold the filling.
                if (other == f) continue;
                EXPECT_EQ(FieldBytesOf(RecordFields[other], target), FieldBytesOf(RecordFields[other], untouched));
            }
        }
    }
}

TEST(FieldText, EachKindHasTheFormExportGivesIt) {
    UserRecord r = MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03", 7);
    // The text's zero is at index 8 and the tail begins behind it: index 9 is zero and index 10 is
    // 41 hex, hence "0041". The zeros after that are left out.
    r.Name[10] = 0x41;
    // No zero is left in the field, so the text is all 36 bytes and there is no tail.
    std::memset(r.City, 'x', sizeof r.City);
    r.Password[0] = char(0x82);
    r.Password[1] = 0;
    // Gives 00, 11, 22 up to FF for the first 16 bytes; the cast then wraps 272 to 10 hex, and the
    // last byte is 43.
    for (unsigned i = 0; i < sizeof r.OpaqueText; ++i) r.OpaqueText[i] = (unsigned char)(i * 17);
    SetWord(r.TimesCalled, 65535);
    SetWord(r.Flags, 0x8001);
    SetWord(r.Credit, 0x8000);
    SetWord(r.Debit, uint16_t(-305));
    // Copied after the changes above, so that these two records differ from r in the privilege
    // alone.
    UserRecord sysop = r;
    SetWord(sysop.Privilege, uint16_t(Sysop));
    UserRecord twit = r;
    SetWord(twit.Privilege, uint16_t(Twit));
    struct Case {
        const char* field;
        const UserRecord* record;
        std::string value, tail;
        // Depends on the value as well as the field: privilege 7 is written as a number, but the
        // level Sysop as a name.
        bool number;
    };
    const Case cases[] = {
        {"Name", &r, "Ann Able", "0041", false},
        {"City", &r, std::string(36, 'x'), "", false},
        {"Password", &r, "\x82", "63726574", false},  // "cret" left of "Secret"
        {"LastCalled", &r, "05 Mar 84  09:07:03", "", false},
        {"OpaqueText", &r, "00112233445566778899aabbccddeeff10213243", "", false},
        {"TimesCalled", &r, "65535", "", true},
        {"Flags", &r, "32769", "", true},
        {"Credit", &r, "-32768", "", true},
        {"Debit", &r, "-305", "", true},
        {"Privilege", &r, "7", "", true},
        {"Privilege", &sysop, "Sysop", "", false},
        {"Privilege", &twit, "Twit", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        const RecordField& field = *FieldByName(c.field);
        EXPECT_EQ(FieldForm(field, *c.record), c.value);
        EXPECT_EQ(FieldTailForm(field, *c.record), c.tail);
        EXPECT_EQ(FieldFormIsNumber(field, *c.record), c.number);
        char buffer[FieldFormRoom];
        // PutFieldForm returns the end of what it wrote, so the difference is the length of the
        // form, which must fit the room given.
        EXPECT_LE(size_t(PutFieldForm(buffer, field, *c.record) - buffer), FieldFormRoom);
    }
}

TEST(FieldText, RefusesWhatCannotBeStoredAndLeavesTheRecord) {
    // The text "a\0b" is built with its length, since a plain literal would stop at the zero.
    // Digits alone do not make a number acceptable: "00000001" is refused for its length although
    // its value would fit. The 20 opaque bytes need 40 hex digits, so "00" is too short and 40 g's
    // fail as hex.
    struct Case {
        const char* field;
        std::string value, tail, message;
    };
    const Case cases[] = {
        {"TimesCalled", "65536", "", "not a number from 0 to 65535"},
        {"TimesCalled", "-1", "", "not a number from 0 to 65535"},
        {"Flags", "+5", "", "not a number from 0 to 65535"},
        {"MsgArea", "1 2", "", "not a number from 0 to 65535"},
        {"UploadedK", "", "", "not a number from 0 to 65535"},
        {"DownloadedK", "00000001", "", "not a number from 0 to 65535"},
        {"Credit", "32768", "", "not a number from -32768 to 32767"},
        {"Debit", "-", "", "not a number from -32768 to 32767"},
        {"Privilege", "Wizard", "", "not a privilege name or a number from -32768 to 32767"},
        {"Privilege", "-32769", "", "not a privilege name or a number from -32768 to 32767"},
        {"Name", std::string(37, 'a'), "", "longer than its field (37 of 36 bytes)"},
        {"Name", std::string("a\0b", 3), "", "a zero byte inside the text"},
        {"Name", "Ann", "zz", "malformed hex in NameTail"},
        {"City", "Waco", "abc", "malformed hex in CityTail"},
        {"Password", std::string(15, 'p'), "01", "text and tail longer than the field"},
        {"OpaqueText", "00", "", "needs 20 bytes of hex"},
        {"OpaqueText", std::string(40, 'g'), "", "malformed hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.value + "\" / \"" + c.tail + "\"");
        UserRecord record = Filled(0xA5);
        // The whole record is compared afterwards, so a value that is good on its own, like "Ann"
        // with the bad tail "zz", must not be written before the tail is refused.
        const UserRecord before = record;
        EXPECT_EQ(ParseFieldForm(*FieldByName(c.field), c.value, c.tail, &record), c.message);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
    // What a sysop types by hand is taken too: a level's name in any case.
    UserRecord record = Filled(0);
    EXPECT_EQ(ParseFieldForm(*FieldByName("Privilege"), "sYsOp", "", &record), "");
    EXPECT_EQ(SignedWord(record.Privilege), Sysop);
    // The lowest value of the range is accepted, next to the refusal of -32769 for the privilege
    // in the table above.
    EXPECT_EQ(ParseFieldForm(*FieldByName("Credit"), "-32768", "", &record), "");
    EXPECT_EQ(SignedWord(record.Credit), -32768);
}

}  // namespace
