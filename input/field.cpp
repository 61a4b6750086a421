// Field entry and prompted entry.
#include "input/field.h"

#include <cstring>

#include "input/lineedit.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/terminal.h"

char AnswerBuffer[81];

namespace {

void Capitalise(char* c) {
    if (IsLowerLetter((unsigned char)*c)) *c = char(*c - 32);
}

}  // namespace

void NormaliseAnswer(char* dest, char* answer) {
    char* p = SkipDelimiters(answer);
    LowercaseText(p);
    CopyToken(dest, p);
    Capitalise(dest);
    p = NextWord(p);
    while (CountWords(p) != 0) {
        size_t end = std::strlen(dest);
        dest[end++] = ' ';
        Capitalise(p);
        CopyToken(dest + end, p);
        p = NextWord(p);
    }
}

bool EnterField(char* dest, const char* prompt, int16_t minWords, int16_t maxWords,
                int16_t maxLength, bool normalise, bool masked) {
    char answer[84] = "";
    for (;;) {
        MoveCursor(0, 0);
        PrintFormatted("%s", prompt);
        EraseToEndOfLine();
        int16_t length = EditLine(answer, masked, int(std::strlen(prompt)));
        if (InputEnded) return false;
        if (length > maxLength) {
            ShowStatus("Too long");
            continue;
        }
        int16_t words = int16_t(CountWords(answer));
        if (words > maxWords || words < minWords) {
            char message[40];
            if (minWords == maxWords)
                FormatString(message, sizeof message, "%u word(s)", unsigned(uint16_t(minWords)));
            else
                FormatString(message, sizeof message, "%d to %d words.", minWords, maxWords);
            ShowStatus(message);
            continue;
        }
        if (normalise)
            NormaliseAnswer(dest, answer);
        else
            std::strcpy(dest, answer);
        return true;
    }
}

uint16_t PromptEntry(const char* prompt, char* dest, uint16_t size) {
    MoveCursor(0, 0);
    PrintFormatted("%s: ", prompt);
    EraseToEndOfLine();
    if (dest != AnswerBuffer) {
        std::strncpy(AnswerBuffer, dest, sizeof AnswerBuffer - 1);
        AnswerBuffer[sizeof AnswerBuffer - 1] = 0;
    }
    EditLine(AnswerBuffer, false, int(std::strlen(prompt)) + 2);
    if (InputEnded || AnswerBuffer[0] == 0) return 0;
    size_t n = std::strlen(AnswerBuffer);
    if (size == 0) return 1;
    if (n > size_t(size - 1)) n = size - 1;
    std::memmove(dest, AnswerBuffer, n);
    dest[n] = 0;
    return 1;
}
