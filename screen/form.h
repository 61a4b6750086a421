// The fixed form: the command box with its summary and banner, the record
// box with its labels, and the status line set into the command box's top
// border.
#ifndef SYSOP_SCREEN_FORM_H
#define SYSOP_SCREEN_FORM_H

void DrawForm();
void DrawBox(int top, int bottom);

// One message on the status line, replacing the last.
void ShowStatus(const char* text);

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
