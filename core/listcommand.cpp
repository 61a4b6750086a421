// The L command: the caller list in place of the form. The record on the
// form is saved first, as moving does; the list then follows the file,
// read again whenever its modification time has moved, before the next
// key is handled and while the sysop looks, so what a key acts on is what
// the file holds. D and U write only the record's mark, as mark old does,
// onto the bytes the board left in the slot, each journaled as "list".
#include <algorithm>
#include <cstring>
#include <string>

#include "core/callerlist.h"
#include "core/editor.h"
#include "input/field.h"
#include "input/lineedit.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/listscreen.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "userfile/boardsafe.h"
#include "userfile/cp437.h"
#include "userfile/markold.h"
#include "userfile/stamp.h"

namespace {

// How often the file is looked at while the list waits for a key.
const int ListLookMillis = 1000;

std::string LastWhere;  // the where of the run's last list, offered for recall

struct ListView {
    CallerList List;
    long Line = 0;            // the highlighted line, an index in List.Shown
    long Top = 0;             // the line on the first row
    ListColumns Columns{4, 4, 2};
    std::string Message;      // said on row 0 until the next key, or ""
    int64_t Modified = -1;    // the file's modification time when it was read
    bool Settled = false;     // read again once after its time last moved
};

long LineCount(const ListView& v) { return long(v.List.Shown.size()); }

uint16_t HighlightedRecord(const ListView& v) {
    return LineCount(v) ? v.List.Shown[size_t(v.Line)] : 0;
}

// Keeps the highlight within the list and on the screen.
void KeepInView(ListView* v) {
    long count = LineCount(*v);
    v->Line = std::max(0L, std::min(v->Line, count - 1));
    v->Top = std::max(0L, std::min(v->Top, count - ListRows));
    if (v->Line < v->Top) v->Top = v->Line;
    if (v->Line >= v->Top + ListRows) v->Top = v->Line - ListRows + 1;
}

// The highlight on line, which stands near the middle of the screen.
void Center(ListView* v, long line) {
    v->Line = line;
    v->Top = line - ListRows / 2;
    KeepInView(v);
}

// The list in another order, the highlight on the same record.
void Resort(ListView* v, ListOrder order) {
    uint16_t number = HighlightedRecord(*v);
    v->List.Order = order;
    ArrangeCallers(&v->List);
    Center(v, std::max(0L, LineOfRecord(v->List, number)));
}

void FitColumns(ListView* v) {
    size_t name = 0, city = 0;
    for (uint16_t n : v->List.Shown) {
        const ListedCaller& c = v->List.Callers[n - 1];
        name = std::max<size_t>(name, c.NameLength);
        city = std::max<size_t>(city, c.CityLength);
    }
    v->Columns = FitListColumns(name, city);
}

// Shows the list afresh with the highlight on record number, or, where it
// is not shown, on the line where it was.
void ArrangeKeeping(ListView* v, uint16_t number) {
    long row = v->Line - v->Top;
    ArrangeCallers(&v->List);
    FitColumns(v);
    long line = LineOfRecord(v->List, number);
    if (line < 0) line = v->Line;
    v->Line = line;
    v->Top = line - row;
    KeepInView(v);
}

// The where as the query language reads it: UTF-8.
std::string WhereText(const std::string& typed) {
    std::string text;
    for (unsigned char c : typed) {
        char bytes[4];
        text.append(bytes, Cp437ToUtf8(c, bytes));
    }
    return text;
}

// Reads the file into the list, the where applied again; false on a read
// error, with the list as it was.
bool ReadList(FormState* form, ListView* v) {
    if (FollowFileName(&form->File, form->Path.c_str()) == FileReopened)
        v->Message = "File replaced, reopened";
    int64_t modified = FileModifiedNanos(form->File);
    CallerList fresh;
    if (!ReadCallerList(form->File, &fresh)) return false;
    if (!v->List.Where.empty()) {
        std::string error;
        bool readFailed;
        if (!SelectByWhere(form->File, WhereText(v->List.Where), TodayStamp, unsigned(fresh.Callers.size()),
                           &fresh.Selected, &error, &readFailed))
            return false;
    }
    fresh.Where = v->List.Where;
    fresh.Order = v->List.Order;
    uint16_t number = HighlightedRecord(*v);
    v->List = std::move(fresh);
    v->Modified = modified;
    ArrangeKeeping(v, number);
    return true;
}

// Reads the list again when the file's modification time has moved since
// it was read; once more, when idle, after it moved, since a write in the
// same clock tick as the read leaves the time as it was.
void FollowFile(FormState* form, ListView* v, bool idle) {
    bool moved = FileModifiedNanos(form->File) != v->Modified || !HandleIsNamed(form->File, form->Path.c_str());
    if (!moved && (v->Settled || !idle)) return;
    v->Settled = !moved;
    if (!ReadList(form, v)) v->Message = "Read error";
}

void Draw(const ListView& v) {
    const char* const orders[] = {"record number", "name", "last call", "times called"};
    std::string top = v.Message;
    if (top.empty()) {
        char counts[60];
        FormatString(counts, sizeof counts, "Callers: %u of %u, by %s", unsigned(v.List.Shown.size()),
                     unsigned(v.List.Callers.size()), orders[v.List.Order]);
        top = counts;
        if (!v.List.Where.empty()) top += ", where " + v.List.Where;
    }
    DrawListTop(top.c_str());
    DrawListFrame(v.Columns);
    for (int row = 0; row < ListRows; ++row) {
        long line = v.Top + row;
        if (line < LineCount(v))
            DrawListLine(ListFirstRow + row, LineValues(v.List, line), v.Columns, line == v.Line);
        else
            DrawBlankListLine(ListFirstRow + row);
    }
    MoveCursor(ListFirstRow + int(v.Line - v.Top), 0);
}

// The next key, the file looked at about once a second meanwhile.
int NextListKey(FormState* form, ListView* v) {
    while (!WaitForKey(ListLookMillis)) {
        FollowFile(form, v, true);
        Draw(*v);
    }
    return GetCommandKey();
}

void AskWhere(FormState* form, ListView* v) {
    MoveCursor(0, 0);
    PutString("Where: ");
    EraseToEndOfLine();
    char answer[LineLimit + 1];
    FormatString(answer, sizeof answer, "%s", LastWhere.c_str());
    int16_t length = EditLine(answer, false, 7);
    if (InputEnded) return;
    if (length == LineCancelled) {
        v->Message = "Cancelled";
        return;
    }
    std::string where = answer;
    if (where.find_first_not_of(' ') == std::string::npos) where.clear();
    std::vector<uint8_t> selected;
    if (!where.empty()) {
        LastWhere = where;
        std::string error;
        bool readFailed;
        if (!SelectByWhere(form->File, WhereText(where), TodayStamp, unsigned(v->List.Callers.size()), &selected,
                           &error, &readFailed)) {
            v->Message = readFailed ? "Read error" : "Bad expression: " + error;
            return;
        }
    }
    v->List.Where = where;
    v->List.Selected.swap(selected);
    ArrangeKeeping(v, HighlightedRecord(*v));
}

void FindName(ListView* v) {
    EntryResult entry = PromptEntry("Find", AnswerBuffer, 20);
    if (entry == EntryCancelled) v->Message = "Cancelled";
    if (entry != EntryStored) return;
    long line = FindInList(v->List, LineCount(*v) ? v->Line : -1, AnswerBuffer);
    if (line < 0) {
        v->Message = "Cant Find It";
        return;
    }
    v->Line = line;
    KeepInView(v);
}

// D and U: the mark of the highlighted record set or taken off in the file.
void Mark(FormState* form, ListView* v, bool marked) {
    uint16_t n = HighlightedRecord(*v);
    if (n == 0) return;
    const ListedCaller& listed = v->List.Callers[n - 1];
    UserRecord asRead;
    if (!ReadRecordFrom(form->File, n, &asRead)) {
        v->Message = "Record gone";
        return;
    }
    // The slot read now must hold the caller the line shows.
    if (strnlen(asRead.Name, sizeof asRead.Name) != listed.NameLength ||
        v->List.Text.compare(listed.TextAt, listed.NameLength, asRead.Name, listed.NameLength) != 0) {
        v->Message = "Record moved";
        return;
    }
    if (bool(Word(asRead.Flags) & DeletedFlag) == marked) return;
    WriteHooks hooks = BeginJournalRun(form, "list");
    MarkResult result = SetDeleteMark(form->File, form->Path.c_str(), n, asRead, marked, &hooks);
    bool journaled = EndJournalRun(form);
    switch (result.Outcome) {
    case MarkWritten:
        v->List.Callers[n - 1] = ListedFrom(result.Record, &v->List.Text);
        if (!journaled) v->Message = marked ? "Marked, not journaled" : "Unmarked, not journaled";
        return;
    case MarkMoved: v->Message = "Record moved"; break;
    case MarkGone: v->Message = "Record gone"; break;
    case MarkLocked: v->Message = "Record locked"; return;
    case MarkReadError: v->Message = "Read error"; return;
    case MarkReplaced: break;
    case MarkFailed: v->Message = "Cant save record"; return;
    }
    // The file is not as the list has it: the list is read again.
    if (!ReadList(form, v)) v->Message = "Read error";
}

}  // namespace

void ListCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("List Callers");
    FollowUserFile(form);
    ListView v;
    if (!ReadList(form, &v)) {
        ShowStatus("Read error");
        return;
    }
    v.Message.clear();
    long line = LineOfRecord(v.List, form->Number);
    if (line < 0) {  // a new caller, not in the file yet: the last line
        line = 0;
        while (line + 1 < LineCount(v) && v.List.Shown[size_t(line)] < form->Number) ++line;
    }
    Center(&v, line);
    uint16_t open = 0;
    for (;;) {
        Draw(v);
        int key = NextListKey(form, &v);
        if (InputEnded) break;
        v.Message.clear();
        FollowFile(form, &v, false);
        if (key == KeyRedraw || key == KeyCtrlL) {
            SendWholeScreen();
            continue;
        }
        int letter = key < 256 ? LowerAscii((unsigned char)key) : key;
        if (letter == KeyEscape || letter == 'q') break;
        if ((letter == 13 || letter == 10) && LineCount(v)) {
            open = HighlightedRecord(v);
            break;
        }
        switch (letter) {
        case KeyUp: --v.Line; break;
        case KeyDown: ++v.Line; break;
        case KeyPageUp: v.Line -= ListRows; v.Top -= ListRows; break;
        case KeyPageDown: v.Line += ListRows; v.Top += ListRows; break;
        case KeyHome: v.Line = 0; break;
        case KeyEnd: v.Line = LineCount(v) - 1; break;
        case 'n': Resort(&v, ByName); break;
        case '#': Resort(&v, ByNumber); break;
        case 'l': Resort(&v, ByLastCall); break;
        case 't': Resort(&v, ByTimesCalled); break;
        case '/': AskWhere(form, &v); break;
        case 'f': FindName(&v); break;
        case 'd': Mark(form, &v, true); break;
        case 'u': Mark(form, &v, false); break;
        default: break;
        }
        KeepInView(&v);
    }
    // Back on the form: the record chosen, or the one it was on, as the
    // file holds it now (the list may have changed its mark).
    if (open != 0 && !LoadRecord(form, open)) ShowStatus("No such Record");
    if (open == 0 && form->InFile) LoadRecord(form, form->Number);
    ClearScreen();
    DrawEditorForm();
    ShowLastStatus();
    SendWholeScreen();
}
