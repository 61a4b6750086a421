// Entries from slot changes, and field values both ways. Mark old makes an
// entry for nearly every record of a large file in one run, so the forms
// are written into reused strings with no formatted printing.
#include "journal/entryform.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/calendar.h"
#include "userfile/cp437.h"
#include "userfile/fieldtext.h"

namespace {

// Code page 437 text as UTF-8 into out; the bytes of plain ASCII go as
// they are.
void PutUtf8(const char* text, size_t size, std::string* out) {
    // The text ends at its first zero or at size, since a text that fills its field has no zero.
    size_t length = 0;
    bool ascii = true;
    for (; length < size && text[length]; ++length) ascii = ascii && (unsigned char)text[length] < 0x80;
    if (ascii) {
        out->assign(text, length);
        return;
    }
    out->clear();
    for (size_t i = 0; i < length; ++i) {
        // Every character of code page 437 takes at most three bytes in UTF-8.
        char bytes[3];
        out->append(bytes, Cp437ToUtf8((unsigned char)text[i], bytes));
    }
}

void PutName(const UserRecord& r, std::string* name) { PutUtf8(r.Name, sizeof r.Name, name); }

// Calls f with each tag of number and each of number 0 (any), in tags
// sorted by number.
template <typename F>
void ForTags(const std::vector<JournalUndoTag>& tags, uint32_t number, F f) {
    // Tags of number 0 sort first; i ends up where the numbered ones begin, so the binary search
    // covers only those.
    size_t i = 0;
    for (; i < tags.size() && tags[i].Number == 0; ++i) f(tags[i]);
    if (number == 0) return;
    auto it = std::lower_bound(tags.begin() + long(i), tags.end(), number,
                               [](const JournalUndoTag& t, uint32_t n) { return t.Number < n; });
    for (; it != tags.end() && it->Number == number; ++it) f(*it);
}

// The first tag for this field that names an entry wins, and tags of number 0 are seen before the
// record's own. 0 means the change undoes nothing.
int64_t UndoesOf(const std::vector<JournalUndoTag>& tags, uint32_t number, int field) {
    int64_t undoes = 0;
    ForTags(tags, number, [&](const JournalUndoTag& t) {
        if (!undoes && t.Field == field) undoes = t.Undoes;
    });
    return undoes;
}

}  // namespace

// Every member of value is set on each path, because callers reuse the same FormValue and an old
// tail or number would otherwise show through.
void FieldValue(int field, const UserRecord& record, FormValue* value) {
    const RecordField& f = RecordFields[field];
    char form[FieldFormRoom + 1];
    value->Tail.clear();
    if (FieldHasTail(f)) {
        value->IsNumber = false;
        value->Number = 0;
        value->Text.clear();
        PutUtf8((const char*)FieldBytes(f, record), f.Size, &value->Text);
        char* end = PutFieldTail(form, f, record);
        value->Tail.assign(form, size_t(end - form));
        return;
    }
    value->IsNumber = FieldFormIsNumber(f, record);
    if (value->IsNumber) {
        // The number the form writes in decimal.
        value->Number = FieldWord(f, record);
        value->Text.clear();
    } else {
        char* end = PutFieldForm(form, f, record);
        value->Number = 0;
        value->Text.assign(form, size_t(end - form));
    }
}

// The way back from FieldValue: only fields with a tail were turned into UTF-8 there, so only they
// are turned back here. A number goes through its decimal text so that ParseFieldForm handles
// every kind of field.
std::string StoreFieldValue(int field, const FormValue& value, UserRecord* record) {
    const RecordField& f = RecordFields[field];
    std::string text;
    if (value.IsNumber) {
        text = std::to_string(value.Number);
    } else if (FieldHasTail(f)) {
        if (!Utf8TextToCp437(value.Text, &text)) return "a character the board's character set does not have";
    } else {
        text = value.Text;
    }
    return ParseFieldForm(f, text, value.Tail, record);
}

// The kind counts as well as the content: the number 5 and the text "5" differ, and so do equal
// texts with different tails.
bool SameValue(const FormValue& a, const FormValue& b) {
    if (a.IsNumber != b.IsNumber) return false;
    if (a.IsNumber) return a.Number == b.Number;
    return a.Text == b.Text && a.Tail == b.Tail;
}

std::string ValueJson(const FormValue& v) { return v.IsNumber ? std::to_string(v.Number) : JsonQuoted(v.Text); }

std::string JsonQuoted(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c == 127) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string ValueText(const FormValue& v) { return v.IsNumber ? std::to_string(v.Number) : v.Text; }

// Fills entries from index first on and returns how many it wrote. The vector never shrinks, so
// elements past that count are leftovers of earlier changes, and callers must go by the count.
size_t BuildEntries(const SlotChange& change, const std::vector<JournalUndoTag>& tags,
                    std::vector<PendingEntry>* entries, size_t first) {
    size_t count = 0;
    // Resets only the plain members; the strings keep their room for reuse. An entry that is not
    // about a field may thus still hold an earlier Old and New. The reference lasts until the next
    // call, which may move the vector.
    auto next = [&]() -> PendingEntry& {
        if (entries->size() <= first + count) entries->resize(first + count + 1);
        PendingEntry& e = (*entries)[first + count++];
        e.Record = change.Number;
        e.Field = -1;
        e.Bytes = nullptr;
        e.Undoes = 0;
        return e;
    };
    if (change.Kind == SlotRewritten) {
        const unsigned char* a = (const unsigned char*)change.Before;
        const unsigned char* b = (const unsigned char*)change.After;
        // Relies on RecordFields being in order of offset. Each changed field gives one entry,
        // however many of its bytes differ.
        for (size_t i = 0; i < RecordFieldCount; ++i) {
            // Eight bytes at a time up to the next difference, then its field.
            const RecordField& f = RecordFields[i];
            size_t at = f.Offset;
            while (at + 8 <= RecordSize && std::memcmp(a + at, b + at, 8) == 0) at += 8;
            while (at < RecordSize && a[at] == b[at]) ++at;
            // No difference is left from this field to the end of the record.
            if (at == RecordSize) break;
            // The difference lies beyond this field, so fields ending at or before it are skipped.
            // With a field at 40 to 41 and the next difference at 60, i stops just before the
            // first field that ends after 60.
            if (at >= f.Offset + f.Size) {
                while (i + 1 < RecordFieldCount && RecordFields[i + 1].Offset + RecordFields[i + 1].Size <= at) ++i;
                continue;  // the next turn starts at the field holding at
            }
            PendingEntry& e = next();
            // The caller as the write leaves it: a renamed caller is found
            // by the new name.
            PutName(*change.After, &e.Name);
            e.Field = int(i);
            FieldValue(int(i), *change.Before, &e.Old);
            FieldValue(int(i), *change.After, &e.New);
            e.Undoes = UndoesOf(tags, change.Number, int(i));
        }
    } else {
        PendingEntry& e = next();
        const UserRecord& r = change.Kind == SlotAppended ? *change.After : *change.Before;
        PutName(r, &e.Name);
        // Only the pointer is kept, so the record before the change must outlive the entry.
        if (change.Kind == SlotRemoved) e.Bytes = change.Before;
        // Field -1 matches the tags that stand for the whole slot.
        e.Undoes = UndoesOf(tags, change.Number, -1);
    }
    return count;
}

// Covers the number, the kind, both records and the matching tags. Words are read in the machine's
// byte order, so the value is not portable between machines of different order.
uint64_t ChangeHash(const SlotChange& change, const std::vector<JournalUndoTag>& tags) {
    // Four independent lanes of eight bytes: mark old hashes every record
    // it writes, and a single chain would wait on each multiply.
    uint64_t lane[4] = {0x9E3779B97F4A7C15ull ^ change.Number, 0xC2B2AE3D27D4EB4Full ^ change.Kind,
                        0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
    auto mix = [&](const UserRecord* r) {
        // 22 words of eight bytes and the last four, read where they lie.
        static_assert(RecordSize > 176 && RecordSize <= 184, "the words below cover a record");
        const unsigned char* bytes = (const unsigned char*)r;
        // Twenty words, bytes 0 to 159, five to each lane; the words at 160 and 168 and the tail
        // follow in lanes 0 to 2.
        for (int i = 0; i < 20; i += 4)
            for (int k = 0; k < 4; ++k) {
                uint64_t word;
                std::memcpy(&word, bytes + 8 * (i + k), 8);
                lane[k] = (lane[k] ^ word) * 0xFF51AFD7ED558CCDull;
            }
        // tail starts at zero because the last copy fills only part of it.
        uint64_t word, tail = 0;
        std::memcpy(&word, bytes + 160, 8);
        lane[0] = (lane[0] ^ word) * 0xFF51AFD7ED558CCDull;
        std::memcpy(&word, bytes + 168, 8);
        lane[1] = (lane[1] ^ word) * 0xFF51AFD7ED558CCDull;
        std::memcpy(&tail, bytes + 176, RecordSize - 176);
        lane[2] = (lane[2] ^ tail) * 0xFF51AFD7ED558CCDull;
    };
    if (change.Before) mix(change.Before);
    // Marks the border between the two records, so bytes seen before the change mix differently
    // from the same bytes seen after it.
    lane[0] ^= 1;
    if (change.After) mix(change.After);
    // The different shifts keep lanes with equal values from cancelling each other out.
    uint64_t hash = lane[0] ^ (lane[1] >> 1) ^ (lane[2] << 1) ^ (lane[3] >> 7);
    hash = (hash ^ (hash >> 31)) * 0xC4CEB9FE1A85EC53ull;
    ForTags(tags, change.Number, [&](const JournalUndoTag& t) {
        // The field number sits in the top 16 bits, away from small entry numbers: field 3 gives 3
        // shifted left by 48, and -1 sets all 16.
        hash = (hash ^ uint64_t(t.Undoes) ^ uint64_t(t.Field) << 48) * 0xC4CEB9FE1A85EC53ull;
    });
    return hash ^ (hash >> 29);
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so v must stay alive and unchanged
// until the statement has run or is bound anew.
void BindFormValue(sqlite3_stmt* s, int index, const FormValue& v) {
    if (v.IsNumber)
        sqlite3_bind_int64(s, index, v.Number);
    else
        sqlite3_bind_text(s, index, v.Text.data(), int(v.Text.size()), SQLITE_STATIC);
}

// An empty tail is stored as NULL, which ColumnFormValue reads back as empty. The text is not
// copied here either.
void BindTail(sqlite3_stmt* s, int index, const std::string& tail) {
    if (tail.empty())
        sqlite3_bind_null(s, index);
    else
        sqlite3_bind_text(s, index, tail.data(), int(tail.size()), SQLITE_STATIC);
}

void ColumnFormValue(sqlite3_stmt* s, int valueColumn, int tailColumn, FormValue* v) {
    // The type is asked first, since sqlite3_column_text may convert the value and leave its type
    // undefined.
    v->IsNumber = sqlite3_column_type(s, valueColumn) == SQLITE_INTEGER;
    v->Number = v->IsNumber ? sqlite3_column_int64(s, valueColumn) : 0;
    const unsigned char* text = v->IsNumber ? nullptr : sqlite3_column_text(s, valueColumn);
    // The text is copied because SQLite's pointer holds only until the next step, reset or
    // finalize.
    v->Text = text ? (const char*)text : "";
    const unsigned char* tail = sqlite3_column_text(s, tailColumn);
    v->Tail = tail ? (const char*)tail : "";
}

// The zero-padded fields, largest unit first, make texts with four-digit years sort in time order.
// A reading of 1984, 7, 10, 9, 5, 0 gives 1984-07-10T09:05:00Z.
std::string UtcText(int64_t seconds) {
    ClockReading r;
    UtcReadingOf(seconds, &r);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", r.Year, r.Month, r.Day, r.Hour, r.Minute,
                  r.Second);
    return text;
}
