// The H command: the journal's entries of the caller on the form, newest
// first, in the record box, and undo of one of them. The record is saved
// first, as moving does, and shown afresh from the file on the way back,
// since an undo may have changed it.
#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "input/scan.h"
#include "journal/history.h"
#include "journal/undo.h"
#include "screen/form.h"
#include "screen/historybox.h"
#include "screen/terminal.h"
#include "system/calendar.h"
#include "userfile/cp437.h"
#include "userfile/stamp.h"

namespace {

// "2026-12-24T20:15:00Z" as the local "24 Dec 26 20:15".
std::string LocalTime(const std::string& utc) {
    ClockReading r{};
    if (std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &r.Year, &r.Month, &r.Day, &r.Hour, &r.Minute,
                    &r.Second) != 6 ||
        r.Month < 1 || r.Month > 12)
        return utc;
    ClockReading local;
    LocalReadingOf(UtcSecondsOf(r), &local);
    char text[24];
    FormatString(text, sizeof text, "%02d %.3s %02d %02d:%02d", local.Day, MonthTable[local.Month - 1].Name,
                 local.Year % 100, local.Hour, local.Minute);
    return text;
}

// The board's bytes of journal text, for the box to draw.
std::string Board(const std::string& utf8) {
    std::string bytes;
    return Utf8TextToCp437(utf8, &bytes) ? bytes : utf8;
}

std::string Line(const JournalEntry& e) {
    std::string who = e.Who.substr(0, 8);
    std::string line = LocalTime(e.Time) + "  " + who + std::string(9 - who.size(), ' ');
    if (e.Field < 0) return line + (e.Removed ? "record removed" : "record added");
    const RecordField& f = RecordFields[e.Field];
    line += std::string(f.Name) + " ";
    if (f.Secret) return line + "*** -> ***";
    return line + Board(ValueText(e.Old)) + " -> " + Board(ValueText(e.New));
}

const char* UndoMessage(const UndoResult& r) {
    switch (r.Outcome) {
    case UndoDone: return "Undone";
    case UndoConflict: return "Conflict: changed since";
    case UndoAlready: return "Already undone";
    case UndoNotWritten: return "Never written";
    case UndoGone: return "Record gone";
    case UndoLocked: return "Record locked";
    case UndoFull: return "File full";
    case UndoNoEntry:
    case UndoFailed: break;
    }
    return "Cant undo";
}

bool ReadLines(FormState* form, std::vector<JournalEntry>* entries, std::vector<std::string>* lines) {
    HistoryFilter filter;
    filter.Record = form->Number;
    if (!ReadHistory(&form->Changes, filter, entries)) return false;
    lines->clear();
    for (const JournalEntry& e : *entries) lines->push_back(Line(e));
    return true;
}

// Asks, and on Y undoes the chosen entry; the status line says how it went.
void AskUndo(FormState* form, const JournalEntry& entry) {
    MoveCursor(0, 0);
    PutString("Undo this change? (Y/N) ");
    EraseToEndOfLine();
    int answer = GetKey();
    MoveCursor(0, 0);
    EraseToEndOfLine();
    if (InputEnded || answer > 255 || LowerAscii((unsigned char)answer) != 'y') {
        ShowStatus("Cancelled");
        return;
    }
    FollowUserFile(form);
    std::vector<UndoResult> results;
    bool journaled;
    if (!UndoEntries(&form->Changes, form->File, {entry.Id}, &results, &journaled) || results.empty()) {
        ShowStatus("No journal");
        return;
    }
    ShowStatus(UndoMessage(results[0]));
    if (!journaled) AddToStatus("not journaled");
}

}  // namespace

void HistoryViewCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    if (!JournalOpenExisting(&form->Changes, false)) {
        ShowStatus("No journal");
        return;
    }
    std::vector<JournalEntry> entries;
    std::vector<std::string> lines;
    if (!form->InFile || !ReadLines(form, &entries, &lines) || entries.empty()) {
        ShowStatus("No history");
        return;
    }
    ShowStatus("History");
    DrawRecordBoxTitle("HISTORY");
    size_t first = 0, chosen = 0;
    for (;;) {
        if (chosen < first) first = chosen;
        if (chosen >= first + HistoryRows) first = chosen - HistoryRows + 1;
        DrawHistoryLines(lines, first, chosen);
        MoveCursor(0, 0);
        EraseToEndOfLine();
        int key = GetKey();
        if (InputEnded || key == KeyEscape || (key < 256 && LowerAscii((unsigned char)key) == 'q')) break;
        size_t last = lines.size() - 1;
        if (key == KeyUp && chosen > 0) --chosen;
        if (key == KeyDown && chosen < last) ++chosen;
        if (key == KeyPageUp) chosen = chosen > size_t(HistoryRows) ? chosen - HistoryRows : 0;
        if (key == KeyPageDown) chosen = chosen + HistoryRows < last ? chosen + HistoryRows : last;
        if (key == 13) {
            AskUndo(form, entries[chosen]);
            // The undo is an entry of its own now, at the top.
            if (!ReadLines(form, &entries, &lines) || entries.empty()) break;
            chosen = 0;
        }
    }
    // The record as the file holds it now, on the form drawn again.
    DrawEditorForm();
    ShowLastStatus();
    LoadRecord(form, form->Number);
}
