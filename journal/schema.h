// The journal's tables, the history view over them, and how a file is
// told to be a journal before SQLite is let near it.
//
//   Runs(Id, Time, Who, Program, Action): one command; Time in UTC as
//     "2026-12-24T20:15:00Z".
//   Entries(Id, Run, Record, Name, Field, Old, New, OldTail, NewTail,
//     Bytes, Failed, Undoes): one change. Field is the field's export name,
//     null for a whole record (appended, or purged with its 180 bytes in
//     Bytes); Old and New are its text forms (an integer where the form is
//     a number), OldTail and NewTail a text's bytes behind its zero in hex
//     (null for none). Failed is 1 when the write the entry went ahead of
//     failed; Undoes is the entry an undo undid.
//   history: the entries that reached the file, with their run's time,
//     who, program and action, under the names history --format json
//     uses, the password's values as "***".
#ifndef SYSOP_JOURNAL_SCHEMA_H
#define SYSOP_JOURNAL_SCHEMA_H

#include <string>

struct sqlite3;

enum JournalLook {
    JournalIsMissing,  // nothing at the name
    JournalIsEmpty,    // an empty regular file: a journal made but not begun
    JournalIsOurs,     // an SQLite database with the journal's application id
    JournalIsOther,    // anything else, a link or another database included
};

// What is at path, from its first bytes only.
JournalLook LookAtJournal(const std::string& path);

// Makes the tables of a new journal (forWriting), or checks that db holds
// them, and sets WAL mode with a flush at every commit. False with
// *problem set when it cannot.
bool PrepareJournalSchema(sqlite3* db, bool forWriting, std::string* problem);

#endif
