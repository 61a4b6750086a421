// report: one pass over the caller file gathers everything a report
// shows, then the chosen form is built whole and written at once, to
// standard output or over a file in one rename. Ages follow mark old's
// rule, so a report's "over 2 years" are the callers a sweep would judge
// that old. Marked records are counted everywhere but in the top lists.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/output.h"
#include "cli/report.h"
#include "cli/users.h"
#include "system/files.h"
#include "system/replacefile.h"
#include "userfile/fields.h"
#include "userfile/fieldtext.h"
#include "userfile/stamp.h"

const char* const AgeBucketNames[AgeBucketCount] = {
    "0-7 days", "8-30 days", "31-90 days", "91-180 days", "181-365 days", "1-2 years", "over 2 years", "no date",
};

const char* const TopListTitles[TopListCount] = {"Top callers", "Top uploaders", "Top downloaders", "Last callers"};

const char* PrivilegeSlotName(int slot) {
    return size_t(slot) < PrivilegeLevelCount ? PrivilegeLevels[slot].Name : "Other";
}

namespace {

const int NoDateBucket = AgeBucketCount - 1;

// The highest age in days of each bucket but the last two.
const unsigned BucketTops[] = {7, 30, 90, 180, 365, 730};

int AgeBucket(unsigned age) {
    int bucket = 0;
    while (bucket < 6 && age > BucketTops[bucket]) ++bucket;
    return bucket;
}

int PrivilegeSlot(int level) {
    for (size_t i = 0; i < PrivilegeLevelCount; ++i)
        if (PrivilegeLevels[i].Level == level) return int(i);
    return PrivilegeCountSlots - 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits at text as a number, or -1.
int TwoDigits(const char* text) { return IsDigit(text[0]) && IsDigit(text[1]) ? (text[0] - '0') * 10 + text[1] - '0' : -1; }

// a ranks before b: the higher value, then the lower record number.
bool RanksBefore(const ReportPlace& a, const ReportPlace& b) {
    return a.Value != b.Value ? a.Value > b.Value : a.Record < b.Record;
}

// A list of the best places seen so far, kept as a heap whose front is
// the worst of them, so most records are turned away by one comparison.
struct TopHeap {
    std::vector<ReportPlace>* Places;
    size_t Size;
};

bool Enters(const TopHeap& heap, unsigned long value, unsigned long record) {
    if (heap.Places->size() < heap.Size) return true;
    const ReportPlace& worst = heap.Places->front();
    return value != worst.Value ? value > worst.Value : record < worst.Record;
}

void Enter(TopHeap* heap, const ReportPlace& place) {
    std::vector<ReportPlace>& places = *heap->Places;
    if (places.size() == heap->Size) {
        std::pop_heap(places.begin(), places.end(), RanksBefore);
        places.back() = place;
    } else {
        places.push_back(place);
    }
    std::push_heap(places.begin(), places.end(), RanksBefore);
}

ReportPlace PlaceOf(const UserRecord& r, unsigned long number, unsigned long value) {
    ReportPlace place;
    place.Record = number;
    place.Value = value;
    std::memcpy(place.Name, r.Name, sizeof place.Name);
    std::memcpy(place.City, r.City, sizeof place.City);
    place.LastDate = StampDate{0, 0, 0};
    place.LastHour = place.LastMinute = -1;
    return place;
}

// The twelve months ending with today's, oldest first.
void SetMonths(ReportData* data) {
    int index = data->Today.Year * 12 + data->Today.Month - 1;
    for (int i = 0; i < ReportMonths; ++i) {
        int month = index - (ReportMonths - 1 - i);
        data->MonthYear[i] = month / 12;
        data->MonthNumber[i] = month % 12 + 1;
    }
}

// Reads the whole file into data; false when the read failed.
bool Gather(const UsersOptions& options, ReportData* data) {
    RecordScan scan;
    if (!BeginScan(&scan, options.Path)) return false;
    if (!ReadStampDate(TodayStamp, &data->Today)) data->Today = StampDate{1980, 1, 1};
    SetMonths(data);
    int lastMonth = data->Today.Year * 12 + data->Today.Month - 1;
    uint16_t today = DayNumber(TodayStamp);
    TopHeap heaps[TopListCount];
    for (int list = 0; list < TopListCount; ++list) {
        data->Top[list].reserve(options.Top);
        heaps[list] = TopHeap{&data->Top[list], options.Top};
    }
    while (const UserRecord* r = NextRecord(&scan)) {
        ++data->Records;
        bool marked = Word(r->Flags) & DeletedFlag;
        if (marked) ++data->Marked;
        ++data->Privileges[PrivilegeSlot(SignedWord(r->Privilege))];

        uint16_t day = DayNumber(r->LastCalled);
        StampDate date;
        bool dated = day != 0 && ReadStampDate(r->LastCalled, &date);
        // The age as DaysBetween gives it, today's day number read once.
        uint16_t age = today != 0 && day <= today ? uint16_t(today - day) : 0;
        ++data->Ages[day == 0 ? NoDateBucket : AgeBucket(age)];
        if (dated) {
            int back = lastMonth - (date.Year * 12 + date.Month - 1);
            if (back >= 0 && back < ReportMonths) ++data->Months[ReportMonths - 1 - back];
        }
        if (marked) continue;

        const unsigned long figures[3] = {Word(r->TimesCalled), Word(r->UploadedK), Word(r->DownloadedK)};
        for (int list = TopCallers; list <= TopDownloaders; ++list)
            if (figures[list] && Enters(heaps[list], figures[list], scan.Number))
                Enter(&heaps[list], PlaceOf(*r, scan.Number, figures[list]));
        if (dated) {
            int hour = TwoDigits(r->LastCalled + 11), minute = TwoDigits(r->LastCalled + 14),
                second = TwoDigits(r->LastCalled + 17);
            unsigned long order = day * 86400ul +
                                  (hour < 0 ? 0 : hour * 3600ul) + (minute < 0 ? 0 : minute * 60ul) +
                                  (second < 0 ? 0 : second);
            if (Enters(heaps[LastCallers], order, scan.Number)) {
                ReportPlace place = PlaceOf(*r, scan.Number, order);
                place.LastDate = date;
                place.LastHour = hour;
                place.LastMinute = minute;
                Enter(&heaps[LastCallers], place);
            }
        }
    }
    bool failed = scan.ReadFailed;
    EndScan(&scan);
    if (failed) {
        Refuse(options.Path, "read error");
        return false;
    }
    for (int list = 0; list < TopListCount; ++list)
        std::sort_heap(data->Top[list].begin(), data->Top[list].end(), RanksBefore);
    return true;
}

}  // namespace

void AppendNumber(std::string* out, unsigned long value) {
    char digits[24];
    out->append(digits, size_t(PutUnsigned(digits, value) - digits));
}

std::string NumberText(unsigned long value) {
    std::string text;
    AppendNumber(&text, value);
    return text;
}

std::string Share(unsigned long count, unsigned long total) {
    unsigned long tenths = total ? (count * 1000 + total / 2) / total : 0;
    return NumberText(tenths / 10) + "." + NumberText(tenths % 10) + "%";
}

unsigned long Largest(const unsigned long* counts, int n) {
    unsigned long largest = 0;
    for (int i = 0; i < n; ++i) largest = counts[i] > largest ? counts[i] : largest;
    return largest;
}

void AppendUtf8Text(std::string* out, const char* field, size_t size) {
    const Utf8Form* forms = Cp437Utf8Forms();
    size_t length = TextLength(field, size);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)field[i];
        if (c < 32 || c == 127)
            out->push_back('?');
        else
            out->append(forms[c].Bytes, forms[c].Length);
    }
}

std::string MonthLabel(int year, int month) {
    std::string label;
    AppendNumber(&label, unsigned(year));
    label += month < 10 ? "-0" : "-";
    AppendNumber(&label, unsigned(month));
    return label;
}

std::string DayLabel(const StampDate& day) {
    std::string label = MonthLabel(day.Year, day.Month);
    label += day.Day < 10 ? "-0" : "-";
    AppendNumber(&label, unsigned(day.Day));
    return label;
}

int ReportCommand(const UsersOptions& options) {
    // A slip in a cron line must not put a web page over the callers.
    if (!options.Output.empty() && SameFile(options.Output.c_str(), options.Path.c_str()))
        return Refuse(options.Output, "is the caller file, left alone");
    ReportData data;
    data.NoNames = options.NoNames;
    if (!Gather(options, &data)) return ExitProblems;
    std::string report;
    report.reserve(16384);
    switch (options.Format) {
    case FormatJson: JsonReport(data, &report); break;
    case FormatHtml: HtmlReport(data, &report); break;
    case FormatBulletin: BulletinReport(data, &report); break;
    default: TextReport(data, TextIsUtf8, &report); break;
    }
    if (options.Output.empty()) {
        OutString(report);
        return FinishOutput(ExitDone);
    }
    switch (ReplaceFileWith(options.Output.c_str(), report.data(), report.size())) {
    case FileReplaced: return ExitDone;
    case ReplaceNotPlain: return Refuse(options.Output, "not a regular file, left alone");
    case ReplaceFailed: break;
    }
    return Refuse(options.Output, std::string("cannot write the report: ") + std::strerror(errno));
}
