// A 24 x 80 terminal screen model for tests: bytes the program writes go in,
// and the rows, cells and cursor position a user would see come out.
// Every byte from 128 to 255 takes exactly one cell and reads back as itself,
// the way the program means them, instead of being taken as UTF-8 or as C1
// control codes.
#pragma once

#include <cstddef>
#include <string>

constexpr int kScreenRows = 24;
constexpr int kScreenCols = 80;

struct TermScreen;  // opaque; made by NewScreen, released by FreeScreen

struct ScreenPos {
    int row;  // 0-based
    int col;  // 0-based
};

// A blank screen with the cursor at the top left. It has one screen only,
// as xterm has with its alternate screen turned off: the switch to and from
// the alternate screen changes nothing, so what a program drew there stays
// readable after it ends.
TermScreen* NewScreen();

// The same with a second, alternate screen, which a program switches to and
// back from; what the first screen held comes back with the switch back.
TermScreen* NewScreenWithAlternate();

// The same, but taking its input as a UTF-8 terminal does: bytes from 128
// up are decoded as UTF-8 (a broken sequence shows as U+FFFD). Read its
// cells with ScreenRowUtf8.
TermScreen* NewUtf8Screen();
void FreeScreen(TermScreen* screen);

// Feeds terminal output. An escape sequence may be split across calls.
void FeedScreen(TermScreen* screen, const char* bytes, size_t length);
void FeedScreen(TermScreen* screen, const std::string& bytes);

// The 80 cells of a row, blanks as spaces, trailing blanks kept.
// An out-of-range row gives an empty string.
std::string ScreenRow(const TermScreen* screen, int row);

// The 80 cells of a row as UTF-8 text, one character per cell, blanks as
// spaces.
std::string ScreenRowUtf8(const TermScreen* screen, int row);

// The character in one cell: ' ' when blank, '?' for anything that is neither
// a plain byte nor one the program sent. Out of range gives '\0'.
char ScreenCell(const TermScreen* screen, int row, int col);

// Whether the cell at row, col shows in reverse video.
bool ScreenReverse(const TermScreen* screen, int row, int col);

// Where the cursor is. After writing in the last column the cursor stays on
// that column until the next character wraps it.
ScreenPos ScreenCursor(const TermScreen* screen);

// All 24 rows joined with '\n', for failure messages.
std::string ScreenText(const TermScreen* screen);

// Answers the terminal owes the program (to a cursor position query, say),
// removed from the screen as they are taken.
std::string ScreenTakeReplies(TermScreen* screen);
