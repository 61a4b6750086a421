// The record box's fields, in the order they are drawn: by row, then by
// column.
#include "screen/recordbox.h"

#include <cstddef>

#include "userfile/record.h"

#define FIELD(name) offsetof(UserRecord, name), sizeof(UserRecord::name)

const BoxField RecordBox[] = {
    {10, "RECORD #", 8, 16, 5, BoxRecordNumber, 0, 0},
    {11, "FIRST CALLED:", 8, 21, 20, BoxStamp, FIELD(FirstCalled)},
    {11, "LAST CALLED:", 45, 58, 20, BoxStamp, FIELD(LastCalled)},
    {12, "TIMES CALLED:", 8, 22, 5, BoxNumber, FIELD(TimesCalled)},
    {13, "NAME:", 8, 14, 36, BoxText, FIELD(Name)},
    {14, "PASSWORD:", 8, 18, 20, BoxPassword, FIELD(Password)},
    {15, "CITY:", 8, 14, 36, BoxText, FIELD(City)},
    {16, "MSG AREA:", 8, 18, 5, BoxNumber, FIELD(MsgArea)},
    {16, "FILE AREA:", 26, 37, 5, BoxNumber, FIELD(FileArea)},
    {17, "UPLOADED:", 8, 18, 7, BoxKilobytes, FIELD(UploadedK)},
    {17, "DOWNLOADED:", 26, 38, 7, BoxKilobytes, FIELD(DownloadedK)},
    {18, "CREDIT:", 8, 16, 8, BoxMoney, FIELD(Credit)},
    {18, "DEBIT", 26, 32, 8, BoxMoney, FIELD(Debit)},
    {19, "PRIVELEGE:", 8, 19, 8, BoxPrivilege, FIELD(Privilege)},
};

const int RecordBoxFields = int(sizeof RecordBox / sizeof RecordBox[0]);
