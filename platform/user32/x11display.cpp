// The presenter's X connection: libX11 entry points bound with dlopen, override-redirect
// windows, image puts and event reading.
#include "x11display.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstring>

namespace zel::user::x11 {

namespace {

// The libX11 entry points the presenter uses, bound once.
struct Xlib {
// This one list is expanded twice, to declare the members and to bind them, so a function added
// here gets both.
#define ZEL_X11_FUNCTIONS(F)                                                                    \
    F(XInitThreads)                                                                             \
    F(XOpenDisplay)                                                                             \
    F(XCloseDisplay) F(XDefaultScreen) F(XRootWindow) F(XDefaultVisual) F(XDefaultDepth)        \
        F(XCreateWindow) F(XDestroyWindow) F(XMapRaised) F(XUnmapWindow) F(XMoveResizeWindow)   \
            F(XRestackWindows) F(XSelectInput) F(XFlush) F(XSync) F(XPending) F(XEventsQueued)  \
                F(XNextEvent) F(XCreateImage) F(XPutImage) F(XCreateGC) F(XFreeGC)              \
                    F(XLookupKeysym) F(XSetErrorHandler) F(XSetInputFocus) F(XConnectionNumber) \
                        F(XStoreName) F(XInternAtom) F(XChangeProperty) F(XFree)
// For XFlush this gives decltype(&::XFlush) XFlush = nullptr. The operand of decltype is not
// evaluated, so taking the type creates no link-time need for libX11.
#define ZEL_X11_MEMBER(name) decltype(&::name) name = nullptr;
    ZEL_X11_FUNCTIONS(ZEL_X11_MEMBER)
#undef ZEL_X11_MEMBER
    bool ok = false;
};

// The static initialiser runs once, on the first call, and its failure is kept as well: later
// calls see the same ok without trying again. The library handle is never closed, so the bound
// pointers stay valid.
const Xlib& X() {
    static const Xlib lib = [] {
        Xlib l;
        void* h = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!h) return l;
        bool all = true;
#define ZEL_X11_BIND(name)                                         \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name)); \
    all = all && l.name != nullptr;
        ZEL_X11_FUNCTIONS(ZEL_X11_BIND)
#undef ZEL_X11_BIND
        l.ok = all;
        return l;
    }();
    return lib;
}

// Errors of a window that has just gone away are expected; the default handler would end
// the process.
int IgnoreError(::Display*, XErrorEvent*) {
    return 0;
}

::Display* D(void* p) {
    return static_cast<::Display*>(p);
}

}  // namespace

// The fields are set only after every check has passed, so a failure leaves dpy_ null and IsOpen
// false. In the failing returns the comma operator stores the reason first and then yields false.
bool Display::Open(std::string* why) {
    const Xlib& x = X();
    if (!x.ok) return *why = "libX11.so.6 cannot be loaded", false;
    // Xlib wants this call before its others when several threads will use it.
    x.XInitThreads();
    ::Display* d = x.XOpenDisplay(nullptr);
    if (!d) return *why = "cannot open the X display", false;
    // The handler is process-wide, not per display. Errors arrive some time after the request that
    // caused them, so it is in place before the first window exists.
    x.XSetErrorHandler(IgnoreError);
    int screen = x.XDefaultScreen(d);
    Visual* visual = x.XDefaultVisual(d, screen);
    int depth = x.XDefaultDepth(d, screen);
    // Put sends its pixels unconverted, so the masks must match exactly: 0x00FF0000 has to mean
    // pure red.
    if (depth != 24 || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
        visual->blue_mask != 0xff) {
        x.XCloseDisplay(d);
        return *why = "the X screen is not 24-bit true colour", false;
    }
    dpy_ = d;
    screen_ = screen;
    root_ = x.XRootWindow(d, screen);
    visual_ = visual;
    depth_ = depth;
    hwndAtom_ = x.XInternAtom(d, "_ZEL_HWND", False);
    gc_ = x.XCreateGC(d, root_, 0, nullptr);
    return true;
}

void Display::Close() {
    // Only dpy_ tells whether the connection is open; the other fields keep their old values after
    // a close. Closing twice does nothing.
    if (!dpy_) return;
    X().XFreeGC(D(dpy_), static_cast<GC>(gc_));
    X().XCloseDisplay(D(dpy_));
    dpy_ = nullptr;
}

// The new window is unmapped until Show. Width and height must be at least 1, since X refuses a
// zero size.
XId Display::Create(int x, int y, int width, int height, uint32_t hwnd) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixmap = 0;  // None: the server leaves the contents alone until we put ours
    // These masks must cover the event kinds that NextEvent translates; an event not selected here
    // is not sent for this window.
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   KeyPressMask | KeyReleaseMask;
    ::Window w = X().XCreateWindow(D(dpy_), root_, x, y, width, height, 0, depth_, InputOutput,
                                   static_cast<Visual*>(visual_),
                                   CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
    // Xlib reads format 32 property data as an array of longs, 8 bytes each on 64-bit Linux, so
    // the 32-bit hwnd is widened before its address is passed.
    unsigned long tag = hwnd;
    X().XChangeProperty(D(dpy_), w, hwndAtom_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&tag), 1);
    return w;
}

// Events of this window that were already queued can still come out of NextEvent afterwards.
void Display::Destroy(XId w) {
    X().XDestroyWindow(D(dpy_), w);
    X().XFlush(D(dpy_));
}

void Display::MoveResize(XId w, int x, int y, int width, int height) {
    X().XMoveResizeWindow(D(dpy_), w, x, y, width, height);
}

// Mapping also raises the window above its siblings, so the stacking order has to be applied again
// after a show.
void Display::Show(XId w, bool visible) {
    if (visible)
        X().XMapRaised(D(dpy_), w);
    else
        X().XUnmapWindow(D(dpy_), w);
    X().XFlush(D(dpy_));
}

void Display::SetTitle(XId w, const std::string& utf8) {
    X().XStoreName(D(dpy_), w, utf8.c_str());
}

// The server refuses focus to a window that is not viewable, and IgnoreError swallows that error,
// so the window should be shown first.
void Display::Focus(XId w) {
    X().XSetInputFocus(D(dpy_), w, RevertToPointerRoot, CurrentTime);
}

void Display::Restack(const std::vector<XId>& topFirst) {
    // XRestackWindows leaves the first window where it is and places the others beneath it, so a
    // shorter list has nothing to order.
    if (topFirst.size() < 2) return;
    std::vector<::Window> ws(topFirst.begin(), topFirst.end());
    X().XRestackWindows(D(dpy_), ws.data(), static_cast<int>(ws.size()));
}

// XCreateImage wraps the caller's buffer without copying. Its last argument is bytes per row, 400
// for a width of 100, so rows must be packed. XPutImage copies the pixels into the request, so the
// buffer may change after the return.
void Display::Put(XId w, const uint32_t* pixels, int width, int height) {
    // The window's pixels are 32-bit 0x00RRGGBB in host order: the ZPixmap layout of a 24-bit
    // true-colour screen.
    XImage* image = X().XCreateImage(D(dpy_), static_cast<Visual*>(visual_), depth_, ZPixmap, 0,
                                     reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), width,
                                     height, 32, width * 4);
    if (!image) return;
    X().XPutImage(D(dpy_), w, static_cast<GC>(gc_), image, 0, 0, 0, 0, width, height);
    image->data = nullptr;  // the pixels stay the caller's
    X().XFree(image);
}

// False keeps the queued events; True would throw pending input away.
void Display::Sync() {
    X().XSync(D(dpy_), False);
}

int Display::Fd() const {
    return X().XConnectionNumber(D(dpy_));
}

// Other calls, such as XSync, may move events from the socket into Xlib's queue. The descriptor
// then shows nothing to read, so check this before waiting on Fd.
bool Display::Queued() const {
    return X().XEventsQueued(D(dpy_), QueuedAlready) > 0;
}

bool Display::NextEvent(Event* e) {
    const Xlib& x = X();
    // XPending sends buffered requests and counts what has arrived, so XNextEvent, which blocks on
    // an empty queue, is called only when an event is there.
    while (x.XPending(D(dpy_)) > 0) {
        XEvent ev;
        x.XNextEvent(D(dpy_), &ev);
        *e = Event{};
        e->window = ev.xany.window;
        switch (ev.type) {
            case Expose:
                e->kind = Event::kExpose;
                return true;
            case ButtonPress:
            case ButtonRelease:
                // Higher buttons, by convention the wheel as 4 and 5, are skipped; the continue
                // goes on with the while loop.
                if (ev.xbutton.button < 1 || ev.xbutton.button > 3) continue;
                e->kind = ev.type == ButtonPress ? Event::kButtonDown : Event::kButtonUp;
                e->x = ev.xbutton.x, e->y = ev.xbutton.y;
                e->button = static_cast<int>(ev.xbutton.button);
                // X reports the state from just before the event, so a press does not yet include
                // its own button.
                e->state = ev.xbutton.state;
                return true;
            case MotionNotify:
                e->kind = Event::kMotion;
                e->x = ev.xmotion.x, e->y = ev.xmotion.y;
                e->state = ev.xmotion.state;
                return true;
            case KeyPress:
            case KeyRelease:
                e->kind = ev.type == KeyPress ? Event::kKeyDown : Event::kKeyUp;
                // Index 0 is the unshifted symbol: Shift+A gives XK_a, with the shift only in
                // state.
                e->keysym = x.XLookupKeysym(&ev.xkey, 0);
                e->state = ev.xkey.state;
                return true;
            default:
                continue;
        }
    }
    // If events were skipped, e holds the window of the last one, with kind kNone.
    return false;
}

}  // namespace zel::user::x11
