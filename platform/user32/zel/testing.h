// The window system's test harness, for the tests of every module with windows: a message spy
// per window, injected mouse and keyboard input at client coordinates, bounded message pumps,
// the modal-window script hook and window snapshots.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::user::testing {

// One message as a window procedure received it.
struct SpiedMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;  // came through DispatchMessage rather than being sent
};

// Records the messages that reach a window's procedure (and, with children, its
// descendants'), sent and dispatched, from the moment it is made until it is destroyed.
// Attach to a window being created through SpyOnCreate to see its creation messages.
class ZEL_API MessageSpy {
  public:
    explicit MessageSpy(HWND hwnd = nullptr, bool children = false);
    ~MessageSpy();
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    // Spies on the next window created on this thread (and, with the flag, every window).
    static std::unique_ptr<MessageSpy> SpyOnCreate(bool everyWindow = false);

    void Attach(HWND hwnd);
    std::vector<SpiedMessage> Messages() const;
    // The message numbers only, optionally keeping just those in `only`.
    std::vector<UINT> Ids(const std::vector<UINT>& only = {}) const;
    void Clear();

    struct Impl;

  private:
    Impl* impl_;
};

// Mouse input at a point in a window's client coordinates: msg is WM_MOUSEMOVE or a button
// message (WM_LBUTTONDOWN ... WM_MBUTTONUP); keys adds MK_SHIFT/MK_CONTROL. The event goes
// through hit testing, capture, activation and double-click synthesis like real input;
// messages land in the queues (pump them).
ZEL_API void Mouse(HWND hwnd, UINT msg, int x, int y, UINT keys = 0);
// A mouse event at a screen position.
ZEL_API void MouseAtScreen(UINT msg, POINT screen, UINT keys = 0);
// Button down then up at a client point (left button unless told otherwise).
ZEL_API void Click(HWND hwnd, int x, int y, UINT downMsg = WM_LBUTTONDOWN);
// A key down or up (vk may be VK_LSHIFT/VK_RSHIFT and the like), to the focus window.
ZEL_API void Key(UINT vk, bool down);
// Down then up.
ZEL_API void Press(UINT vk);

// Runs the calling thread's queue (Translate and Dispatch) until nothing is left to do now,
// without letting time pass; at most `limit` messages. Returns how many it dispatched.
ZEL_API size_t PumpUntilIdle(size_t limit = 100000);
// Runs at most n messages that are ready now.
ZEL_API size_t PumpMessages(size_t n);
// Runs the queue while the machine clock moves forward by ms (timers fire on the way).
ZEL_API size_t PumpFor(DWORD ms);

// Modal windows (dialog boxes, message boxes, pop-up menus) announce themselves when they
// appear; the test answers each through its handler (by sending it messages, clicking or
// ending it). Under a test harness (a reporter is installed: the shared test main installs one
// that fails the running test) a modal window without a handler is reported and cancelled, so
// that a test never hangs on one; outside a harness it waits for its user as on Windows.
using ModalHandler = std::function<void(HWND modal)>;
ZEL_API void SetModalHandler(ModalHandler handler);
// How an unexpected modal window is reported (the gtest harness installs ADD_FAILURE).
ZEL_API void SetUnexpectedModalReporter(std::function<void(HWND modal, const std::string& what)>);
// For the modal loops: call once the modal window is shown. False: a test harness is active
// and no one answers it; the loop must end at once as if cancelled.
ZEL_API bool ModalWindowAppeared(HWND modal);
// Reports a modal window the test left without an answer, through the reporter above.
ZEL_API void ReportUnexpectedModal(HWND modal, const std::string& what);

// Writes what a window shows (after painting what is pending) as a PNG file at a host path.
ZEL_API bool Snapshot(HWND hwnd, const std::string& hostPath, bool clientOnly = false);
// The colour of one pixel of a window (client coordinates unless window is set).
ZEL_API COLORREF PixelAt(HWND hwnd, int x, int y, bool window = false);

// The sounds MessageBeep was asked for, in order.
ZEL_API std::vector<UINT> Beeps();
ZEL_API void ClearBeeps();

// Menus: the texts of the items of an open pop-up menu window (class "#32768", as announced
// to the modal handler), and choosing the item with a command by clicking it. False when no
// item of that pop-up carries the command.
ZEL_API std::vector<std::u16string> MenuItemTexts(HWND popup);
ZEL_API bool ChooseMenuItem(HWND popup, UINT id);

// WinHelp calls, in order (each call for a help file that is found is recorded). The
// text is the string that HELP_KEY, HELP_PARTIALKEY and HELP_COMMAND pass in dwData.
struct HelpCall {
    HWND hwnd;
    std::string file;  // UTF-8
    UINT command;
    ULONG_PTR data;
    std::string text;
};
ZEL_API std::vector<HelpCall> HelpCalls();
ZEL_API void ClearHelpCalls();

}  // namespace zel::user::testing
