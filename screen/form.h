// The fixed form: the command box with its summary and banner, the record
// box with its labels, and the status line set into the command box's top
// border. Which commands the summary names is the editor's to say: it
// hands over their labels.
#ifndef SYSOP_SCREEN_FORM_H
#define SYSOP_SCREEN_FORM_H

#include <cstddef>

// One command's name in the command box's summary.
struct PanelLabel {
    int Row;           // 2 to 7; 0 for a command the summary does not name
    int Column;
    int Width;         // the columns it covers, blanks after the text; 0 for the text alone
    const char* Text;  // "+ ... Next"
};

// Draws the whole form with the count labels of the summary, in any
// order. Labels that meet on a row go out as one run of text.
void DrawForm(const PanelLabel* labels, size_t count);
void DrawBox(int top, int bottom);

// One message on the status line, replacing the last.
void ShowStatus(const char* text);

// The last message again with "; " and note behind it, the message cut
// short where both would not fit the status line.
void AddToStatus(const char* note);

// The last message again, as after a redraw of the form.
void ShowLastStatus();

// A walk's progress message: drawn at most about thirty times a second so a
// long walk does not flood the terminal. ProgressDue reads the clock once
// and says whether this is such a moment (the walk also looks at the
// keyboard only then); ShowProgress then draws the message, or holds it
// back when the moment has not come. The message a walk ends on goes
// through ShowStatus and is always drawn; FinishProgress draws the newest
// message that was held back. ResetProgress starts a new walk.
// format holds one %u for number; true when the message was drawn.
bool ProgressDue();
bool ShowProgress(const char* format, unsigned number);
void FinishProgress();
void ResetProgress();

#endif
