// The caller list's data: every record of the file as the few values the
// list shows or sorts by (not the 180 bytes), which of them a where of the
// query language selects, and the order they are shown in. Reading, the
// sorts, the where and the search by name are here; drawing is
// screen/listscreen.h's and the keys the L command's (core/listcommand.cpp).
#ifndef SYSOP_CORE_CALLERLIST_H
#define SYSOP_CORE_CALLERLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "screen/listscreen.h"
#include "userfile/record.h"

// One record as the list holds it.
struct ListedCaller {
    uint32_t TextAt;      // where its name starts in CallerList::Text; the city follows it
    uint32_t LastCall;    // the last call as a number that sorts in time order; NoLastCall for none
    uint16_t TimesCalled;
    int16_t Privilege;
    uint8_t NameLength;   // characters up to the field's zero
    uint8_t CityLength;
    bool Marked;
};

const uint32_t NoLastCall = 0xFFFFFFFF;

enum ListOrder {
    ByNumber,      // record number, the file's own order
    ByName,        // name, the letters A to Z in either case alike
    ByLastCall,    // the oldest last call first, records without a date last
    ByTimesCalled, // the most calls first
};

struct CallerList {
    std::vector<ListedCaller> Callers;  // every record of the file: record n is Callers[n - 1]
    std::string Text;                   // the names and cities, each as its characters
    std::string Where;                  // the where now applied, as typed (code page 437); "" for none
    std::vector<uint8_t> Selected;      // by record number - 1: the where selects it (empty: no where)
    ListOrder Order = ByNumber;
    std::vector<uint16_t> Shown;        // the record numbers shown, in their order
};

// Reads every record of file into list->Callers and list->Text, in 128 KB
// blocks. False on a read error, with list as it was.
bool ReadCallerList(int file, CallerList* list);

// The records where (UTF-8, an expression of the query language over the
// view callers) selects in file, as a flag per record number - 1 for the
// first count records; today is the stamp ages are counted to. False with
// *error (the query module's message) when it does not compile or fails
// as it runs, and *readFailed set when the file could not be read.
bool SelectByWhere(int file, const std::string& where, const char* today, unsigned count,
                   std::vector<uint8_t>* selected, std::string* error, bool* readFailed);

// Makes list->Shown the records selected (every record with no where), in
// list->Order; records that sort alike stay in file order.
void ArrangeCallers(CallerList* list);

// The line of list->Shown that shows record number, or -1.
long LineOfRecord(const CallerList& list, uint16_t number);

// The first line after line whose name matches text as the form's find
// matches (part of the name, "?" any one character, case ignored), going
// on from the top past the last line and stopping short of line itself.
// -1 when none matches.
long FindInList(const CallerList& list, long line, const char* text);

// What line (an index in list.Shown) shows.
ListLine LineValues(const CallerList& list, long line);

// The values of record as the list holds them; its name and city are
// appended to *text, where the entry's TextAt finds them.
ListedCaller ListedFrom(const UserRecord& record, std::string* text);

// The last call of a list entry as a date, false when it has none.
bool LastCallDate(uint32_t lastCall, ListDate* date);

#endif
