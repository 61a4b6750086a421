// One change as the journal keeps it: the entries a slot's change makes
// (one per field whose bytes differ, or one for a whole record), each
// value in the field's text form, as export --format json gives it, and
// back again. Texts are kept as UTF-8, so the database reads as text.
#ifndef SYSOP_JOURNAL_ENTRYFORM_H
#define SYSOP_JOURNAL_ENTRYFORM_H

#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "userfile/fields.h"
#include "userfile/write.h"

struct sqlite3_stmt;

// A field's value: a number where its form is one, else text; and the
// hex of a text's bytes behind its zero ("" for none).
struct FormValue {
    bool IsNumber = false;
    int64_t Number = 0;
    std::string Text;
    std::string Tail;
};

struct PendingEntry {
    uint32_t Record = 0;
    std::string Name;              // the caller's name as UTF-8
    int Field = -1;                // index in RecordFields; -1 for a whole record
    FormValue Old, New;
    const UserRecord* Bytes = nullptr;  // a purged record's bytes
    int64_t Undoes = 0;
};

// The form of field (index in RecordFields) in record.
void FieldValue(int field, const UserRecord& record, FormValue* value);

// Stores value into the field of record. "" when stored; otherwise why
// not, with record untouched.
std::string StoreFieldValue(int field, const FormValue& value, UserRecord* record);

// True when both are the same form.
bool SameValue(const FormValue& a, const FormValue& b);

// UTF-8 text as a JSON string, quotes included.
std::string JsonQuoted(const std::string& utf8);

// The value as JSON (a bare number or a quoted string) and as plain text.
std::string ValueJson(const FormValue& value);
std::string ValueText(const FormValue& value);


// Puts the entries change makes into entries from index first on (reusing
// its elements) and returns how many; tags give each its Undoes.
size_t BuildEntries(const SlotChange& change, const std::vector<JournalUndoTag>& tags,
                    std::vector<PendingEntry>* entries, size_t first = 0);

// A hash of a slot's change (its kind, number, bytes before and after)
// and the undo tags that give its entries their Undoes, to tell a write
// from a staged one without making its entries again.
uint64_t ChangeHash(const SlotChange& change, const std::vector<JournalUndoTag>& tags);

// Binds a value, or a tail (null when empty), to a statement's parameter.
void BindFormValue(sqlite3_stmt* statement, int index, const FormValue& value);
void BindTail(sqlite3_stmt* statement, int index, const std::string& tail);
// Reads a value and a tail column back.
void ColumnFormValue(sqlite3_stmt* statement, int valueColumn, int tailColumn, FormValue* value);

// UTC seconds as "2026-12-24T20:15:00Z".
std::string UtcText(int64_t seconds);

#endif
