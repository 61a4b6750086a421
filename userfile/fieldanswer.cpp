// Reading and giving the answer form of a field. The readers are strict
// about what they take (a stray letter in a number is a refusal, never a
// guess) but let blanks stand around an answer, as a typed line may have
// them.
#include "userfile/fieldanswer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "userfile/fieldtext.h"
#include "userfile/stamp.h"
#include "userfile/words.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The answer without the blanks around it.
std::string Trimmed(const char* answer) {
    const char* start = answer;
    while (IsBlank(*start)) ++start;
    const char* end = start + std::strlen(start);
    while (end > start && IsBlank(end[-1])) --end;
    return std::string(start, end);
}

// Reads digits at *p into *value, at least one and at most maxDigits;
// false on none or too many.
bool ReadDigits(const char** p, int minDigits, int maxDigits, long* value) {
    long n = 0;
    int count = 0;
    for (; IsDigit(**p); ++*p, ++count) {
        if (count == maxDigits) return false;
        n = n * 10 + (**p - '0');
    }
    if (count < minDigits) return false;
    *value = n;
    return true;
}

// A whole number from low to high, a minus sign allowed where low is
// below zero. Leading zeros count as digits, so at most ten are read.
bool ReadWhole(const std::string& text, long low, long high, long* value) {
    const char* p = text.c_str();
    bool negative = low < 0 && *p == '-';
    if (negative) ++p;
    long n;
    if (!ReadDigits(&p, 1, 10, &n) || *p) return false;
    if (negative) n = -n;
    if (n < low || n > high) return false;
    *value = n;
    return true;
}

// Dollars with up to two decimals, "$" allowed before the digits, as
// cents from low to high.
bool ReadDollars(const std::string& text, long low, long high, long* cents) {
    const char* p = text.c_str();
    bool negative = *p == '-';
    if (negative) ++p;
    if (*p == '$') ++p;
    long dollars = 0, fraction = 0;
    bool whole = IsDigit(*p);
    if (whole && !ReadDigits(&p, 1, 10, &dollars)) return false;
    if (*p == '.') {
        ++p;
        const char* start = p;
        if (!ReadDigits(&p, 1, 2, &fraction)) return false;
        if (p - start == 1) fraction *= 10;
    } else if (!whole) {
        return false;
    }
    if (*p) return false;
    long n = dollars * 100 + fraction;
    if (negative) n = -n;
    if (n < low || n > high) return false;
    *cents = n;
    return true;
}

// The time after a date: nothing (midnight), or HH:MM with :SS or not,
// after one blank or more.
bool ReadTime(const char* p, int* hour, int* minute, int* second) {
    *hour = *minute = *second = 0;
    if (*p == 0) return true;
    if (!IsBlank(*p)) return false;
    while (IsBlank(*p)) ++p;
    long h, m, s = 0;
    if (!ReadDigits(&p, 1, 2, &h) || *p++ != ':' || !ReadDigits(&p, 2, 2, &m)) return false;
    if (*p == ':') {
        ++p;
        if (!ReadDigits(&p, 2, 2, &s)) return false;
    }
    if (*p || h > 23 || m > 59 || s > 59) return false;
    *hour = int(h);
    *minute = int(m);
    *second = int(s);
    return true;
}

// The month named by three letters at p, any case; 0 for none.
int MonthNamed(const char* p) {
    for (int month = 0; month < 12; ++month)
        if (strncasecmp(p, MonthTable[month].Name, 3) == 0) return month + 1;
    return 0;
}

// A text that fits its rule, as the field stores it: the characters and
// a zero, the bytes behind it left as they were, as the form stores it.
AnswerOutcome StoreText(const RecordField& field, const char* answer, char switchChar,
                        UserRecord* record) {
    AnswerOutcome fits = CheckTextAnswer(field.Rule, answer);
    if (fits != AnswerStored) return fits;
    char text[84], normalised[84];
    size_t length = std::strlen(answer);
    if (length >= sizeof text || length >= field.Size) return AnswerTooLong;
    std::memcpy(text, answer, length + 1);
    const char* value = text;
    if (field.Rule.Capitalise) {
        NormaliseWords(normalised, text, switchChar);
        value = normalised;
    }
    size_t n = std::strlen(value);
    // The form keeps the password on an empty answer, so nothing empties one.
    if (field.Secret && n == 0) return AnswerEmpty;
    unsigned char* at = FieldBytes(field, record);
    if (strnlen((const char*)at, field.Size) == n && std::memcmp(at, value, n) == 0)
        return AnswerStored;
    std::memcpy(at, value, n);
    at[n] = 0;
    return AnswerStored;
}

}  // namespace

bool FieldTakesAnswer(const RecordField& field) {
    return field.ChangedBy != ChangedByNobody && field.Kind != FieldOpaque;
}

AnswerOutcome CheckTextAnswer(const EditRule& rule, const char* text) {
    if (std::strlen(text) > size_t(rule.MaxLength)) return AnswerTooLong;
    int words = CountWords(text);
    if (words > rule.MaxWords || words < rule.MinWords) return AnswerWordCount;
    return AnswerStored;
}

std::string FieldAnswerText(const RecordField& field, const UserRecord& record) {
    // The export's form of the field, but money in dollars and no opaque
    // bytes, which no answer takes.
    if (field.Kind == FieldOpaque) return "";
    if (field.Kind != FieldMoney) return FieldForm(field, record);
    char text[16];
    return std::string(text, PutMoney(text, FieldWord(field, record)));
}

bool ReadDateAnswer(const char* answer, char* stamp) {
    std::string text = Trimmed(answer);
    const char* p = text.c_str();
    long day, month, year;
    if (IsDigit(p[0]) && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3])) {
        // YYYY-MM-DD
        if (!ReadDigits(&p, 4, 4, &year) || *p++ != '-' || !ReadDigits(&p, 2, 2, &month) ||
            *p++ != '-' || !ReadDigits(&p, 2, 2, &day))
            return false;
        if (year < 1980 || year > 2079 || month < 1 || month > 12) return false;
    } else {
        // DD Mon YY, blanks between
        if (!ReadDigits(&p, 1, 2, &day) || !IsBlank(*p)) return false;
        while (IsBlank(*p)) ++p;
        month = MonthNamed(p);
        if (month == 0) return false;
        p += 3;
        if (!IsBlank(*p)) return false;
        while (IsBlank(*p)) ++p;
        long two;
        if (!ReadDigits(&p, 2, 2, &two)) return false;
        year = two >= 80 ? 1900 + two : 2000 + two;
    }
    int hour, minute, second;
    if (!ReadTime(p, &hour, &minute, &second)) return false;
    char made[DateStampSize + 8];
    std::snprintf(made, sizeof made, "%02ld %.3s %02ld  %02d:%02d:%02d", day,
                  MonthTable[month - 1].Name, year % 100, hour, minute, second);
    StampDate date;
    if (!ReadStampDate(made, &date)) return false;  // not a real day of its month
    std::memcpy(stamp, made, DateStampSize);
    return true;
}

AnswerOutcome StoreFieldAnswer(const RecordField& field, const char* answer, char switchChar,
                               UserRecord* record) {
    if (!FieldTakesAnswer(field)) return AnswerNotEditable;
    long value = 0;
    switch (field.Kind) {
    case FieldText: return StoreText(field, answer, switchChar, record);
    case FieldStamp: {
        char stamp[DateStampSize];
        if (!ReadDateAnswer(answer, stamp)) return AnswerBadDate;
        unsigned char* at = FieldBytes(field, record);
        if (std::strncmp((const char*)at, stamp, field.Size) != 0)
            std::memcpy(at, stamp, DateStampSize);
        return AnswerStored;
    }
    case FieldNumber:
    case FieldFlags:
    case FieldSigned:
        if (!ReadWhole(Trimmed(answer), field.Rule.Low, field.Rule.High, &value))
            return AnswerBadNumber;
        break;
    case FieldMoney:
        if (!ReadDollars(Trimmed(answer), field.Rule.Low, field.Rule.High, &value))
            return AnswerBadAmount;
        break;
    case FieldPrivilege: {
        std::string text = Trimmed(answer);
        int16_t level;
        if (PrivilegeByName(text.c_str(), &level))
            value = level;
        else if (!ReadWhole(text, field.Rule.Low, field.Rule.High, &value))
            return AnswerBadLevel;
        break;
    }
    case FieldOpaque: return AnswerNotEditable;
    }
    SetFieldWord(field, record, value);
    return AnswerStored;
}
