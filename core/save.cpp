// Saving the changed record before the editor moves on: the record layer
// writes, the editor says what happened.
#include "core/editor.h"
#include "screen/form.h"
#include "userfile/record.h"

bool SaveFirst() {
    if (!RecordDirty) return true;
    ShowStatus("Saving First");
    StampRecord();
    if (!WriteRecord()) {
        ShowStatus("Cant save record");
        return false;
    }
    RecordDirty = false;
    return true;
}
