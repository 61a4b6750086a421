// Field entry and prompted entry.
#include "input/field.h"

#include <cstdio>
#include <cstring>

#include "input/lineedit.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "system/switchchar.h"
#include "userfile/fieldanswer.h"

// Eighty characters and the closing zero, the least room EditLine accepts.
char AnswerBuffer[81];

void NormaliseAnswer(char* dest, char* answer) { NormaliseWords(dest, answer, GetSwitchChar()); }

EntryResult EnterField(char* dest, const char* prompt, const EditRule& rule, const char* start,
                       bool masked) {
    char answer[84];
    std::snprintf(answer, sizeof answer, "%s", start ? start : "");
    int shown = int(std::strlen(answer));
    for (;;) {
        MoveCursor(0, 0);
        PrintFormatted("%s", prompt);
        EraseToEndOfLine();
        int16_t length = EditLine(answer, masked, int(std::strlen(prompt)), shown);
        if (InputEnded) return EntryEnded;
        if (length == LineCancelled) return EntryCancelled;
        // shown is zero when start is null or empty, so strcmp never gets a null pointer. It is
        // zero after a refusal too, so a start text recalled then goes through the check like any
        // other answer.
        if (shown > 0 && std::strcmp(answer, start) == 0) return EntryKept;
        // A refused answer is offered for recall, not shown again.
        shown = 0;
        // The record layer's check, which set makes too.
        AnswerOutcome fits = CheckTextAnswer(rule, answer);
        if (fits == AnswerTooLong) {
            ShowStatus("Too long");
            continue;
        }
        if (fits == AnswerWordCount) {
            char message[40];
            if (rule.MinWords == rule.MaxWords)
                FormatString(message, sizeof message, "%u word(s)", unsigned(uint16_t(rule.MinWords)));
            else
                FormatString(message, sizeof message, "%d to %d words.", rule.MinWords, rule.MaxWords);
            ShowStatus(message);
            continue;
        }
        if (rule.Capitalise)
            NormaliseAnswer(dest, answer);
        else
            std::strcpy(dest, answer);
        return EntryStored;
    }
}

EntryResult PromptEntry(const char* prompt, char* dest, uint16_t size) {
    MoveCursor(0, 0);
    PrintFormatted("%s: ", prompt);
    EraseToEndOfLine();
    // AnswerBuffer doubles as the template and is overwritten below, so Esc needs this copy to put
    // the last answer back.
    char before[sizeof AnswerBuffer];
    std::memcpy(before, AnswerBuffer, sizeof before);
    // A caller may pass AnswerBuffer itself, which already holds its template; strncpy must not
    // copy a buffer onto itself.
    if (dest != AnswerBuffer) {
        std::strncpy(AnswerBuffer, dest, sizeof AnswerBuffer - 1);
        AnswerBuffer[sizeof AnswerBuffer - 1] = 0;
    }
    // The 2 counts the colon and blank printed after the prompt.
    int16_t length = EditLine(AnswerBuffer, false, int(std::strlen(prompt)) + 2);
    if (InputEnded) return EntryEnded;
    if (length == LineCancelled) {
        std::memcpy(AnswerBuffer, before, sizeof before);
        return EntryCancelled;
    }
    if (AnswerBuffer[0] == 0) return EntryEmpty;
    size_t n = std::strlen(AnswerBuffer);
    // With size 0, size - 1 would turn into a huge size_t below, so the answer stays in
    // AnswerBuffer only.
    if (size == 0) return EntryStored;
    // Size 9 keeps the first 8 characters of a longer answer, leaving a byte for the zero.
    if (n > size_t(size - 1)) n = size - 1;
    std::memmove(dest, AnswerBuffer, n);
    dest[n] = 0;
    return EntryStored;
}
