// The editor's start-up, command loop and commands.
#ifndef SYSOP_CORE_EDITOR_H
#define SYSOP_CORE_EDITOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "userfile/record.h"

extern std::string UserFilePath;  // the user file as named on the command line

// What the command line asks for.
struct CommandLine {
    std::string Path;   // the user file, "user.bbs" when none is named
    bool ShowHelp;      // --help
    bool ShowVersion;   // --version
    std::string UnknownOption;  // the first option that is none of these, or ""
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The whole program: start-up, then the command loop until quit. Never
// returns normally; ends through ProcessExit.
int SysopMain(int argc, char** argv);

// Opens the files, draws the form and shows record 1 (into the screen
// model: nothing reaches the terminal before the first wait for a key).
// The help file is the first of helpPaths that opens. False, with nothing
// drawn or opened and the reason (an errno value) in *openError when given,
// when the user file cannot be opened.
bool StartEditor(const std::string& userPath, const std::vector<std::string>& helpPaths,
                 int* openError = nullptr);

// Where the editor looks for its help file: the current directory, beside
// the running program (programPath, as installed: ../share/sysop/), then
// the path configured at build time.
std::vector<std::string> HelpFileCandidates(const std::string& programPath);

// Shows the record, prompts and runs one command; false once the input has
// ended.
bool RunOneCommand();

// Runs the command loop until quit or the end of input, then ends as quit
// does.
[[noreturn]] void CommandLoop();

// Runs the command for a key code of GetKey's.
void DispatchCommand(int key);

// The whole screen again as it stood, sent at the next wait for a key: for
// Ctrl-L and a window change.
void RedrawScreen();

// Forgets what one run of the editor left in the commands' own state.
void ResetCommands();

// Writes a changed record back, stamped, before the editor moves on: into
// its slot, merged with what the board changed there since it was read
// ("Merged with board's update"), or, for a new caller, at the end of the
// file ("Saved as Recd #N" when the board took the number meanwhile). True
// when there was nothing to save or the record reached the file; false,
// with RecordDirty still set and the file as it was, after "Record gone",
// "Record locked", "File full" or "Cant save record".
bool SaveFirst();

// Makes record, numbered n, the one on the form with no unsaved change: as
// the file holds it (inFile), or a new caller not yet in the file.
void TakeRecord(uint16_t n, const UserRecord& record, bool inFile);

// Reads record n of the user file onto the form; false, with the form as
// it was, when the file has no record n.
bool LoadRecord(uint16_t n);

// Before a save or a walk: when another file has taken the user file's
// name, opens it in place of the old one, says "File replaced, reopened"
// and, with no unsaved change, reads the current record again from it.
// False when the name leads to no file that opens; the old one stays open.
bool FollowUserFile();

// While the command loop waits for a key: with no unsaved change, reads
// the current record again once the file has changed under it and shows
// "Updated by board" (or, for a file replaced under its name, "File
// replaced, reopened"). Watch starts every wait afresh.
struct IdleWatch {
    int64_t SeenModified;  // the file's modification time at the last look; -1 before one
    bool Settled;          // that time was the same at the look before
};
void StartIdleWatch(IdleWatch* watch);
void RefreshIfChanged(IdleWatch* watch);

// Closes the files, clears the bottom rows and ends the process with code;
// with save set, a changed record is saved first and a failed save ends
// with 1.
[[noreturn]] void EndEditor(int code, bool save);

// Record-editing commands.
void ChangeName();
void ChangeCity();
void ChangePassword();
void ChangePrivilege();
void ChangeArea(bool fileArea);
void SetCredit();
void MarkDeleted();
void Undelete();

// Drops the changes to the record on the form: read again from its slot,
// or the new caller as E made it when it was never written. With the
// changes kept, "Record gone" when the file no longer reaches the slot,
// "Cant read record" when the slot cannot be read.
void Revert();

// File-wide commands.
void FindCommand();
void MarkOldCommand();
void PurgeCommand();
void NextMarkedCommand();

// The walks of find and mark old from CurrentRecord, with the editor's
// Esc, progress and closing message, once the answer is known.
void SearchForName(const char* text);
void MarkOldFrom(uint16_t days);

// The purge of the user file open as UserFile, named openedPath, and its
// messages; ends the editor when the new file cannot be opened.
void RunPurge(const std::string& openedPath);

// The "?" command: asks for a key, shows its topic, redraws the form.
void HelpCommand();

#endif
