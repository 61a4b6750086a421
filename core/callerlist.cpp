// The caller list's data. A record becomes a few numbers and its name and
// city, so 65535 callers take a few megabytes, not a copy of the file; the
// sorts order record numbers by those values, and the where is left to the
// query language, which reads the file itself.
#include "core/callerlist.h"

#include <algorithm>
#include <cstring>

#include "query/query.h"
#include "system/files.h"
#include "userfile/find.h"
#include "userfile/stamp.h"
#include "userfile/walk.h"

namespace {

const uint32_t SecondsADay = 86400;
const int FirstYear = 1980;  // the stamps' years are 1980 to 2079

// The characters of a text field of size bytes, up to its zero.
uint8_t TextLength(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return uint8_t(n);
}

int TwoDigits(const char* at) {
    if (at[0] < '0' || at[0] > '9' || at[1] < '0' || at[1] > '9') return -1;
    return (at[0] - '0') * 10 + (at[1] - '0');
}

// Seconds into the day of a stamp's "HH:MM:SS"; a time that does not read
// as one counts as midnight, as the query language's LastCalled has it.
uint32_t TimeOfDay(const char* stamp) {
    int hour = TwoDigits(stamp + 11), minute = TwoDigits(stamp + 14), second = TwoDigits(stamp + 17);
    if (hour < 0 || hour > 23 || stamp[13] != ':' || minute < 0 || minute > 59 || stamp[16] != ':' || second < 0 ||
        second > 59)
        return 0;
    return uint32_t(hour * 3600 + minute * 60 + second);
}

// A date's place in a calendar of twelve months of 31 days a year: the
// order of dates, cheap to turn back into the date.
uint32_t DateIndex(const StampDate& date) {
    return (uint32_t(date.Year - FirstYear) * 12 + uint32_t(date.Month - 1)) * 31 + uint32_t(date.Day - 1);
}

unsigned char FoldLetter(unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c; }

// The name of a list entry, A to Z in either case alike, against another.
int CompareNames(const CallerList& list, const ListedCaller& a, const ListedCaller& b) {
    const unsigned char* x = (const unsigned char*)list.Text.data() + a.TextAt;
    const unsigned char* y = (const unsigned char*)list.Text.data() + b.TextAt;
    size_t n = std::min(a.NameLength, b.NameLength);
    for (size_t i = 0; i < n; ++i) {
        unsigned char p = FoldLetter(x[i]), q = FoldLetter(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return int(a.NameLength) - int(b.NameLength);
}

// Eight folded characters of a name from at on, as one number in the same
// order: a name's first sixteen decide most comparisons of a sort by name.
uint64_t NameChunk(const CallerList& list, const ListedCaller& c, size_t at) {
    const unsigned char* name = (const unsigned char*)list.Text.data() + c.TextAt;
    uint64_t key = 0;
    for (size_t i = at; i < at + 8; ++i) key = key << 8 | (i < c.NameLength ? FoldLetter(name[i]) : 0);
    return key;
}

// What a sort orders: the values it sorts by, packed beside the record
// number, so the sort moves small keys and rarely looks at the entries.
struct SortKey {
    uint64_t High;
    uint64_t Low;
    uint16_t Number;
};

}  // namespace

bool LastCallDate(uint32_t lastCall, ListDate* date) {
    if (lastCall == NoLastCall) return false;
    uint32_t index = lastCall / SecondsADay;
    date->Day = int(index % 31) + 1;
    date->Month = int(index / 31 % 12) + 1;
    date->Year = FirstYear + int(index / 31 / 12);
    return true;
}

ListedCaller ListedFrom(const UserRecord& record, std::string* text) {
    ListedCaller c;
    c.TextAt = uint32_t(text->size());
    c.NameLength = TextLength(record.Name, sizeof record.Name);
    c.CityLength = TextLength(record.City, sizeof record.City);
    text->append(record.Name, c.NameLength);
    text->append(record.City, c.CityLength);
    StampDate date;
    c.LastCall = ReadStampDate(record.LastCalled, &date) ? DateIndex(date) * SecondsADay + TimeOfDay(record.LastCalled)
                                                         : NoLastCall;
    c.TimesCalled = Word(record.TimesCalled);
    c.Privilege = SignedWord(record.Privilege);
    c.Marked = Word(record.Flags) & DeletedFlag;
    return c;
}

bool ReadCallerList(int file, CallerList* list) {
    unsigned count = CountRecords(file);
    std::vector<ListedCaller> callers;
    std::string text;
    callers.reserve(count);
    text.reserve(size_t(count) * 24);
    std::vector<UserRecord> block(WalkAheadRecords);
    for (unsigned first = 1; first <= MaxRecordNumber;) {
        int got = ReadRecordBlock(file, block.data(), WalkAheadRecords, uint16_t(first));
        if (got < 0) return false;
        for (int i = 0; i < got; ++i) callers.push_back(ListedFrom(block[size_t(i)], &text));
        if (unsigned(got) < WalkAheadRecords) break;
        first += unsigned(got);
    }
    list->Callers.swap(callers);
    list->Text.swap(text);
    return true;
}

bool SelectByWhere(int file, const std::string& where, const char* today, unsigned count,
                   std::vector<uint8_t>* selected, std::string* error, bool* readFailed) {
    *readFailed = false;
    QueryDatabase* db = OpenQueryDatabase(file, today, error);
    if (!db) return false;
    bool inSort;
    QueryStatement* statement = SelectCallers(db, where, "", error, &inSort);
    bool ok = statement != nullptr;
    std::vector<uint8_t> picked(count, 0);
    while (ok) {
        QueryStep step = StepQuery(statement, error);
        if (step == QueryDone) break;
        if (step != QueryRow) {
            *readFailed = step == QueryReadFailed;
            ok = false;
            break;
        }
        int64_t number = QueryColumnInteger(statement, 0);
        if (number >= 1 && number <= int64_t(count)) picked[size_t(number - 1)] = 1;
    }
    FinishQuery(statement);
    CloseQueryDatabase(db);
    if (ok) selected->swap(picked);
    return ok;
}

void ArrangeCallers(CallerList* list) {
    std::vector<uint16_t>& shown = list->Shown;
    shown.clear();
    size_t count = list->Callers.size();
    bool filtered = !list->Selected.empty();
    for (size_t i = 0; i < count; ++i)
        if (!filtered || (i < list->Selected.size() && list->Selected[i])) shown.push_back(uint16_t(i + 1));
    if (list->Order == ByNumber) return;
    const std::vector<ListedCaller>& callers = list->Callers;
    // Every order ends in the record number, so records alike stay in
    // file order.
    if (list->Order != ByName) {
        std::vector<uint64_t> keys;
        keys.reserve(shown.size());
        for (uint16_t n : shown) {
            const ListedCaller& c = callers[n - 1];
            uint64_t value = list->Order == ByLastCall ? c.LastCall : 0xFFFFu - c.TimesCalled;  // the most first
            keys.push_back(value << 16 | n);
        }
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i) shown[i] = uint16_t(keys[i] & 0xFFFF);
        return;
    }
    std::vector<SortKey> keys;
    keys.reserve(shown.size());
    for (uint16_t n : shown) keys.push_back({NameChunk(*list, callers[n - 1], 0), NameChunk(*list, callers[n - 1], 8), n});
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.High != b.High) return a.High < b.High;
        return a.Low != b.Low ? a.Low < b.Low : a.Number < b.Number;
    });
    // Names alike in their first sixteen characters are told apart by the
    // rest, each such run in file order where they are alike.
    for (size_t i = 0; i < keys.size();) {
        size_t end = i + 1;
        while (end < keys.size() && keys[end].High == keys[i].High && keys[end].Low == keys[i].Low) ++end;
        if (end - i > 1 && callers[keys[i].Number - 1].NameLength >= 16)
            std::stable_sort(keys.begin() + long(i), keys.begin() + long(end), [&](const SortKey& a, const SortKey& b) {
                return CompareNames(*list, callers[a.Number - 1], callers[b.Number - 1]) < 0;
            });
        i = end;
    }
    for (size_t i = 0; i < keys.size(); ++i) shown[i] = keys[i].Number;
}

long LineOfRecord(const CallerList& list, uint16_t number) {
    for (size_t i = 0; i < list.Shown.size(); ++i)
        if (list.Shown[i] == number) return long(i);
    return -1;
}

long FindInList(const CallerList& list, long line, const char* text) {
    long count = long(list.Shown.size());
    // The name with nothing behind it, as find compares past the zero.
    char name[sizeof(UserRecord::Name)];
    for (long step = 1; step < count || (line < 0 && step <= count); ++step) {
        long at = ((line < 0 ? -1 : line) + step) % count;
        const ListedCaller& c = list.Callers[list.Shown[size_t(at)] - 1];
        std::memset(name, 0, sizeof name);
        std::memcpy(name, list.Text.data() + c.TextAt, c.NameLength);
        if (NameMatches(text, name, sizeof name)) return at;
    }
    return -1;
}

ListLine LineValues(const CallerList& list, long line) {
    uint16_t number = list.Shown[size_t(line)];
    const ListedCaller& c = list.Callers[number - 1];
    ListLine l;
    l.Number = number;
    l.Marked = c.Marked;
    l.Name = list.Text.data() + c.TextAt;
    l.NameLength = c.NameLength;
    l.City = l.Name + c.NameLength;
    l.CityLength = c.CityLength;
    l.Privilege = c.Privilege;
    l.HasLastCall = LastCallDate(c.LastCall, &l.LastCall);
    l.TimesCalled = c.TimesCalled;
    return l;
}
