// The X11 presenter. Each visible top-level window has an X window at its screen position;
// painting marks the window dirty and the owning thread's message loop puts its surface when
// it runs out of messages. A reader thread waits on the X connection (counted as idle by the
// scheduler, so the virtual clock is not held up) and hands each event to the window's own
// thread, which turns it into input exactly as injected input is.
//
// Locks: `mu` guards the X connection and the window map; it may be taken while WM().mutex is
// held but WM().mutex is never taken under it, nor is the dispatcher lock. `dirtyMu` is a
// leaf lock.
#include "x11.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "input.h"
#include "queue.h"
#include "wm.h"
#include "x11display.h"
#include "zel/sched.h"

namespace zel::user {

namespace {

// Mirrors top-level windows to X and brings X events back. PresentWindowChanged creates and
// updates the X window; PresentDirty queues a window, PresentPending tells its thread that work
// waits, and PresentFlush copies the surface and puts it. In the other direction ReadEvents
// collects events and Handle posts them to the owning thread. Started creates the shared Presenter
// once, and the functions that read g_presenter directly do nothing until then.
struct Presented {
    x11::XId xid = 0;
    uint32_t tid = 0;
    bool mapped = false;
    RECT rect{};
    std::string title;
};

// `windows` and `byX` are inverse maps and change together under `mu`. dirtyCount follows the size
// of `dirty`, so PresentPending can skip the lock when nothing waits.
struct Presenter {
    std::mutex mu;
    x11::Display display;
    std::unordered_map<HWND, Presented> windows;
    std::unordered_map<x11::XId, HWND> byX;
    int wake[2] = {-1, -1};
    std::thread reader;
    std::atomic<bool> stop{false};

    std::mutex dirtyMu;
    std::unordered_map<HWND, uint32_t> dirty;  // window -> its thread
    std::atomic<size_t> dirtyCount{0};
};

std::atomic<Presenter*> g_presenter{nullptr};

// Decided once per process; later changes to the environment have no effect.
bool Wanted() {
    static const bool wanted = [] {
        const char* display = getenv("DISPLAY");
        const char* mode = getenv("ZEL_PRESENTER");
        return display && *display && !(mode && strcmp(mode, "off") == 0);
    }();
    return wanted;
}

// Wakes the reader when X calls made elsewhere have read events off the socket: they wait
// in the library's queue, where poll() cannot see them.
void Nudge(Presenter& p) {
    char c = 1;
    if (write(p.wake[1], &c, 1) < 0) {
        // The pipe is full: the reader is already due to wake.
    }
}

// The destructor's body runs before its members are destroyed, so Queued() is still called with
// `mu` held. Use this in place of a plain guard wherever X calls may read events in passing.
class XLock {
  public:
    explicit XLock(Presenter& p) : p_(p), lock_(p.mu) {}
    ~XLock() {
        if (p_.display.Queued()) Nudge(p_);
    }

  private:
    Presenter& p_;
    std::lock_guard<std::mutex> lock_;
};

void MarkDirty(Presenter& p, HWND top, uint32_t tid) {
    std::lock_guard<std::mutex> g(p.dirtyMu);
    // Repeated marks before a flush insert nothing and so count once.
    if (p.dirty.emplace(top, tid).second) p.dirtyCount++;
}

UINT ButtonMessage(int button, bool down) {
    UINT base = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_MBUTTONDOWN : WM_RBUTTONDOWN;
    // Each up message follows its down message by one: WM_LBUTTONDOWN is 0x201 and WM_LBUTTONUP
    // 0x202.
    return down ? base : base + 1;
}

// Runs on the reader thread. The handle and thread id are copied under the lock, which is released
// before work is posted. An event for an X window no longer in the map is dropped.
void Handle(Presenter& p, const x11::Event& e) {
    HWND hwnd;
    uint32_t tid;
    {
        XLock g(p);
        auto it = p.byX.find(e.window);
        if (it == p.byX.end()) return;
        hwnd = it->second;
        tid = p.windows[hwnd].tid;
        if (e.kind == x11::Event::kButtonDown) p.display.Focus(e.window);
    }
    // In the X state mask, bit 1 is Shift and bit 4 is Control, so a state of 5 sets both flags.
    UINT keys = ((e.state & 1) ? MK_SHIFT : 0) | ((e.state & 4) ? MK_CONTROL : 0);
    std::function<void()> work;
    switch (e.kind) {
        case x11::Event::kExpose:
            MarkDirty(p, hwnd, tid);
            work = [] {};  // wakes the thread, whose loop then puts the pixels again
            break;
        case x11::Event::kButtonDown:
        case x11::Event::kButtonUp:
        case x11::Event::kMotion: {
            UINT msg = e.kind == x11::Event::kMotion
                           ? WM_MOUSEMOVE
                           : ButtonMessage(e.button, e.kind == x11::Event::kButtonDown);
            int x = e.x, y = e.y;
            work = [hwnd, msg, x, y, keys] {
                RECT r;
                // The event is relative to the window, whose position is read when the work runs,
                // so a move in between is allowed for. Event (5, 7) in a window at (100, 50)
                // becomes (105, 57). A window gone by then gets no input.
                if (GetWindowRect(hwnd, &r)) InjectMouse(msg, POINT{r.left + x, r.top + y}, keys);
            };
            break;
        }
        case x11::Event::kKeyDown:
        case x11::Event::kKeyUp: {
            UINT vk = x11::VirtualKeyOfKeysym(e.keysym);
            if (!vk) return;
            bool down = e.kind == x11::Event::kKeyDown;
            work = [vk, down] { InjectKey(vk, down); };
            break;
        }
        default:
            return;
    }
    RunOnThread(tid, std::move(work));
}

void ReadEvents(Presenter* p) {
    for (;;) {
        std::vector<x11::Event> events;
        {
            // A plain guard suffices since the loop empties the queue itself. Events are handled
            // after it is released, because Handle locks `mu` again and the mutex is not
            // recursive.
            std::lock_guard<std::mutex> g(p->mu);
            x11::Event e;
            while (p->display.NextEvent(&e)) events.push_back(e);
        }
        for (auto& e : events) Handle(*p, e);
        if (p->stop) return;
        pollfd fds[2] = {{p->display.Fd(), POLLIN, 0}, {p->wake[0], POLLIN, 0}};
        {
            sched::OutsideWait idle;
            poll(fds, 2, -1);
        }
        // Read just when poll reports data, since a pipe blocks by default. Bytes beyond 64 stay
        // in the pipe and make the next poll return at once.
        if (fds[1].revents & POLLIN) {
            char buf[64];
            if (read(p->wake[0], buf, sizeof buf) < 0) {
                // Nothing to drain.
            }
        }
        if (p->stop) return;
    }
}

void StopPresenter() {
    Presenter* p = g_presenter.load();
    if (!p || !p->reader.joinable()) return;
    // Set before the nudge; in the other order the reader could wake, see no stop and go back to
    // an endless poll.
    p->stop = true;
    Nudge(*p);
    p->reader.join();
}

// The presenter, started on first use; null when there is no display to present on.
Presenter* Started() {
    if (!Wanted()) return nullptr;
    // The initialiser runs once, so a failed start is remembered as null and not tried again.
    static Presenter* const presenter = [] {
        auto* p = new Presenter();
        std::string why;
        if (pipe(p->wake) != 0 || !p->display.Open(&why)) {
            fprintf(stderr, "user32: no X11 presenter: %s\n", why.c_str());
            delete p;
            return static_cast<Presenter*>(nullptr);
        }
        p->reader = std::thread(ReadEvents, p);
        g_presenter = p;
        atexit(StopPresenter);
        return p;
    }();
    return presenter;
}

}  // namespace

bool PresenterActive() {
    return Wanted() && Started() != nullptr;
}

// Copies what it needs under the window lock and releases it before talking to X. It can be called
// for any change, as each step compares with the last presented state.
void PresentWindowChanged(HWND hwnd) {
    if (!Wanted()) return;
    RECT rect;
    bool visible;
    uint32_t tid;
    std::string title;
    std::vector<HWND> order;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w || !IsTopLevel(*w)) return;
        rect = ScreenWindowRect(*w);
        // X does not accept windows of zero width or height, so an empty rectangle counts as
        // hidden.
        visible = IsReallyVisible(*w) && !IsRectEmpty(&rect);
        tid = w->tid;
        title = Ansi(w->text);
        order = Find(Desktop())->children;
    }
    HWND foreground = GetForegroundWindow();
    Presenter* p = Started();
    if (!p) return;
    bool put = false;
    {
        XLock g(*p);
        auto it = p->windows.find(hwnd);
        if (it == p->windows.end()) {
            // A window gets its X window when it is first visible. The fresh entry starts unmapped
            // and untitled, so the steps below set its title and show it.
            if (!visible) return;
            Presented fresh;
            fresh.xid = p->display.Create(rect.left, rect.top, rect.right - rect.left,
                                          rect.bottom - rect.top,
                                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
            fresh.tid = tid;
            fresh.rect = rect;
            p->byX[fresh.xid] = hwnd;
            it = p->windows.emplace(hwnd, fresh).first;
        }
        Presented& pw = it->second;
        if (!EqualRect(&pw.rect, &rect) && !IsRectEmpty(&rect)) {
            p->display.MoveResize(pw.xid, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top);
            // A pure move needs no new pixels: from (0, 0, 100, 50) to (20, 0, 120, 50) the size
            // is the same, while a right edge of 120 with left still 0 asks for a put.
            put = put || pw.rect.right - pw.rect.left != rect.right - rect.left ||
                  pw.rect.bottom - pw.rect.top != rect.bottom - rect.top;
            pw.rect = rect;
        }
        if (pw.title != title) {
            p->display.SetTitle(pw.xid, title);
            pw.title = title;
        }
        if (pw.mapped != visible) {
            p->display.Show(pw.xid, visible);
            pw.mapped = visible;
            // Newly shown windows need their pixels put, as PresentFlush skips unmapped ones.
            put = put || visible;
        }
        if (visible && hwnd == foreground) p->display.Focus(pw.xid);
        // The desktop's children are in z-order, top first; the list keeps that order and leaves
        // out windows that are not mapped.
        std::vector<x11::XId> stack;
        for (HWND h : order) {
            auto o = p->windows.find(h);
            if (o != p->windows.end() && o->second.mapped) stack.push_back(o->second.xid);
        }
        p->display.Restack(stack);
        p->display.Sync();
    }
    if (put) MarkDirty(*p, hwnd, tid);
}

void PresentWindowDestroyed(HWND hwnd) {
    Presenter* p = g_presenter.load();
    if (!p) return;
    {
        XLock g(*p);
        auto it = p->windows.find(hwnd);
        if (it == p->windows.end()) return;
        p->display.Destroy(it->second.xid);
        // Must come before the erase below, which invalidates the iterator holding the X id.
        p->byX.erase(it->second.xid);
        p->windows.erase(it);
    }
    std::lock_guard<std::mutex> g(p->dirtyMu);
    if (p->dirty.erase(hwnd)) p->dirtyCount--;
}

void PresentDirty(HWND hwnd) {
    Presenter* p = g_presenter.load();
    if (!p) return;
    // A child has no X window of its own, so its top-level window is marked. For the desktop this
    // is null and the lookup below ends the call.
    HWND top = TopLevelOf(hwnd);
    uint32_t tid;
    {
        auto guard = Lock();
        Window* w = Find(top);
        if (!w) return;
        tid = w->tid;
    }
    MarkDirty(*p, top, tid);
}

// Windows waiting for other threads do not count, as PresentFlush would not take them on this one.
bool PresentPending() {
    Presenter* p = g_presenter.load();
    if (!p || p->dirtyCount == 0) return false;
    uint32_t me = GetCurrentThreadId();
    std::lock_guard<std::mutex> g(p->dirtyMu);
    for (auto& [hwnd, tid] : p->dirty)
        if (tid == me) return true;
    return false;
}

void PresentFlush() {
    Presenter* p = g_presenter.load();
    if (!p) return;
    uint32_t me = GetCurrentThreadId();
    std::vector<HWND> mine;
    {
        std::lock_guard<std::mutex> g(p->dirtyMu);
        for (auto it = p->dirty.begin(); it != p->dirty.end();) {
            if (it->second == me) {
                mine.push_back(it->first);
                // Entries are removed before their pixels are copied, so painting that happens
                // during the flush marks the window again for the next one.
                it = p->dirty.erase(it);
                p->dirtyCount--;
            } else {
                ++it;
            }
        }
    }
    bool any = false;
    for (HWND hwnd : mine) {
        std::vector<uint32_t> pixels;
        int width, height;
        {
            auto guard = Lock();
            Window* w = Find(hwnd);
            // The copy below assumes four bytes per pixel, so other depths are skipped.
            if (!w || !w->surface || w->surface->Bpp() != 32) continue;
            width = w->surface->Width(), height = w->surface->Height();
            // Rows are packed without gaps, whatever the spacing of the surface's own rows. The
            // copy lets the window lock go before `mu` is taken.
            pixels.resize(size_t(width) * height);
            for (int y = 0; y < height; ++y)
                memcpy(&pixels[size_t(y) * width], w->surface->Row(y), size_t(width) * 4);
        }
        XLock g(*p);
        auto it = p->windows.find(hwnd);
        // The window may have been destroyed or hidden between the two locks.
        if (it == p->windows.end() || !it->second.mapped) continue;
        p->display.Put(it->second.xid, pixels.data(), width, height);
        any = true;
    }
    if (any) {
        XLock g(*p);
        p->display.Sync();
    }
}

}  // namespace zel::user
