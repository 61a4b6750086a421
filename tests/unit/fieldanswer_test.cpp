// The answer form of the fields: what an answer starts from reads back as
// the very bytes the field holds, for every field an answer changes and
// values at the edges of each, so an answer's start edited back to what it
// was, or set given what its dry run printed, never changes a record
// (texts in the capitalised form their rule stores). The answers
// themselves, good and bad, are one table run on the editor and through
// set (tests/e2e/users/field_answers_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/callerfile.h"
#include "userfile/fieldanswer.h"
#include "userfile/fields.h"

namespace {

std::vector<UserRecord> Records() {
    UserRecord plain = MakeCaller("Ann Able", "Waco Tx", "14 Feb 95  08:15:42");
    UserRecord edges =
        MakeCaller("Zo\x89 O-neil", "St Paul", "29 Feb 00  23:59:59", -32768, -32768, 0xFFFF);
    SetWord(edges.TimesCalled, 65535);
    SetWord(edges.Debit, 32767);
    SetWord(edges.MsgArea, 65535);
    SET_TEXT(edges, FirstCalled, "01 Jan 80  00:00:00");
    UserRecord odd = MakeCaller("Bob", "", "31 Dec 79  00:00:00", 7, -5);
    SetWord(odd.Debit, 5);
    // Bytes behind a text's zero, which giving the value back must keep.
    odd.City[3] = 'x';
    return {plain, edges, odd};
}

TEST(FieldAnswer, EveryValueReadsBackAsTheBytesItCameFrom) {
    for (const UserRecord& record : Records()) {
        for (size_t i = 0; i < RecordFieldCount; ++i) {
            const RecordField& field = RecordFields[i];
            if (!FieldTakesAnswer(field)) continue;
            std::string text = FieldAnswerText(field, record);
            UserRecord again = record;
            AnswerOutcome outcome = StoreFieldAnswer(field, text.c_str(), '/', &again);
            EXPECT_EQ(outcome, AnswerStored) << field.Name << " \"" << text << "\"";
            EXPECT_EQ(std::memcmp(&again, &record, RecordSize), 0)
                << field.Name << " \"" << text << "\"";
        }
    }
}

TEST(FieldAnswer, TheBoardsOwnBytesTakeNoAnswer) {
    UserRecord record = Records()[0], before = record;
    for (const char* name : {"OpaqueText", "OpaqueWordA", "OpaqueWordG"}) {
        const RecordField& field = *FieldByName(name);
        EXPECT_FALSE(FieldTakesAnswer(field)) << name;
        EXPECT_EQ(StoreFieldAnswer(field, "0", '/', &record), AnswerNotEditable) << name;
    }
    EXPECT_EQ(std::memcmp(&record, &before, RecordSize), 0);
}

}  // namespace
