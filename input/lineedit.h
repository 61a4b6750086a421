// The line editor: one line of at most 80 characters, typed and erased at
// its end, with two keys that recall the text the buffer held at the start
// (the template), and Esc that gives the line up.
#ifndef SYSOP_INPUT_LINEEDIT_H
#define SYSOP_INPUT_LINEEDIT_H

#include <cstdint>

const int LineLimit = 80;
const int LineRow = 0;  // the prompt row, where every answer is typed

const int16_t LineCancelled = -1;

// Edits buffer (at least 81 bytes, holding the template) until Enter, line
// feed or Esc, echoing on LineRow from screen column startColumn; with masked
// set each echoed character shows as an asterisk. The line starts as the
// first shown characters of the template, echoed at once with the cursor
// behind them, so an answer can start from a value; the recall keys offer
// the template from the cursor on. No echo passes the last column: a
// character that would rings the bell, and so does any key that is no
// character or editing key (a cursor, function or Alt key). Returns the
// length of the line, which ends the buffer's text, or LineCancelled after
// a lone Esc, the buffer then ending at what was typed. Returns early,
// keeping what was typed, when the input ends.
int16_t EditLine(char* buffer, bool masked, int startColumn, int shown = 0);

#endif
