// Callers' text at the terminal: the files hold code page 437 bytes, which
// a UTF-8 terminal is sent as UTF-8 characters, one column each, and from
// which a typed UTF-8 character is taken back as its byte. Any other
// terminal gets and gives the bytes as they are.
#ifndef SYSOP_SCREEN_CHARSET_H
#define SYSOP_SCREEN_CHARSET_H

extern bool TerminalUtf8;  // the locale's character set is UTF-8, read at start-up

// Sends one byte of callers' text: from 128 up on a UTF-8 terminal as its
// character in UTF-8, otherwise as it is. Control bytes are the caller's
// to replace first.
void PutTextByte(unsigned char c);

// The byte from 128 up that a character typed in UTF-8, starting with lead,
// stands for; its remaining bytes are read from the keyboard. -1 when the
// terminal is not UTF-8, the sequence is broken, or the code page has no
// such character; a key that broke the sequence is left for the next read.
int ReadTypedCharacter(unsigned char lead);

#endif
