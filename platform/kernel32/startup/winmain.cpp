// The start-up code of a Windows program. A program that defines its own main (a console
// tool) never pulls this in; one that defines WinMain gets this main, which hands WinMain the
// program's instance, its command line after the program name, and the show command its
// starter chose, then ends the process with WinMain's result as its exit code. The libraries
// the program links have had their DLL_PROCESS_ATTACH by now; ExitProcess detaches them.
#include <windows.h>

#include "zel/process.h"
#include "zel/sched.h"

namespace {

// The command line after the program's name (quoted or not) and the blanks that follow it.
LPSTR Arguments(LPSTR line) {
    bool quoted = false;
    while (*line && (quoted || (*line != ' ' && *line != '\t'))) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

}  // namespace

int main() {
    // The main thread reports to the scheduler first, so the machine's clock counts it.
    zel::sched::AttachCurrentThread();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    int show = zel::process::StartupShowCommand();
    ExitProcess(static_cast<UINT>(WinMain(instance, nullptr, Arguments(GetCommandLineA()), show)));
}
