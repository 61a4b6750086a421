// A field's text form, written straight into the caller's buffer so an
// export of 65535 records costs no allocation per field, and its parser.
// Numbers are read strictly: digits with an optional minus sign, no
// blanks, no plus, and never more than the 16 bits a field holds.
#include "userfile/fieldtext.h"

#include <cstring>

namespace {

// Writes a record field as text and reads it back, choosing the form by the field's Kind. The Put
// functions write at p without a bound check and return the new end, so calls can be chained and
// the caller must provide the room. FieldForm and FieldTailForm wrap them for callers that want a
// string. ParseFieldForm goes the other way and finishes its checks before it changes the record,
// which is how a refused value leaves the record as it was.
const char HexDigits[] = "0123456789abcdef";

// Each byte's two hex digits, made once: an export writes some 40 of them
// per record.
struct HexPairs {
    // Two characters a byte with no zero after them, so a pair is copied by count and not as a
    // string.
    char Pair[256][2];
    HexPairs() {
        for (int b = 0; b < 256; ++b) {
            Pair[b][0] = HexDigits[b >> 4];
            Pair[b][1] = HexDigits[b & 15];
        }
    }
};
// Filled during static initialisation, so another file's static initialisers must not count on it.
const HexPairs Hex;

}  // namespace

char* PutUnsigned(char* p, unsigned long value) {
    char digits[24];
    int n = 0;
    // The digits come out lowest first and are then copied in reverse. The test sits at the end so
    // that 0 still gives one digit.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *p++ = digits[--n];
    return p;
}

char* PutSigned(char* p, long value) {
    if (value >= 0) return PutUnsigned(p, (unsigned long)value);
    *p++ = '-';
    return PutUnsigned(p, (unsigned long)(-value));
}

char* PutMoney(char* p, long cents) {
    // The sign is written apart because the dollars alone can lose it: -5 cents has 0 dollars and
    // must give -0.05.
    if (cents < 0) *p++ = '-';
    unsigned long amount = (unsigned long)(cents < 0 ? -cents : cents);
    p = PutUnsigned(p, amount / 100);
    *p++ = '.';
    *p++ = char('0' + amount % 100 / 10);
    *p++ = char('0' + amount % 10);
    return p;
}

char* PutHex(char* p, const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 2) std::memcpy(p, Hex.Pair[bytes[i]], 2);
    return p;
}

namespace {

// A text that fills its field has no zero, and its length is then the whole size.
size_t TextLength(const unsigned char* text, size_t size) {
    const void* zero = std::memchr(text, 0, size);
    return zero ? size_t((const unsigned char*)zero - text) : size;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseNumber(const std::string& text, long low, long high, long* value) {
    // The length limit comes before the conversion, so n stays below ten million and cannot
    // overflow. Leading zeros count towards the seven characters.
    if (text.empty() || text.size() > 7) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A minus sign alone is not a number.
    if (i == text.size()) return false;
    long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
    }
    if (text[0] == '-') n = -n;
    if (n < low || n > high) return false;
    *value = n;
    return true;
}

std::string StoreText(const RecordField& field, const std::string& text, const std::string& tail,
                      unsigned char* at) {
    // The text would read back cut short at that zero, and the rest would turn into tail.
    if (text.find('\0') != std::string::npos) return "a zero byte inside the text";
    if (text.size() > field.Size)
        return "longer than its field (" + std::to_string(text.size()) + " of " + std::to_string(field.Size) +
               " bytes)";
    std::string tailBytes;
    if (!ParseHexBytes(tail, &tailBytes)) return "malformed hex in " + std::string(field.Name) + TailSuffix;
    // The 1 is the zero between text and tail: 3 bytes of text and 2 of tail need 6. Without a
    // tail the text may fill the field and has no zero.
    if (!tailBytes.empty() && text.size() + 1 + tailBytes.size() > field.Size)
        return "text and tail longer than the field";
    // Clearing the field first supplies the zero after the text and the end zeros that
    // PutFieldTail leaves off.
    std::memset(at, 0, field.Size);
    std::memcpy(at, text.data(), text.size());
    if (!tailBytes.empty()) std::memcpy(at + text.size() + 1, tailBytes.data(), tailBytes.size());
    return "";
}

}  // namespace


bool FieldFormIsNumber(const RecordField& field, const UserRecord& record) {
    switch (field.Kind) {
    case FieldText:
    case FieldStamp:
    case FieldOpaque: return false;
    // Follows PutFieldForm, which writes a level off the table as a number.
    case FieldPrivilege: return PrivilegeName(int(FieldWord(field, record))) == nullptr;
    case FieldNumber:
    case FieldSigned:
    case FieldMoney:
    case FieldFlags: return true;
    }
    return true;
}

char* PutFieldForm(char* p, const RecordField& field, const UserRecord& record) {
    const unsigned char* at = FieldBytes(field, record);
    switch (field.Kind) {
    case FieldText:
    case FieldStamp: {
        size_t length = TextLength(at, field.Size);
        std::memcpy(p, at, length);
        return p + length;
    }
    case FieldOpaque: return PutHex(p, at, field.Size);
    case FieldNumber:
    case FieldFlags: return PutUnsigned(p, (unsigned long)FieldWord(field, record));
    // Money is written here as plain cents, -305 and not -3.05, because ParseNumber takes no
    // decimal point.
    case FieldSigned:
    case FieldMoney: return PutSigned(p, FieldWord(field, record));
    case FieldPrivilege:
        if (const char* name = PrivilegeName(int(FieldWord(field, record)))) {
            size_t n = std::strlen(name);
            std::memcpy(p, name, n);
            return p + n;
        }
        return PutSigned(p, FieldWord(field, record));
    }
    return p;
}

char* PutFieldTail(char* p, const RecordField& field, const UserRecord& record) {
    if (!FieldHasTail(field)) return p;
    const unsigned char* at = FieldBytes(field, record);
    size_t length = TextLength(at, field.Size);
    // A text that fills the field has nothing behind it, and length + 1 would lie past its end.
    if (length >= field.Size) return p;
    // Drops zeros from the end but keeps those inside the tail. In a field of 8 bytes holding Al,
    // a zero, hex 41 and four zeros, length is 2, end falls from 8 to 4, and the one byte left
    // gives 41.
    size_t end = field.Size;
    while (end > length + 1 && at[end - 1] == 0) --end;
    return PutHex(p, at + length + 1, end - length - 1);
}

std::string FieldForm(const RecordField& field, const UserRecord& record) {
    char form[FieldFormRoom];
    return std::string(form, PutFieldForm(form, field, record));
}

std::string FieldTailForm(const RecordField& field, const UserRecord& record) {
    char form[FieldFormRoom];
    return std::string(form, PutFieldTail(form, field, record));
}

std::string ParseFieldForm(const RecordField& field, const std::string& value, const std::string& tail,
                           UserRecord* record) {
    unsigned char* at = FieldBytes(field, record);
    long number = 0;
    switch (field.Kind) {
    case FieldText:
    case FieldStamp: return StoreText(field, value, tail, at);
    case FieldOpaque: {
        std::string bytes;
        if (!ParseHexBytes(value, &bytes)) return "malformed hex";
        // The size must match exactly, since the copy below takes field.Size bytes.
        if (bytes.size() != field.Size) return "needs " + std::to_string(field.Size) + " bytes of hex";
        std::memcpy(at, bytes.data(), field.Size);
        return "";
    }
    case FieldNumber:
    case FieldFlags:
        if (!ParseNumber(value, 0, 65535, &number)) return "not a number from 0 to 65535";
        break;
    case FieldSigned:
    case FieldMoney:
        if (!ParseNumber(value, -32768, 32767, &number)) return "not a number from -32768 to 32767";
        break;
    case FieldPrivilege: {
        int16_t level;
        // The name is tried first; a level off the table comes as a number and is read by
        // ParseNumber.
        if (PrivilegeByName(value.c_str(), &level))
            number = level;
        else if (!ParseNumber(value, -32768, 32767, &number))
            return "not a privilege name or a number from -32768 to 32767";
        break;
    }
    }
    // Texts, stamps and opaque bytes have returned by now, and the number has passed its 16-bit
    // check, so SetFieldWord cuts nothing off.
    SetFieldWord(field, record, number);
    return "";
}

bool ParseHexBytes(const std::string& text, std::string* bytes) {
    // An even length also guarantees that text[i + 1] exists. Empty text passes and gives no
    // bytes, which is how StoreText sees a field without a tail.
    if (text.size() % 2) return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        // The pairs before a bad digit are already in bytes, so its content counts only when the
        // result is true.
        if (high < 0 || low < 0) return false;
        bytes->push_back(char(high * 16 + low));
    }
    return true;
}
