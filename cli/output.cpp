// The output buffer and the text forms. Listing and exporting the largest
// file must take less time than reading it 180 bytes at a time, so every
// form here is a table lookup or a short loop into the buffer, with no
// formatted printing.
#include "cli/output.h"

#include <cstring>
#include <string>

#include "userfile/cp437.h"
#include "system/files.h"

// Gathers standard output in one fixed buffer and turns field text, numbers and hex into the bytes
// that go there. The Out functions append at Fill and flush when room runs out, while the Put
// functions write at a pointer the caller supplies. OutReserve and OutAdvance join the two:
// reserve room, let a Put function write there, then hand back its end. Two 256-entry tables, each
// filled at first use, hold the UTF-8 and JSON forms, the second built from the first. A short
// write sets OutputFailed, which nothing here clears, so a caller may check once at the end.
bool TextIsUtf8 = false;
bool OutputFailed = false;

namespace {

const int StandardOutput = 1;
const size_t BufferSize = 1 << 16;
char Buffer[BufferSize];
size_t Fill = 0;

}  // namespace

// Made once, at first use.
const Utf8Form* Cp437Utf8Forms() {
    static Utf8Form forms[256];
    static bool made = false;
    if (!made) {
        for (unsigned c = 0; c < 256; ++c) forms[c].Length = (unsigned char)Cp437ToUtf8((unsigned char)c, forms[c].Bytes);
        made = true;
    }
    return forms;
}

namespace {

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// Appends one CP437 byte in the chosen form.
inline void OutCharacter(unsigned char c, bool utf8) {
    if (!utf8 || c < 0x80) {
        if (Fill == BufferSize) OutFlush();
        Buffer[Fill++] = char(c);
        return;
    }
    const Utf8Form& form = Cp437Utf8Forms()[c];
    OutBytes(form.Bytes, form.Length);
}

}  // namespace

// The buffer is emptied even when the write falls short, so output can go on without overrunning
// it; the failure stays in OutputFailed and every later flush returns false.
bool OutFlush() {
    if (Fill && FileWrite(StandardOutput, Buffer, unsigned(Fill)) != Fill) OutputFailed = true;
    Fill = 0;
    return !OutputFailed;
}

void OutDiscard() { Fill = 0; }

// Fill does not move until OutAdvance, so no other Out call may come between the two: it would
// write into the same room.
char* OutReserve(size_t count) {
    if (count > BufferSize - Fill) OutFlush();
    return Buffer + Fill;
}

void OutAdvance(char* end) { Fill = size_t(end - Buffer); }

namespace {

// Each CP437 byte as it stands inside a JSON string: itself, escaped, or
// its UTF-8 character. Made once; an export writes some hundred a record.
struct JsonForm {
    unsigned char Length;
    char Bytes[7];
};

const JsonForm* JsonForms() {
    static JsonForm forms[256];
    static bool made = false;
    if (!made) {
        static const char digits[] = "0123456789abcdef";
        const Utf8Form* utf8 = Cp437Utf8Forms();
        for (unsigned c = 0; c < 256; ++c) {
            JsonForm& f = forms[c];
            if (c == '"' || c == '\\') {
                f = JsonForm{2, {'\\', char(c)}};
            } else if (IsControl((unsigned char)c)) {
                f = JsonForm{6, {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]}};
            } else {
                f.Length = utf8[c].Length;
                std::memcpy(f.Bytes, utf8[c].Bytes, 3);
            }
        }
        made = true;
    }
    return forms;
}

}  // namespace

// Each copy writes seven bytes though a form has at most six. The spare byte falls where the
// closing quote goes, so 6 * size + 2 still suffices: for size 1, 1 + 7 = 8.
char* PutJsonText(char* p, const char* field, size_t size) {
    const JsonForm* forms = JsonForms();
    size_t length = TextLength(field, size);
    *p++ = '"';
    for (size_t i = 0; i < length; ++i) {
        const JsonForm& form = forms[(unsigned char)field[i]];
        // Whole form copied, only its length kept: no branch per byte.
        std::memcpy(p, form.Bytes, sizeof form.Bytes);
        p += form.Length;
    }
    *p++ = '"';
    return p;
}

char* PutCsvText(char* p, const char* field, size_t size) {
    const Utf8Form* forms = Cp437Utf8Forms();
    size_t length = TextLength(field, size);
    // A blank at either end also forces quotes, so that a reader that trims fields keeps it.
    bool quote = length > 0 && (field[0] == ' ' || field[length - 1] == ' ');
    for (size_t i = 0; i < length && !quote; ++i)
        quote = field[i] == ',' || field[i] == '"' || field[i] == '\r' || field[i] == '\n';
    if (quote) *p++ = '"';
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)field[i];
        if (c == '"') *p++ = '"';
        if (c < 0x80 || !TextIsUtf8) {
            *p++ = char(c);
        } else {
            // Three bytes are copied whatever the length; p moves by the length alone, so the next
            // write covers the excess.
            std::memcpy(p, forms[c].Bytes, 3);
            p += forms[c].Length;
        }
    }
    if (quote) *p++ = '"';
    return p;
}

void OutBytes(const char* bytes, size_t count) {
    if (count > BufferSize - Fill) {
        OutFlush();
        // Larger than the whole buffer: written directly, after the flush above so that the order
        // holds.
        if (count > BufferSize) {
            if (FileWrite(StandardOutput, bytes, unsigned(count)) != count) OutputFailed = true;
            return;
        }
    }
    std::memcpy(Buffer + Fill, bytes, count);
    Fill += count;
}

void OutString(const char* text) { OutBytes(text, std::strlen(text)); }

void OutChar(char c) {
    if (Fill == BufferSize) OutFlush();
    Buffer[Fill++] = c;
}

// Digits fill the array from its end: 305 puts 5, 0, 3 at indexes 23, 22, 21, and output starts at
// 24 - 3. The loop runs once even for 0, giving "0".
void OutUnsigned(unsigned long value) {
    char digits[24];
    int n = 0;
    do {
        digits[sizeof digits - 1 - n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    OutBytes(digits + sizeof digits - n, size_t(n));
}

void OutSigned(long value) {
    if (value < 0) {
        OutChar('-');
        OutUnsigned((unsigned long)(-value));
    } else {
        OutUnsigned((unsigned long)value);
    }
}

void OutHex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        if (Fill + 2 > BufferSize) OutFlush();
        Buffer[Fill++] = digits[bytes[i] >> 4];
        Buffer[Fill++] = digits[bytes[i] & 15];
    }
}

// The sign goes out first, since -5 / 100 is 0 and would lose it: -5 gives "-0.05".
void OutMoney(int cents) {
    if (cents < 0) {
        OutChar('-');
        cents = -cents;
    }
    OutUnsigned(unsigned(cents / 100));
    OutChar('.');
    OutChar(char('0' + cents % 100 / 10));
    OutChar(char('0' + cents % 10));
}

void OutPadding(int width) {
    for (int i = 0; i < width; ++i) OutChar(' ');
}

size_t TextLength(const char* field, size_t size) {
    const void* zero = std::memchr(field, 0, size);
    return zero ? size_t((const char*)zero - field) : size;
}

// Columns count CP437 bytes, not the bytes written, so a character of three UTF-8 bytes is still
// one column and padding worked out from the result lines up.
int OutText(const char* field, size_t size, char placeholder, int maxColumns) {
    size_t length = TextLength(field, size);
    int columns = 0;
    for (size_t i = 0; i < length && columns < maxColumns; ++i, ++columns) {
        unsigned char c = (unsigned char)field[i];
        if (placeholder && IsControl(c)) c = (unsigned char)placeholder;
        OutCharacter(c, TextIsUtf8);
    }
    return columns;
}

void OutCsvText(const char* field, size_t size) { OutAdvance(PutCsvText(OutReserve(4 * size + 2), field, size)); }

void OutJsonText(const char* field, size_t size) { OutAdvance(PutJsonText(OutReserve(6 * size + 2), field, size)); }

void OutJsonString(const char* text) { OutJsonText(text, std::strlen(text)); }

std::string CountOf(unsigned long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
