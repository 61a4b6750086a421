// The screen model over libvterm. libvterm runs in UTF-8 mode, and each byte
// from 128 up is handed to it as a private-use code point so that it neither
// breaks UTF-8 decoding nor acts as a C1 control; reading a cell maps it back.
#include "tests/harness/vterm_screen.h"

#include <vterm.h>

#include <cstdint>

namespace {

// Private-use code points standing for the bytes 128-255.
constexpr uint32_t kHighByteBase = 0xE000;

// The switch to or from the alternate screen: this prefix, then h or l.
const char kScreenSwitch[] = "\033[?1049";
// The terminating NUL is not counted, so this is 7: ESC, [, ?, 1, 0, 4 and 9.
constexpr size_t kScreenSwitchPrefix = sizeof kScreenSwitch - 1;

}  // namespace

struct TermScreen {
    // Owned here and released by FreeScreen; vs belongs to it and goes with it, so vs is never
    // freed on its own.
    VTerm* vt;
    VTermScreen* vs;
    // Grows during feeds through CollectReply and is emptied only by ScreenTakeReplies.
    std::string replies;
    bool utf8Input = false;  // bytes are fed as they are, for libvterm to decode
    bool alternate = false;  // has a second screen; otherwise the switch is dropped
    std::string held;        // the start of a screen switch, split across feeds
};

// Called by libvterm while it processes input; user is the pointer registered in NewScreen, so the
// TermScreen must stay at one address for as long as vt lives.
static void CollectReply(const char* bytes, size_t length, void* user) {
    static_cast<TermScreen*>(user)->replies.append(bytes, length);
}

TermScreen* NewScreen() {
    TermScreen* screen = new TermScreen;
    screen->vt = vterm_new(kScreenRows, kScreenCols);
    // Needed for plain byte screens too, because FeedBytes hands over bytes from 128 up as
    // three-byte UTF-8 sequences.
    vterm_set_utf8(screen->vt, 1);
    vterm_output_set_callback(screen->vt, CollectReply, screen);
    screen->vs = vterm_obtain_screen(screen->vt);
    vterm_screen_reset(screen->vs, 1);
    return screen;
}

TermScreen* NewScreenWithAlternate() {
    TermScreen* screen = NewScreen();
    // Both steps are needed: the flag lets the switch past FeedScreen's filter, and the call below
    // gives libvterm a second buffer to switch to.
    screen->alternate = true;
    vterm_screen_enable_altscreen(screen->vs, 1);
    return screen;
}

TermScreen* NewUtf8Screen() {
    TermScreen* screen = NewScreen();
    screen->utf8Input = true;
    return screen;
}

void FreeScreen(TermScreen* screen) {
    // A PtySession that never started a program still has a null screen when its destructor calls
    // this.
    if (screen == nullptr) return;
    vterm_free(screen->vt);
    delete screen;
}

namespace {

// The bytes with every switch of screens taken out, the start of one that
// may go on in the next feed held back.
std::string WithoutScreenSwitch(TermScreen* screen, const char* bytes, size_t length) {
    std::string out;
    std::string& held = screen->held;
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        // The whole prefix is held and its final letter has come, so prefix and letter are both
        // dropped.
        if (held.size() == kScreenSwitchPrefix && (c == 'h' || c == 'l')) {
            held.clear();
            continue;
        }
        if (held.size() < kScreenSwitchPrefix && c == kScreenSwitch[held.size()]) {
            held.push_back(c);
            continue;
        }
        // Not a switch after all, so the held bytes go out ahead of c and order is kept. With ESC
        // [ ? 2 5 h, the 2 fails to match the 1, ESC [ ? is released, and the rest passes through.
        out += held;
        held.clear();
        // ESC occurs only at the start of the prefix, so a failed match can begin again only at c
        // itself, never inside the bytes just released.
        if (c == kScreenSwitch[0])
            held.push_back(c);
        else
            out.push_back(c);
    }
    return out;
}

void FeedBytes(TermScreen* screen, const char* bytes, size_t length);

}  // namespace

void FeedScreen(TermScreen* screen, const char* bytes, size_t length) {
    if (screen->alternate) {
        FeedBytes(screen, bytes, length);
        return;
    }
    // The filter runs on the raw bytes, before any encoding; the switch is pure ASCII, so this
    // works for both kinds of input.
    std::string kept = WithoutScreenSwitch(screen, bytes, length);
    FeedBytes(screen, kept.data(), kept.size());
}

namespace {

void FeedBytes(TermScreen* screen, const char* bytes, size_t length) {
    if (screen->utf8Input) {
        vterm_input_write(screen->vt, bytes, length);
        return;
    }
    std::string encoded;
    encoded.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            encoded.push_back(static_cast<char>(byte));
            continue;
        }
        // Byte 0xE9 becomes U+E0E9 and is sent as EE 83 A9. All 128 code points lie between U+E080
        // and U+E0FF, so three bytes always suffice.
        uint32_t codePoint = kHighByteBase + byte;
        encoded.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        encoded.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        encoded.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    vterm_input_write(screen->vt, encoded.data(), encoded.size());
}

}  // namespace

void FeedScreen(TermScreen* screen, const std::string& bytes) {
    FeedScreen(screen, bytes.data(), bytes.size());
}

char ScreenCell(const TermScreen* screen, int row, int col) {
    if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return '\0';
    VTermScreenCell cell;
    VTermPos pos;
    pos.row = row;
    pos.col = col;
    if (!vterm_screen_get_cell(screen->vs, pos, &cell)) return '\0';
    // Only the cell's first code point counts; combining marks after it are ignored.
    uint32_t codePoint = cell.chars[0];
    if (codePoint == 0) return ' ';
    if (codePoint < 0x80) return static_cast<char>(codePoint);
    // Undoes the mapping in FeedBytes: U+E0E9 gives back 0xE9.
    if (codePoint >= kHighByteBase + 0x80 && codePoint <= kHighByteBase + 0xFF) {
        return static_cast<char>(codePoint - kHighByteBase);
    }
    return '?';
}

std::string ScreenRow(const TermScreen* screen, int row) {
    if (row < 0 || row >= kScreenRows) return std::string();
    std::string text(kScreenCols, ' ');
    // One char per cell, so an offset found in the returned string is also the column.
    for (int col = 0; col < kScreenCols; ++col) text[col] = ScreenCell(screen, row, col);
    return text;
}

std::string ScreenRowUtf8(const TermScreen* screen, int row) {
    if (row < 0 || row >= kScreenRows) return std::string();
    std::string text;
    for (int col = 0; col < kScreenCols; ++col) {
        VTermScreenCell cell;
        VTermPos pos;
        pos.row = row;
        pos.col = col;
        // A cell that cannot be fetched is treated as blank. Characters beyond ASCII take several
        // bytes below, so offsets in this string are not columns: U+00E9 gives C3 A9, and U+2500
        // gives E2 94 80.
        uint32_t c = vterm_screen_get_cell(screen->vs, pos, &cell) ? cell.chars[0] : 0;
        if (c == 0) c = ' ';
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

bool ScreenReverse(const TermScreen* screen, int row, int col) {
    VTermScreenCell cell;
    VTermPos pos;
    pos.row = row;
    pos.col = col;
    // The fetch must come first: cell is uninitialised until it succeeds, and a failed one answers
    // false.
    return vterm_screen_get_cell(screen->vs, pos, &cell) && cell.attrs.reverse;
}

ScreenPos ScreenCursor(const TermScreen* screen) {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(screen->vt), &pos);
    return ScreenPos{pos.row, pos.col};
}

std::string ScreenText(const TermScreen* screen) {
    std::string text;
    for (int row = 0; row < kScreenRows; ++row) {
        // The newline goes before each row but the first, so the text doesn't end in one.
        if (row > 0) text.push_back('\n');
        text += ScreenRow(screen, row);
    }
    return text;
}

std::string ScreenTakeReplies(TermScreen* screen) {
    std::string taken;
    // Swapping leaves the stored replies empty, so ReadAvailable, which takes them after each
    // round of reading, doesn't send the same answer twice.
    taken.swap(screen->replies);
    return taken;
}
