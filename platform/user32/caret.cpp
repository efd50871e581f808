// The caret: one per process, owned by a window of one thread, drawn by inverting its
// rectangle in the window's client area and blinking on the machine clock through the owning
// thread's queue.
#include <mutex>

#include "input.h"
#include "paint.h"
#include "queue.h"

namespace zel::user {

namespace {

// Holds the caret in one global record guarded by the window manager's lock. Callers change or
// copy it under the lock and let go before drawing. Because inverting twice restores the pixels,
// the drawn flag must match the screen: a caret is erased through SetDrawn before it moves or goes
// away. The hidden count gates blinking and showing, and only 0 means visible.
struct Caret {
    HWND hwnd = nullptr;
    uint32_t tid = 0;
    int width = 0, height = 0;
    POINT pos{0, 0};
    int hidden = 1;  // a new caret is hidden until ShowCaret
    bool drawn = false;
    bool paintHidden = false;
};

Caret g_caret;
UINT g_blinkTime = 530;

// Inverts the caret's rectangle (lock of the window manager not held).
void Invert(const Caret& c) {
    HDC hdc = GetDC(c.hwnd);
    if (!hdc) return;
    PatBlt(hdc, c.pos.x, c.pos.y, c.width, c.height, DSTINVERT);
    ReleaseDC(c.hwnd, hdc);
}

void SetDrawn(bool on) {
    Caret c;
    {
        auto guard = Lock();
        // Flips the pixels only on a real change, so repeated calls with the same value cannot
        // leave an inverted rectangle behind.
        if (g_caret.drawn == on || !g_caret.hwnd) return;
        g_caret.drawn = on;
        c = g_caret;
    }
    Invert(c);
}

bool Owns(HWND hwnd, Caret* out) {
    auto guard = Lock();
    *out = g_caret;
    if (!g_caret.hwnd || g_caret.tid != GetCurrentThreadId()) return false;
    // A null window stands for whichever window of this thread has the caret.
    return !hwnd || hwnd == g_caret.hwnd;
}

}  // namespace

void CaretBlink(HWND hwnd) {
    bool on;
    {
        auto guard = Lock();
        if (g_caret.hwnd != hwnd || g_caret.hidden > 0) return;
        on = !g_caret.drawn;
    }
    SetDrawn(on);
}

void ForgetCaret(HWND hwnd) {
    if (g_caret.hwnd == hwnd) g_caret = Caret();
}

void CaretHideForPaint(HWND hwnd) {
    bool drawn;
    {
        auto guard = Lock();
        if (g_caret.hwnd != hwnd || g_caret.tid != GetCurrentThreadId()) return;
        drawn = g_caret.drawn;
        g_caret.paintHidden = true;
        // Painting counts as one more hide, which also stops blinks meanwhile. A caret the program
        // hid once goes from 1 to 2 and back to 1 afterwards, so it stays hidden.
        g_caret.hidden++;
    }
    if (drawn) SetDrawn(false);
}

void CaretShowAfterPaint(HWND hwnd) {
    bool show;
    {
        auto guard = Lock();
        if (g_caret.hwnd != hwnd || !g_caret.paintHidden) return;
        g_caret.paintHidden = false;
        show = --g_caret.hidden == 0;
    }
    if (show) SetDrawn(true);
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        if (w->tid != GetCurrentThreadId()) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    }
    // Runs between the two locked sections because it takes the lock itself.
    DestroyCaret();
    auto guard = Lock();
    g_caret = Caret();
    g_caret.hwnd = hwnd;
    g_caret.tid = GetCurrentThreadId();
    g_caret.width = width ? width : GetSystemMetrics(SM_CXBORDER);
    g_caret.height = height ? height : GetSystemMetrics(SM_CYBORDER);
    return TRUE;
}

BOOL WINAPI DestroyCaret(void) {
    Caret c;
    if (!Owns(nullptr, &c)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    SetDrawn(false);
    SetSystemTimer(c.hwnd, 0, false);
    auto guard = Lock();
    g_caret = Caret();
    return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y) {
    Caret c;
    if (!Owns(nullptr, &c)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    bool was = c.drawn;
    // Erased at the old position first; inverting after the move would leave the old rectangle on
    // screen.
    SetDrawn(false);
    {
        auto guard = Lock();
        g_caret.pos = {x, y};
    }
    // A visible caret is drawn at once at its new place, even if it was in the dark half of a
    // blink.
    if (was || c.hidden == 0) {
        SetDrawn(c.hidden == 0);
        SetSystemTimer(c.hwnd, g_blinkTime, c.hidden == 0);  // the blink starts over
    }
    return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT pt) {
    if (!pt) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    Caret c;
    if (!Owns(nullptr, &c)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    *pt = c.pos;
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND hwnd) {
    Caret c;
    if (!Owns(hwnd, &c)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    bool show;
    {
        auto guard = Lock();
        if (g_caret.hidden == 0) return TRUE;
        // Hides add up: after two calls of HideCaret only the second ShowCaret draws the caret
        // again.
        show = --g_caret.hidden == 0;
    }
    if (show) {
        SetDrawn(true);
        SetSystemTimer(c.hwnd, g_blinkTime, true);
    }
    return TRUE;
}

BOOL WINAPI HideCaret(HWND hwnd) {
    Caret c;
    if (!Owns(hwnd, &c)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    {
        auto guard = Lock();
        g_caret.hidden++;
    }
    SetDrawn(false);
    SetSystemTimer(c.hwnd, 0, false);
    return TRUE;
}

UINT WINAPI GetCaretBlinkTime(void) {
    return g_blinkTime;
}

BOOL WINAPI SetCaretBlinkTime(UINT ms) {
    // The new interval is used when ShowCaret or SetCaretPos next sets the timer.
    g_blinkTime = ms;
    return TRUE;
}

}  // extern "C"
