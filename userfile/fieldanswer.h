// The answer form of each field, both ways: the text an answer to a field
// starts from, and how an answer is checked and stored. The editor's
// prompts and the shell's `set FIELD=VALUE` both read these rules, so a
// value the form takes the shell takes too, stored alike. Texts follow
// the field table's edit rule (words, length, capitals, cut at the switch
// character); numbers are whole and within the rule's range; money is
// dollars with up to two decimals; dates are "DD Mon YY", "YYYY-MM-DD",
// either with a time "HH:MM" or "HH:MM:SS", stored as the board's stamp
// "24 Dec 26  02:15:00"; a privilege is a level's name or its number.
// Answers are the board's code page 437 bytes: the caller converts what
// was typed. The words the answer is read by are userfile/words.h's.
#ifndef SYSOP_USERFILE_FIELDANSWER_H
#define SYSOP_USERFILE_FIELDANSWER_H

#include <string>

#include "userfile/fields.h"
#include "userfile/record.h"

enum AnswerOutcome {
    AnswerStored,       // the field holds the answer (untouched when it gave the value back)
    AnswerTooLong,      // a text longer than the rule's characters
    AnswerWordCount,    // a text of fewer or more words than the rule's
    AnswerEmpty,        // an empty answer for a secret, which is never emptied
    AnswerBadNumber,    // not a whole number within the field's range
    AnswerBadAmount,    // not dollars with up to two decimals, -327.68 to 327.67
    AnswerBadDate,      // not a real day and time from 1980 to 2079 in a form that is read
    AnswerBadLevel,     // not a level's name nor a number from -32768 to 32767
    AnswerNotEditable,  // the board's own bytes, which take no answer
};

// True for the fields an answer may change: all but the board's own bytes.
bool FieldTakesAnswer(const RecordField& field);

// How a typed text fits rule: AnswerTooLong for more than rule.MaxLength
// characters, AnswerWordCount for words outside rule.MinWords to
// rule.MaxWords, else AnswerStored. Field entry asks again on either.
AnswerOutcome CheckTextAnswer(const EditRule& rule, const char* text);

// The field's value as an answer to it starts, and reads back as the same
// value: a text's characters up to its zero, a number in decimal, money
// in dollars ("2.00", "-3.05"), a stamp as it stands, a level's name (a
// number off the table). "" for the board's own bytes.
std::string FieldAnswerText(const RecordField& field, const UserRecord& record);

// Stores answer into the field of record by the field's rules. On
// AnswerStored the field holds the new value; an answer that gives the
// value the field shows leaves its bytes as they were (those behind a
// text's zero too). Every other outcome leaves record untouched.
AnswerOutcome StoreFieldAnswer(const RecordField& field, const char* answer, char switchChar,
                               UserRecord* record);

// The stamp "DD Mon YY  HH:MM:SS" of a date answer, into stamp (room for
// DateStampSize bytes, zero included); false, stamp untouched, for an
// answer that is no real day and time from 1980 to 2079.
bool ReadDateAnswer(const char* answer, char* stamp);

#endif
