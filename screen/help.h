// The help viewer: topics of the plain-text help file, each introduced by a
// line of a backslash and the topic's key, shown in a box over the lower
// part of the form. The file, its buffer and its line reader are the
// viewer's own.
#ifndef SYSOP_SCREEN_HELP_H
#define SYSOP_SCREEN_HELP_H

#include <string>
#include <vector>

// Opens the first of paths that opens for reading; none may, and the
// viewer then says so when asked for a topic.
void OpenHelpFile(const std::vector<std::string>& paths);
void CloseHelpFile();

// Shows the topic of key and waits for a key; a window change meanwhile
// sends the topic again. The screen is sent whole at the next wait after.
void ShowHelp(unsigned char key);

#endif
