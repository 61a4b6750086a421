// The help command: asks which command the operator wants help with, lets
// the viewer show its topic, then puts the form back.
#include "core/commandtable.h"
#include "core/editor.h"
#include "screen/charset.h"
#include "screen/form.h"
#include "screen/help.h"
#include "screen/terminal.h"

void HelpCommand(FormState*) {
    MoveCursor(0, 0);
    PrintFormatted("Help with what command (? for general help): ");
    unsigned char key = GetKey();
    if (InputEnded || key == 13 || key == KeyEscape) return;
    // On a UTF-8 terminal a key from 128 up starts a character of several
    // bytes: all of them are taken, and the echo is a whole character.
    if (TerminalUtf8 && key >= 128) {
        int byte = ReadTypedCharacter(key);
        if (byte >= 0) key = (unsigned char)byte;
    }
    // A tab echoed as it is would move the cursor along the line, and the
    // help file, plain text, holds no marker for it: its command in the
    // table names the topic.
    unsigned char topic = key;
    if (key == '\t') {
        PutString("Tab");
        if (const EditorCommand* command = CommandForKey(key)) topic = (unsigned char)command->HelpTopic;
    } else {
        PutTextByte(key);
    }
    ShowStatus("HELP!");
    ShowHelp(topic);
    DrawEditorForm();
    // A full topic's bottom border stands on the last row, below the form.
    MoveCursor(TerminalGeometry.BottomRow, 0);
    EraseToEndOfLine();
}
