// The editor's start-up, command loop and commands. Every command works on
// the form's state it is handed (core/formstate.h).
#ifndef SYSOP_CORE_EDITOR_H
#define SYSOP_CORE_EDITOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/formstate.h"
#include "userfile/record.h"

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

// Opens the files, draws the form and shows record 1 of form, which holds
// no file before (into the screen model: nothing reaches the terminal
// before the first wait for a key). The help file is the first of
// helpPaths that opens. False, with nothing drawn or opened and the reason
// (an errno value) in *openError when given, when the user file cannot be
// opened.
bool StartEditor(FormState* form, const std::string& userPath,
                 const std::vector<std::string>& helpPaths, int* openError = nullptr);

// Where the editor looks for its help file: the current directory, beside
// the running program (programPath, as installed: ../share/sysop/), then
// the path configured at build time.
std::vector<std::string> HelpFileCandidates(const std::string& programPath);

// Shows the record, prompts and runs one command; false once the input has
// ended.
bool RunOneCommand(FormState* form);

// Runs the command loop until quit or the end of input, then ends as quit
// does.
[[noreturn]] void CommandLoop(FormState* form);

// Runs the command for a key code of GetKey's, then says after its message
// what its save did beyond writing ("Next; merged with board's update").
void DispatchCommand(FormState* form, int key);

// The form with the command table's summary; for start-up and after help.
void DrawEditorForm();

// The whole screen again as it stood, sent at the next wait for a key: for
// Ctrl-L and a window change.
void RedrawScreen();

// Writes a changed record back, stamped, before the editor moves on: into
// its slot, merged with what the board changed there since it was read,
// or, for a new caller, at the end of the file. A merge ("merged with
// board's update") or a new number ("saved as Recd #N", when the board
// took the number meanwhile) is noted in SaveNote, said after the command's
// own message. True when there was nothing to save or the record reached
// the file; false, with the change still on the form and the file as it
// was, after "Record gone", "Record moved" (the slot holds another caller
// now), "Record locked", "File full" or "Cant save record".
bool SaveFirst(FormState* form);

// Before a save or a walk: when another file has taken the user file's
// name, opens it in place of the old one, says "File replaced, reopened"
// and, with no unsaved change, reads the current record again from it.
// False when the name leads to no file that opens; the old one stays open.
bool FollowUserFile(FormState* form);

// Says format on the status line with the last part of path in its %s
// ("Cant make %.24s").
void ShowFileFailure(const char* format, const std::string& path);

// While the command loop waits for a key: with no unsaved change, reads
// the current record again once the file has changed under it and shows
// "Updated by board" (or, for a file replaced under its name, "File
// replaced, reopened"). Watch starts every wait afresh.
struct IdleWatch {
    int64_t SeenModified;  // the file's modification time at the last look; -1 before one
    bool Settled;          // that time was the same at the look before
};
void StartIdleWatch(IdleWatch* watch);
void RefreshIfChanged(FormState* form, IdleWatch* watch);

// Closes the files, clears the bottom rows and ends the process with code;
// with save set, a changed record is saved first and a failed save ends
// with 1.
[[noreturn]] void EndEditor(FormState* form, int code, bool save);

// Moving between records, and quit. Each saves a changed record first
// and goes no further when that save fails.
void NextCommand(FormState* form);
void PreviousCommand(FormState* form);
void BeginningCommand(FormState* form);
void EndCommand(FormState* form);
void PickCommand(FormState* form);
void EnterNewCommand(FormState* form);
void QuitCommand(FormState* form);

// Record-editing commands. Esc in an answer leaves the record as it was
// and says "Cancelled".
void ChangeName(FormState* form);
void ChangeCity(FormState* form);
void ChangePassword(FormState* form);
void ChangePrivilege(FormState* form);
void ChangeMsgArea(FormState* form);
void ChangeFileArea(FormState* form);
void SetCredit(FormState* form);
void MarkDeleted(FormState* form);
void Undelete(FormState* form);

// Drops the changes to the record on the form: read again from its slot,
// or the new caller as E made it when it was never written. With the
// changes kept, "Record gone" when the file no longer reaches the slot,
// "Cant read record" when the slot cannot be read.
void Revert(FormState* form);

// The focus on a field of the record box. Tab and Shift-Tab move it to
// the next or the previous field an answer changes, in the order the box
// shows them, round again at either end, and name it on the status line;
// Enter changes the focused field (by the command that changes it, or by
// an answer that starts from its value); Esc takes the focus away. The
// focus stays on its field from record to record.
void FocusNext(FormState* form);
void FocusPrevious(FormState* form);
void ChangeFocused(FormState* form);
void DropFocus(FormState* form);

// File-wide commands.
void FindCommand(FormState* form);
void MarkOldCommand(FormState* form);
void PurgeCommand(FormState* form);
void NextMarkedCommand(FormState* form);

// The walks of find and mark old from the current record, with the
// editor's Esc, progress and closing message, once the answer is known.
void SearchForName(FormState* form, const char* text);
void MarkOldFrom(FormState* form, uint16_t days);

// The purge of the user file open in form, named openedPath, and its
// messages; ends the editor when the new file cannot be opened.
void RunPurge(FormState* form, const std::string& openedPath);

// The caller list in place of the form: sorted, filtered with the query
// language, searched by name, records marked and unmarked; Enter opens
// the highlighted record on the form, Esc goes back to the one it was on.
void ListCommand(FormState* form);

// The H command: the journal's entries of the caller on the form in the
// record box, newest first, and undo of one ("No journal", "No history").
void HistoryViewCommand(FormState* form);

// The "?" command: asks for a key, shows its topic, redraws the form.
void HelpCommand(FormState* form);

#endif
