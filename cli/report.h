// The report: what one scan of the caller file gathers (counts by
// privilege, by age of the last call and by month, and the top lists),
// and the four forms it is written in. The forms build the whole report
// as bytes; report.cpp sends them to standard output or a file.
#ifndef SYSOP_CLI_REPORT_H
#define SYSOP_CLI_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "userfile/stamp.h"

// "0-7 days" ... "over 2 years", then "no date".
const int AgeBucketCount = 8;
extern const char* const AgeBucketNames[AgeBucketCount];

// The levels of the privilege table, then "Other" for any other value.
const int PrivilegeCountSlots = 7;

const int ReportMonths = 12;

// One place of a top list.
struct ReportPlace {
    unsigned long Record;
    unsigned long Value;  // times called, K up or down, or the last call's order
    char Name[36];        // as the file holds them, CP437
    char City[36];
    StampDate LastDate;   // the last call, for the last callers
    int LastHour, LastMinute;
};

enum TopList { TopCallers, TopUploaders, TopDownloaders, LastCallers, TopListCount };
extern const char* const TopListTitles[TopListCount];

struct ReportData {
    unsigned long Records = 0;
    unsigned long Marked = 0;
    unsigned long Privileges[PrivilegeCountSlots] = {};
    unsigned long Ages[AgeBucketCount] = {};
    int MonthYear[ReportMonths] = {};  // oldest first, ending with this month
    int MonthNumber[ReportMonths] = {};
    unsigned long Months[ReportMonths] = {};
    std::vector<ReportPlace> Top[TopListCount];  // best first
    StampDate Today = {};
    bool NoNames = false;
};

// The name of privilege slot i.
const char* PrivilegeSlotName(int slot);

// The report in each form, appended to out.
void TextReport(const ReportData& data, bool utf8, std::string* out);
void JsonReport(const ReportData& data, std::string* out);
void HtmlReport(const ReportData& data, std::string* out);
void BulletinReport(const ReportData& data, std::string* out);

// Text helpers the forms share: an unsigned number, and a caller's text
// field (up to its zero) as UTF-8 with every control byte as "?".
void AppendNumber(std::string* out, unsigned long value);
std::string NumberText(unsigned long value);
void AppendUtf8Text(std::string* out, const char* field, size_t size);
// count's share of total, "20.0%", to the nearest tenth.
std::string Share(unsigned long count, unsigned long total);
// The largest of n counts, 0 for none.
unsigned long Largest(const unsigned long* counts, int n);
// "2026-03" for a month, "2026-03-14" for a day.
std::string MonthLabel(int year, int month);
std::string DayLabel(const StampDate& day);

#endif
