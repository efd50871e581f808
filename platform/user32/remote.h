// Top-level windows of the machine's other processes. Each process publishes its own
// top-level windows (handle, thread, class, title) in the machine's process table, so that
// FindWindow, EnumWindows, IsWindow and GetWindowText see the others' windows, and serves a
// local socket (<root>/ipc/<slot>) through which the others post and send messages to them.
// Window handles are unique on the machine: each process numbers its windows in a range of
// its own.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zel::user::remote {

// The first window handle of this process's range.
uint32_t HandleBase();

// A top-level window of this process was created or changed its title; it is (re)published.
void Publish(HWND hwnd);
// A top-level window of this process is gone.
void Withdraw(HWND hwnd);

struct Entry {
    HWND hwnd;
    DWORD pid;
    DWORD tid;
    DWORD style;
    std::u16string cls;
    std::u16string title;
};
// A live top-level window of another process of the machine.
std::optional<Entry> Lookup(HWND hwnd);
// Every other process's top-level windows, the most recently created first.
std::vector<Entry> Others();

// Posts to a window of another process; FALSE with the last error set when it cannot.
BOOL Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Sends to a window of another process and waits for the result. WM_COPYDATA carries its data
// along; any other message carries its parameters as values. *ok is false when the window or
// its process is gone.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok);
// Posts (or sends, waiting for each) to every top-level window of the other processes.
void Broadcast(UINT msg, WPARAM wp, LPARAM lp, bool send);
// ShowWindow and SetForegroundWindow for a window of another process.
BOOL Show(HWND hwnd, int cmd);
BOOL Foreground(HWND hwnd);
// The style of a window of another process as its owner has it now; none when it is gone.
std::optional<DWORD> Style(HWND hwnd);

// A machine-wide registered name (window messages, clipboard formats): 0xC000 and up, the
// same in every process; 0 when the machine shares none (the caller then numbers locally).
UINT RegisterName(const std::u16string& name);
bool RegisteredName(UINT atom, std::u16string* name);

}  // namespace zel::user::remote
