// Editor runs for unit tests.
#include "tests/support/editor_run.h"

#include "core/editor.h"
#include "system/files.h"
#include "tests/support/scripted_console.h"

int RunEditor(const std::string& userPath, const std::string& helpPath, FormState* form) {
    FormState own;
    if (!form) form = &own;
    int code = 0;
    try {
        if (!StartEditor(form, userPath, {helpPath.empty() ? "/nonexistent/sysop.hlp" : helpPath}))
            return 1;
        CommandLoop(form);
    } catch (const EditorExit& exit) {
        code = exit.Code;
    }
    // A run that ended outside quit leaves the file open.
    if (form == &own && own.File >= 0) FileClose(own.File);
    return code;
}
