// The history view: the record's journal entries one a line inside the
// record box (rows 10 to 19), the chosen one in reverse video, and the
// box's bottom border naming what it shows. What the lines say is the
// editor's; this file only draws them.
#ifndef SYSOP_SCREEN_HISTORYBOX_H
#define SYSOP_SCREEN_HISTORYBOX_H

#include <string>
#include <vector>

const int HistoryTopRow = 10;
const int HistoryRows = 10;

// Draws lines[first] and the HistoryRows - 1 after it (blank rows past
// the end), lines[chosen] highlighted. Each line is code page 437 text,
// cut to the box.
void DrawHistoryLines(const std::vector<std::string>& lines, size_t first, size_t chosen);

// The record box's bottom border with title in it: "HISTORY", "USER RECORD".
void DrawRecordBoxTitle(const char* title);

#endif
