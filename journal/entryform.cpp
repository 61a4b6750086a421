// Entries from slot changes, and field values both ways. Mark old makes an
// entry for nearly every record of a large file in one run, so the forms
// are written into reused strings with no formatted printing.
#include "journal/entryform.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/calendar.h"
#include "userfile/cp437.h"
#include "userfile/fieldtext.h"

namespace {

void PutName(const UserRecord& r, std::string* name) {
    name->clear();
    for (size_t i = 0; i < sizeof r.Name && r.Name[i]; ++i) {
        char bytes[3];
        name->append(bytes, Cp437ToUtf8((unsigned char)r.Name[i], bytes));
    }
}

uint64_t Mix(uint64_t hash, const void* bytes, size_t count) {
    const unsigned char* p = (const unsigned char*)bytes;
    for (size_t i = 0; i < count; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

uint64_t MixValue(uint64_t hash, const FormValue& v) {
    hash = Mix(hash, &v.IsNumber, 1);
    if (v.IsNumber) return Mix(hash, &v.Number, sizeof v.Number);
    hash = Mix(hash, v.Text.data(), v.Text.size() + 1);
    return Mix(hash, v.Tail.data(), v.Tail.size() + 1);
}

int64_t UndoesOf(const std::vector<JournalUndoTag>& tags, uint32_t number, int field) {
    for (const JournalUndoTag& t : tags)
        if ((t.Number == number || t.Number == 0) && t.Field == field) return t.Undoes;
    return 0;
}

}  // namespace

std::string TextUtf8(const char* field, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && field[i]; ++i) {
        char bytes[3];
        out.append(bytes, Cp437ToUtf8((unsigned char)field[i], bytes));
    }
    return out;
}

std::string Utf8ToText(const std::string& utf8, bool* ok) {
    std::string out;
    *ok = true;
    for (size_t i = 0; i < utf8.size();) {
        size_t used;
        int c = Utf8ToCp437(utf8.data() + i, utf8.size() - i, &used);
        if (c < 0) {
            *ok = false;
            return "";
        }
        out += char(c);
        i += used;
    }
    return out;
}

void FieldValue(int field, const UserRecord& record, FormValue* value) {
    const RecordField& f = RecordFields[field];
    char form[FieldFormRoom + 1];
    value->Tail.clear();
    if (FieldHasTail(f)) {
        value->IsNumber = false;
        value->Number = 0;
        value->Text.clear();
        const char* text = (const char*)FieldBytes(f, record);
        for (size_t i = 0; i < f.Size && text[i]; ++i) {
            char bytes[3];
            value->Text.append(bytes, Cp437ToUtf8((unsigned char)text[i], bytes));
        }
        char* end = PutFieldTail(form, f, record);
        value->Tail.assign(form, size_t(end - form));
        return;
    }
    char* end = PutFieldForm(form, f, record);
    *end = 0;
    value->IsNumber = FieldFormIsNumber(f, record);
    if (value->IsNumber) {
        value->Number = std::strtoll(form, nullptr, 10);
        value->Text.clear();
    } else {
        value->Number = 0;
        value->Text.assign(form, size_t(end - form));
    }
}

std::string StoreFieldValue(int field, const FormValue& value, UserRecord* record) {
    const RecordField& f = RecordFields[field];
    std::string text;
    if (value.IsNumber) {
        text = std::to_string(value.Number);
    } else if (FieldHasTail(f)) {
        bool ok;
        text = Utf8ToText(value.Text, &ok);
        if (!ok) return "a character the board's character set does not have";
    } else {
        text = value.Text;
    }
    return ParseFieldForm(f, text, value.Tail, record);
}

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

size_t BuildEntries(const SlotChange& change, const std::vector<JournalUndoTag>& tags,
                    std::vector<PendingEntry>* entries) {
    size_t count = 0;
    auto next = [&]() -> PendingEntry& {
        if (entries->size() <= count) entries->resize(count + 1);
        PendingEntry& e = (*entries)[count++];
        e.Record = change.Number;
        e.Field = -1;
        e.Bytes = nullptr;
        e.Undoes = 0;
        return e;
    };
    if (change.Kind == SlotRewritten) {
        for (size_t i = 0; i < RecordFieldCount; ++i) {
            if (!FieldDiffers(RecordFields[i], *change.Before, *change.After)) continue;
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
        if (change.Kind == SlotRemoved) e.Bytes = change.Before;
        e.Undoes = UndoesOf(tags, change.Number, -1);
    }
    return count;
}

uint64_t EntryHash(const PendingEntry& e) {
    uint64_t hash = 14695981039346656037ull;
    hash = Mix(hash, &e.Record, sizeof e.Record);
    hash = Mix(hash, &e.Field, sizeof e.Field);
    hash = Mix(hash, e.Name.data(), e.Name.size() + 1);
    hash = Mix(hash, &e.Undoes, sizeof e.Undoes);
    if (e.Bytes) hash = Mix(hash, e.Bytes, RecordSize);
    if (e.Field >= 0) hash = MixValue(MixValue(hash, e.Old), e.New);
    return hash;
}

void BindFormValue(sqlite3_stmt* s, int index, const FormValue& v) {
    if (v.IsNumber)
        sqlite3_bind_int64(s, index, v.Number);
    else
        sqlite3_bind_text(s, index, v.Text.data(), int(v.Text.size()), SQLITE_STATIC);
}

void BindTail(sqlite3_stmt* s, int index, const std::string& tail) {
    if (tail.empty())
        sqlite3_bind_null(s, index);
    else
        sqlite3_bind_text(s, index, tail.data(), int(tail.size()), SQLITE_STATIC);
}

void ColumnFormValue(sqlite3_stmt* s, int valueColumn, int tailColumn, FormValue* v) {
    v->IsNumber = sqlite3_column_type(s, valueColumn) == SQLITE_INTEGER;
    v->Number = v->IsNumber ? sqlite3_column_int64(s, valueColumn) : 0;
    const unsigned char* text = v->IsNumber ? nullptr : sqlite3_column_text(s, valueColumn);
    v->Text = text ? (const char*)text : "";
    const unsigned char* tail = sqlite3_column_text(s, tailColumn);
    v->Tail = tail ? (const char*)tail : "";
}

std::string UtcText(int64_t seconds) {
    ClockReading r;
    UtcReadingOf(seconds, &r);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", r.Year, r.Month, r.Day, r.Hour, r.Minute,
                  r.Second);
    return text;
}
