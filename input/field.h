// Prompted answers: EnterField checks an answer against a length limit and a
// range of words and stores it as typed or as capitalised words; PromptEntry
// takes a short free answer with the previous one offered for recall. Esc
// gives up either, leaving everything as it was.
#ifndef SYSOP_INPUT_FIELD_H
#define SYSOP_INPUT_FIELD_H

#include <cstdint>

#include "userfile/fields.h"

extern char AnswerBuffer[81];  // the last prompted answer, offered again next time

// How an answer ended.
enum EntryResult {
    EntryStored,     // an answer that fits is in dest
    EntryKept,       // Enter on the start text as it stood: dest untouched
    EntryEmpty,      // PromptEntry only: an empty answer, dest untouched
    EntryCancelled,  // Esc: dest untouched
    EntryEnded,      // the input ended first: dest untouched
};

// Asks with prompt on row 0 until the answer fits rule's words and length,
// then stores it in dest (room for rule.MaxLength characters and a zero):
// as typed, or with rule.Capitalise as its words capitalised. The answer
// starts as start, shown after the prompt with the cursor at its end; a
// start that is not empty and comes back unchanged is kept without a
// check. After a refusal the line starts empty, the refused answer offered
// for recall.
EntryResult EnterField(char* dest, const char* prompt, const EditRule& rule, const char* start = "",
                       bool masked = false);

// Asks "prompt: " with dest's text as the template. An answer that is not
// empty is copied into dest, at most size - 1 characters of it. Esc leaves
// dest and AnswerBuffer as they were.
EntryResult PromptEntry(const char* prompt, char* dest, uint16_t size);

// Builds the normalised form of answer in dest: its words, each
// capitalised, cut at the switch character, joined by single blanks.
void NormaliseAnswer(char* dest, char* answer);

#endif
