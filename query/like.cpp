// LIKE for a board's names: SQLite's own folds only the letters A to Z, so
// '%MÜLLER%' would miss "Müller". This one folds every letter pair the
// board's character set holds (ASCII, the accented Latin letters and the
// Greek ones), compares character by character in UTF-8, and keeps
// LIKE's meaning otherwise: % any run, _ any one character, an optional
// one-character ESCAPE, NULL when either side is NULL.
#include <cstring>

#include "query/database.h"

namespace {

// The next code point of text (a byte that is not well-formed UTF-8 counts
// as a character of its own), or -1 at the end.
long NextCharacter(const unsigned char** text, const unsigned char* end) {
    const unsigned char* p = *text;
    if (p >= end) return -1;
    unsigned char c = *p;
    *text = p + 1;
    if (c < 0x80) return c;
    const long Stray = 0x110000;  // past every code point: a stray byte matches only itself
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more == 0 || end - p <= more) return Stray + c;
    long code = c & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80) return Stray + c;
        code = (code << 6) | (p[i] & 63);
    }
    *text = p + 1 + more;
    return code;
}

long Fold(long c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;     // À to Þ, not ×
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Α to Ω
    return c;
}

// True when text matches pattern, with one remembered % to go back to
// (enough for LIKE, whose % matches any run).
bool Matches(const unsigned char* pattern, const unsigned char* patternEnd, const unsigned char* text,
             const unsigned char* textEnd, long escape) {
    const unsigned char *starPattern = nullptr, *starText = nullptr;
    for (;;) {
        const unsigned char* p = pattern;
        long want = NextCharacter(&p, patternEnd);
        bool literal = false;
        if (want == escape && escape >= 0) {
            want = NextCharacter(&p, patternEnd);
            literal = true;
        }
        if (want == '%' && !literal) {
            while (p < patternEnd && *p == '%') ++p;
            pattern = p;
            starPattern = p;
            starText = text;
            if (pattern == patternEnd) return true;
            continue;
        }
        const unsigned char* t = text;
        long have = NextCharacter(&t, textEnd);
        if (want < 0 && have < 0) return true;
        if (have >= 0 && want >= 0 && ((want == '_' && !literal) || Fold(want) == Fold(have))) {
            pattern = p;
            text = t;
            continue;
        }
        if (!starPattern) return false;
        // Let the last % take one more character and try again from there.
        const unsigned char* next = starText;
        if (NextCharacter(&next, textEnd) < 0) return false;
        starText = next;
        pattern = starPattern;
        text = starText;
    }
}

void Like(sqlite3_context* context, int argc, sqlite3_value** argv) {
    long escape = -1;
    if (argc == 3) {
        const unsigned char* e = sqlite3_value_text(argv[2]);
        if (!e) return;
        const unsigned char* end = e + sqlite3_value_bytes(argv[2]);
        escape = NextCharacter(&e, end);
        if (escape < 0 || e != end) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    // LIKE(a, b) is "b LIKE a".
    const unsigned char* pattern = sqlite3_value_text(argv[0]);
    int patternBytes = sqlite3_value_bytes(argv[0]);
    const unsigned char* text = sqlite3_value_text(argv[1]);
    int textBytes = sqlite3_value_bytes(argv[1]);
    if (!pattern || !text) return;
    sqlite3_result_int(context, Matches(pattern, pattern + patternBytes, text, text + textBytes, escape));
}

}  // namespace

bool AddFoldingLike(QueryDatabase* db, std::string* error) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function(db->Db, "like", 2, flags, nullptr, Like, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db->Db, "like", 3, flags, nullptr, Like, nullptr, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db->Db);
        return false;
    }
    return true;
}
