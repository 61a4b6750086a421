// Prompted answers: EnterField checks an answer against a length limit and a
// range of words and stores it as typed or as capitalised words; PromptEntry
// takes a short free answer with the previous one offered for recall.
#ifndef SYSOP_INPUT_FIELD_H
#define SYSOP_INPUT_FIELD_H

#include <cstdint>

extern char AnswerBuffer[81];  // the last prompted answer, offered again next time

// Asks with prompt on row 0 until the answer fits, then stores it in dest
// (room for maxLength characters and a zero). Returns false, leaving dest
// alone, only when the input ended before an answer was given.
bool EnterField(char* dest, const char* prompt, int16_t minWords, int16_t maxWords,
                int16_t maxLength, bool normalise, bool masked = false);

// Asks "prompt: " with dest's text as the template. Returns 0 for an empty
// answer (dest untouched), otherwise copies at most size - 1 characters into
// dest and returns nonzero.
uint16_t PromptEntry(const char* prompt, char* dest, uint16_t size);

// Builds the normalised form of answer in dest: its words, each
// capitalised, cut at the switch character, joined by single blanks.
void NormaliseAnswer(char* dest, char* answer);

#endif
