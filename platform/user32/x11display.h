// The X server connection of the presenter, in plain C++ types so that the window system's
// files never see the X headers (whose Window, Bool and None clash with ours). libX11 is loaded
// at run time, only when a display is wanted, so programs without one never need it.
// Not thread-safe by itself: the presenter serialises every call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::user::x11 {

using XId = unsigned long;

struct Event {
    enum Kind { kNone, kExpose, kButtonDown, kButtonUp, kMotion, kKeyDown, kKeyUp } kind = kNone;
    XId window = 0;
    int x = 0, y = 0;    // in the window
    int button = 0;      // 1 left, 2 middle, 3 right
    unsigned state = 0;  // the X modifier mask (ShiftMask 1, ControlMask 4)
    unsigned long keysym = 0;
};

class Display {
  public:
    // Opens the display named by DISPLAY; false (and a reason) when it cannot be used: no
    // libX11, no server, or a screen that is not 24-bit true colour.
    bool Open(std::string* why);
    void Close();
    bool IsOpen() const { return dpy_ != nullptr; }

    // An override-redirect window (the X window manager leaves it where we put it), tagged
    // with the property _ZEL_HWND = hwnd so that tools can find it.
    XId Create(int x, int y, int width, int height, uint32_t hwnd);
    void Destroy(XId w);
    void MoveResize(XId w, int x, int y, int width, int height);
    void Show(XId w, bool visible);
    void SetTitle(XId w, const std::string& utf8);
    void Focus(XId w);
    // Stacks the windows in this order, topmost first.
    void Restack(const std::vector<XId>& topFirst);
    // Puts 0x00RRGGBB pixels, `width` per row, at (x, y) of the window.
    void Put(XId w, const uint32_t* pixels, int width, int height);
    // Waits for the server to have handled every request sent so far.
    void Sync();

    // The connection's file descriptor, readable when events arrive.
    int Fd() const;
    // Takes the next event that has arrived (reading the socket without blocking); false when
    // there is none. Events the presenter does not use are skipped.
    bool NextEvent(Event* e);
    // True when events already read from the socket wait in the library's queue.
    bool Queued() const;

  private:
    void* dpy_ = nullptr;
    int screen_ = 0;
    unsigned long root_ = 0;
    void* visual_ = nullptr;
    int depth_ = 0;
    unsigned long hwndAtom_ = 0;
    void* gc_ = nullptr;
};

// The virtual key of an X keysym, or 0 for keys the presenter does not map.
unsigned VirtualKeyOfKeysym(unsigned long keysym);

}  // namespace zel::user::x11
