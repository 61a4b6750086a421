// The command table, and the two readers of it that live in the editor:
// the dispatcher's lookup and the summary handed to the form. The summary's
// labels keep the places they have always had; the widths carry the blanks
// between the labels of one line, so a full line goes out as one run.
#include "core/commandtable.h"

#include <vector>

#include "core/editor.h"
#include "input/scan.h"
#include "screen/terminal.h"

const EditorCommand EditorCommands[] = {
    {{'.', '>', '+', '=', KeyDown, KeyPageDown}, {2, 2, 20, "+ ... Next"}, NextCommand, '+'},
    {{',', '<', '-', '_', KeyUp, KeyPageUp}, {2, 22, 18, "- ... Previous"}, PreviousCommand, '-'},
    {{'b', KeyHome}, {2, 40, 20, "B ... Beginning"}, BeginningCommand, 'B'},
    {{'z', KeyEnd}, {2, 60, 0, "Z ... End"}, EndCommand, 'Z'},
    {{'n'}, {3, 2, 20, "N ... Name"}, ChangeName, 'N'},
    {{'c'}, {3, 22, 18, "C ... City"}, ChangeCity, 'C'},
    {{'p'}, {3, 40, 20, "P ... Password"}, ChangePassword, 'P'},
    {{'v'}, {3, 60, 0, "V ... Privelege"}, ChangePrivilege, 'V'},
    {{'f'}, {4, 2, 20, "F ... Find a Name"}, FindCommand, 'F'},
    {{'d'}, {4, 22, 18, "D ... Delete"}, MarkDeleted, 'D'},
    {{'o'}, {4, 40, 20, "O ... Delete Old"}, MarkOldCommand, 'O'},
    {{'!'}, {4, 60, 0, "! ... Purge Deleted"}, PurgeCommand, '!'},
    {{'m'}, {5, 2, 20, "M ... Msg Area"}, ChangeMsgArea, 'M'},
    {{'k'}, {5, 22, 18, "K ... File Area"}, ChangeFileArea, 'K'},
    {{'a'}, {5, 40, 20, "A ... Pick Recd #"}, PickCommand, 'A'},
    {{'$'}, {5, 60, 0, "$ ... Set Credit"}, SetCredit, '$'},
    {{'e'}, {6, 2, 20, "E ... Enter New"}, EnterNewCommand, 'E'},
    {{'q'}, {6, 22, 18, "Q ... Quit"}, QuitCommand, 'Q'},
    {{'?'}, {6, 40, 0, "? ... Help"}, HelpCommand, '?'},
    {{'i'}, {6, 58, 0, "I ... Next Deleted"}, NextMarkedCommand, 'I'},
    {{'u'}, {7, 2, 0, "U ... Undelete"}, Undelete, 'U'},
    {{'r'}, {7, 22, 0, "R ... Revert"}, Revert, 'R'},
    {{'l'}, {7, 38, 0, "L ... List Callers"}, ListCommand, 'L'},
    {{'h'}, {7, 58, 0, "H ... History"}, HistoryViewCommand, 'H'},
    {{'\t'}, {0, 0, 0, nullptr}, FocusNext, 'T'},
    {{KeyBackTab}, {0, 0, 0, nullptr}, FocusPrevious, 'T'},
    {{13}, {0, 0, 0, nullptr}, ChangeFocused, 'T'},
    {{KeyEscape}, {0, 0, 0, nullptr}, DropFocus, 'T'},
    {{KeyF1}, {0, 0, 0, nullptr}, HelpCommand, '?'},
    {{KeyF10}, {0, 0, 0, nullptr}, QuitCommand, 'Q'},
};

const size_t EditorCommandCount = sizeof EditorCommands / sizeof EditorCommands[0];

const EditorCommand* CommandForKey(int key) {
    if (key < 256) key = LowerAscii((unsigned char)key);  // named keys lie above
    if (key == 0) return nullptr;
    for (const EditorCommand& command : EditorCommands)
        for (const int* k = command.Keys; k < command.Keys + 7 && *k; ++k)
            if (*k == key) return &command;
    return nullptr;
}

void DrawEditorForm() {
    std::vector<PanelLabel> labels;
    for (const EditorCommand& command : EditorCommands) labels.push_back(command.Panel);
    DrawForm(labels.data(), labels.size());
}
