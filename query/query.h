// The query language over a caller file: SQLite expressions and queries
// over the view `callers`, read straight from an open file. A caller of
// this module opens a database over a file handle it owns, compiles a
// caller selection (a where and a sort) or a whole query, and steps
// through the rows. Everything runs read-only: what a statement may do is
// decided by an authorizer, not by looking at its text. Errors come back
// as text (SQLite's message); nothing here prints or exits, and SQLite
// stays out of this header.
#ifndef SYSOP_QUERY_QUERY_H
#define SYSOP_QUERY_QUERY_H

#include <cstdint>
#include <string>

#include "userfile/record.h"

struct QueryDatabase;   // one SQLite connection over one open caller file
struct QueryStatement;  // one checked statement of that connection

// Opens a connection whose view callers reads the open caller file
// (which stays the caller's to close, after the database), with ages
// counted to today (a date stamp, normally TodayStamp). nullptr with
// *error set when SQLite cannot be started.
QueryDatabase* OpenQueryDatabase(int file, const char* today, std::string* error);
// Lets statements read the view history too: the entries of the journal
// of the user file at userPath (journal/journal.h), with the columns of
// history --format json, newest first; no rows when there is no journal.
// False with *error when SQLite would not take it.
bool AddHistoryView(QueryDatabase* db, const std::string& userPath, std::string* error);

// Closes the connection, its statements finished first; nullptr is fine.
void CloseQueryDatabase(QueryDatabase* db);

// The callers whose records make where true (any SQL expression over the
// view's columns; blank for every caller), in the order of sort (an SQL
// ORDER BY list; blank for file order), records that sort alike staying
// in file order. Each row's column 0 is its Record, and each record comes
// once. nullptr with *error (SQLite's message) when either is not one
// well-formed expression or list, or asks for anything but reading the
// views; *inSort then tells which of the two it was.
QueryStatement* SelectCallers(QueryDatabase* db, const std::string& where, const std::string& sort,
                              std::string* error, bool* inSort);

// One whole read-only query (SELECT or WITH, or VALUES), its trailing
// blanks, comments and one ";" allowed. nullptr with *error when SQLite
// cannot compile it or the authorizer refuses it.
QueryStatement* PrepareQuery(QueryDatabase* db, const std::string& sql, std::string* error);

enum QueryStep {
    QueryRow,         // a row is ready to be read
    QueryDone,        // no more rows
    QueryFailed,      // the statement failed as it ran (*error says why)
    QueryReadFailed,  // the caller file could not be read (*error says so)
};
// Runs the statement to its next row.
QueryStep StepQuery(QueryStatement* statement, std::string* error);

// Puts the statement back before its first row: the next step runs it
// again, reading the file afresh.
void RestartQuery(QueryStatement* statement);

// Ends the statement; nullptr is fine.
void FinishQuery(QueryStatement* statement);

// The present row of a caller selection: its record number, and its 180
// bytes as the row was judged on when the view's reader still holds them
// (file order), else read again from the file (a sort). nullptr when the
// statement is on no row or the record is gone from the file.
const UserRecord* SelectedCaller(QueryStatement* statement, unsigned long* number);

// The columns of any statement and the values of its present row. Text is
// UTF-8 and stays valid until the next step; a REAL's text is SQLite's own
// ("2.5", "3.0"), a BLOB's its bytes. Ask a value's kind before its text:
// the text of a number is made from it.
enum QueryValueKind { QueryNull, QueryInteger, QueryReal, QueryText, QueryBlob };
int QueryColumnCount(QueryStatement* statement);
const char* QueryColumnName(QueryStatement* statement, int column);
QueryValueKind QueryColumnKind(QueryStatement* statement, int column);
int64_t QueryColumnInteger(QueryStatement* statement, int column);
double QueryColumnReal(QueryStatement* statement, int column);
// The value as text (of *length bytes, when length is not null).
const char* QueryColumnText(QueryStatement* statement, int column, size_t* length);

#endif
