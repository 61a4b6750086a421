// The record box's fields, in the order they are drawn: by row, then by
// column.
#include "screen/recordbox.h"

const BoxField RecordBox[] = {
    {10, "RECORD #", 8, 16, 5, BoxRecordNumber, nullptr},
    {11, "FIRST CALLED:", 8, 21, 20, BoxStamp, "FirstCalled"},
    {11, "LAST CALLED:", 45, 58, 20, BoxStamp, "LastCalled"},
    {12, "TIMES CALLED:", 8, 22, 5, BoxNumber, "TimesCalled"},
    {13, "NAME:", 8, 14, 36, BoxText, "Name"},
    {14, "PASSWORD:", 8, 18, 20, BoxPassword, "Password"},
    {15, "CITY:", 8, 14, 36, BoxText, "City"},
    {16, "MSG AREA:", 8, 18, 5, BoxNumber, "MsgArea"},
    {16, "FILE AREA:", 26, 37, 5, BoxNumber, "FileArea"},
    {17, "UPLOADED:", 8, 18, 7, BoxKilobytes, "UploadedK"},
    {17, "DOWNLOADED:", 26, 38, 7, BoxKilobytes, "DownloadedK"},
    {18, "CREDIT:", 8, 16, 8, BoxMoney, "Credit"},
    {18, "DEBIT", 26, 32, 8, BoxMoney, "Debit"},
    {19, "PRIVELEGE:", 8, 19, 8, BoxPrivilege, "Privilege"},
};

const int RecordBoxFields = int(sizeof RecordBox / sizeof RecordBox[0]);

const RecordField* BoxRecordField(const BoxField& field) {
    // Looked up by name each time: a handful of short compares per field
    // drawn, and nothing to keep in step with the table.
    return field.Field ? FieldByName(field.Field) : nullptr;
}
