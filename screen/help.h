// The help viewer: topics of the plain-text help file, each introduced by a
// line of a backslash and the topic's key, shown in a box over the lower
// part of the form.
#ifndef SYSOP_SCREEN_HELP_H
#define SYSOP_SCREEN_HELP_H

#include <cstdint>

extern int HelpFile;                // the open help file, or -1
extern char HelpBuffer[32768];      // read buffer
extern uint16_t HelpBufferPos;      // next byte to hand out
extern uint16_t HelpBufferFill;     // bytes the last read brought
extern char HelpLine[132];          // one line as read
extern const char* InstalledHelpPath;  // the copy installed with the program

// Opens primary, or installed when primary cannot be opened, for reading.
void OpenHelpFile(const char* primary, const char* installed);
void CloseHelpFile();

// The "?" command: asks for a key, shows its topic, redraws the form.
void HelpCommand();

// Shows the topic of key and waits for a key.
void ShowHelp(unsigned char key);

// The next line (at most size - 1 characters, with its LF when it fits);
// 0 at the end of the text.
int16_t ReadHelpLine(int handle, char* buffer, int16_t size);

// The next byte with bit 7 cleared, or 0 at the end of the text.
unsigned char ReadHelpByte(int handle);

#endif
