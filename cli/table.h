// The list table: one line per record, each column as wide as the longest
// value shown, and no line longer than the width it is given (the
// terminal's, or 80). Only the name and city are ever cut, and only when
// the whole line would not fit otherwise; numbers are never cut: where
// they do not fit, their columns are left out. Which
// records are shown, and in what order, is the caller's.
#ifndef SYSOP_CLI_TABLE_H
#define SYSOP_CLI_TABLE_H

#include "userfile/record.h"

enum TableColumn {
    ColumnNumber, ColumnName, ColumnCity, ColumnPrivilege, ColumnLastCall,
    ColumnDays, ColumnCalls, ColumnCredit, ColumnDebit, ColumnAreas,
    TableColumns,
};

struct TableLayout {
    int Width;                  // the most columns a line may take
    int Columns[TableColumns];  // each column's width
};

// A layout for lines of at most width columns, each column as wide as its
// heading.
void BeginTableLayout(TableLayout* layout, int width);
// Widens the columns that are narrower than this record's values.
void MeasureTableRow(TableLayout* layout, unsigned long number, const UserRecord& record);
// Once every record shown is measured: narrows the name and city as
// little as the width asks, the city first, down to a third of their room.
void FitTableLayout(TableLayout* layout);

// The heading line, one line per record and the legend of the marks, each
// ending in a line feed and never longer than the width. A record with a
// value wider than its column (it changed since it was measured) takes
// the room from its own name and city.
void OutTableHeader(const TableLayout& layout);
void OutTableRow(const TableLayout& layout, unsigned long number, const UserRecord& record);
void OutTableLegend(const TableLayout& layout);

#endif
