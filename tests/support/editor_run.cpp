// Editor runs for unit tests.
#include "tests/support/editor_run.h"

#include "core/editor.h"
#include "tests/support/scripted_console.h"

int RunEditor(const std::string& userPath, const std::string& helpPath) {
    try {
        if (!StartEditor(userPath, {helpPath.empty() ? "/nonexistent/sysop.hlp" : helpPath})) return 1;
        CommandLoop();
    } catch (const EditorExit& exit) {
        return exit.Code;
    }
}
