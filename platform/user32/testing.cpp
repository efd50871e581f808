// The test harness: message spies, injected input, bounded pumps, the modal hook, snapshots.
#include "zel/testing.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "input.h"
#include "paint.h"
#include "system.h"
#include "zel/sched.h"

namespace zel::user {

namespace testing {

// State of one spy, guarded by the mutex in Spies once the spy is registered. The thread id
// matters only to pendingCreate, which waits for a window created on the thread that made the spy.
struct MessageSpy::Impl {
    std::vector<HWND> windows;
    bool children = false;
    bool pendingCreate = false;
    bool everyWindow = false;
    uint32_t tid = 0;
    std::vector<SpiedMessage> records;
};

}  // namespace testing

namespace {

using testing::MessageSpy;

// Holds the state of each living spy without owning it: the constructor adds the pointer and the
// destructor takes it out before deleting. The one mutex covers both the list and what the entries
// contain.
struct Spies {
    std::recursive_mutex mutex;
    std::vector<MessageSpy::Impl*> all;
};

Spies& TheSpies() {
    static auto* spies = new Spies();
    return *spies;
}

// Lets SpyRecord and SpyWindowCreated return without taking the lock when nobody is spying. It
// changes only under the mutex, together with the list.
std::atomic<int> g_spyCount{0};

std::mutex& ModalMutex() {
    static std::mutex m;
    return m;
}
testing::ModalHandler g_modalHandler;
std::function<void(HWND, const std::string&)> g_modalReporter;

// The caller holds the spies' mutex. IsChild accepts descendants at any depth, so a spy with
// children set on a top-level window also sees its grandchildren.
bool Watches(const MessageSpy::Impl& s, HWND hwnd) {
    if (s.everyWindow) return true;
    for (HWND w : s.windows)
        if (w == hwnd || (s.children && IsChild(w, hwnd))) return true;
    return false;
}

}  // namespace

// Each matching spy gets its own copy of the record, and just one even if the window was attached
// to it twice.
void SpyRecord(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool posted) {
    if (g_spyCount.load(std::memory_order_relaxed) == 0) return;
    Spies& s = TheSpies();
    std::lock_guard<std::recursive_mutex> g(s.mutex);
    for (auto* spy : s.all)
        if (Watches(*spy, hwnd)) spy->records.push_back({hwnd, msg, wp, lp, posted});
}

// Gives a new window to the spies waiting for one on this thread.
void SpyWindowCreated(HWND hwnd) {
    if (g_spyCount.load(std::memory_order_relaxed) == 0) return;
    Spies& s = TheSpies();
    std::lock_guard<std::recursive_mutex> g(s.mutex);
    for (auto* spy : s.all)
        if (spy->pendingCreate && spy->tid == GetCurrentThreadId()) {
            // Cleared at once so that the spy takes a single window: if that window goes on to
            // create others, they are not attached.
            spy->pendingCreate = false;
            spy->windows.push_back(hwnd);
        }
}

namespace testing {

// A null hwnd makes a spy that watches nothing until Attach or SpyOnCreate gives it something to
// watch. Registration comes last, because other threads can record into the spy as soon as it is
// in the list.
MessageSpy::MessageSpy(HWND hwnd, bool children) : impl_(new Impl()) {
    impl_->children = children;
    impl_->tid = GetCurrentThreadId();
    if (hwnd) impl_->windows.push_back(hwnd);
    Spies& s = TheSpies();
    std::lock_guard<std::recursive_mutex> g(s.mutex);
    s.all.push_back(impl_);
    g_spyCount++;
}

MessageSpy::~MessageSpy() {
    Spies& s = TheSpies();
    {
        std::lock_guard<std::recursive_mutex> g(s.mutex);
        // Once the pointer is out of the list no recorder can reach it, since they walk the list
        // under this same lock. That is why the delete can wait until the lock is released.
        s.all.erase(std::remove(s.all.begin(), s.all.end(), impl_), s.all.end());
        g_spyCount--;
    }
    delete impl_;
}

// The new spy is already registered, so its flags are set under the lock. It either watches
// everything or waits for the next window of this thread, not both.
std::unique_ptr<MessageSpy> MessageSpy::SpyOnCreate(bool everyWindow) {
    auto spy = std::make_unique<MessageSpy>();
    std::lock_guard<std::recursive_mutex> g(TheSpies().mutex);
    spy->impl_->pendingCreate = !everyWindow;
    spy->impl_->everyWindow = everyWindow;
    return spy;
}

void MessageSpy::Attach(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(TheSpies().mutex);
    impl_->windows.push_back(hwnd);
}

std::vector<SpiedMessage> MessageSpy::Messages() const {
    std::lock_guard<std::recursive_mutex> g(TheSpies().mutex);
    return impl_->records;
}

// Keeps the order and the repeats of the recording; an empty filter lets all messages through.
std::vector<UINT> MessageSpy::Ids(const std::vector<UINT>& only) const {
    std::vector<UINT> ids;
    for (auto& m : Messages())
        if (only.empty() || std::find(only.begin(), only.end(), m.msg) != only.end())
            ids.push_back(m.msg);
    return ids;
}

void MessageSpy::Clear() {
    std::lock_guard<std::recursive_mutex> g(TheSpies().mutex);
    impl_->records.clear();
}

void Mouse(HWND hwnd, UINT msg, int x, int y, UINT keys) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    InjectMouse(msg, pt, keys);
}

void MouseAtScreen(UINT msg, POINT screen, UINT keys) {
    InjectMouse(msg, screen, keys);
}

// Relies on each button's up message following its down message: WM_LBUTTONDOWN is 0x201 and
// WM_LBUTTONUP 0x202. Both are only injected here, so the caller pumps afterwards.
void Click(HWND hwnd, int x, int y, UINT downMsg) {
    Mouse(hwnd, downMsg, x, y);
    Mouse(hwnd, downMsg + 1, x, y);
}

void Key(UINT vk, bool down) {
    InjectKey(vk, down);
}

void Press(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
}

// Handles up to n messages and returns how many it dispatched. It doesn't wait: an empty queue
// ends it.
size_t PumpMessages(size_t n) {
    size_t count = 0;
    MSG msg;
    while (count < n && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PM_REMOVE has already taken the quit message, so it is posted again, and the loop
            // must stop here or it would fetch the same message forever.
            PostQuitMessage(static_cast<int>(msg.wParam));  // left for the program's own loop
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

size_t PumpUntilIdle(size_t limit) {
    return PumpMessages(limit);
}

// Keeps handling messages until the scheduler's clock has moved on by ms, and so lets timers fire
// and double-click times run out.
size_t PumpFor(DWORD ms) {
    auto& clock = sched::TheClock();
    Ticks end = clock.Now() + Ticks(ms) * kTicksPerMs;
    size_t count = PumpUntilIdle();
    for (;;) {
        Ticks now = clock.Now();
        if (now >= end) break;
        // Rounded up to whole milliseconds: with a single tick left the wait is 1 ms. Rounding
        // down would give waits of 0 and a busy loop over the last fraction.
        DWORD left = static_cast<DWORD>((end - now + kTicksPerMs - 1) / kTicksPerMs);
        // Input can end the wait early, so the loop reads the clock again instead of counting the
        // wait as done.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT);
        count += PumpUntilIdle();
    }
    return count;
}

void SetModalHandler(ModalHandler handler) {
    std::lock_guard<std::mutex> g(ModalMutex());
    g_modalHandler = std::move(handler);
}

// Whether a test harness runs the window system (it reports unexpected modal windows).
bool HarnessActive() {
    std::lock_guard<std::mutex> g(ModalMutex());
    return static_cast<bool>(g_modalReporter);
}

void SetUnexpectedModalReporter(std::function<void(HWND, const std::string&)> reporter) {
    std::lock_guard<std::mutex> g(ModalMutex());
    g_modalReporter = std::move(reporter);
}

// An installed handler deals with the window and the result is true. Without one, the result is
// true when no reporter is set and false after the window has been reported.
bool ModalWindowAppeared(HWND modal) {
    ModalHandler handler;
    {
        std::lock_guard<std::mutex> g(ModalMutex());
        // Copied so that it runs without the lock; a handler that calls SetModalHandler would
        // otherwise block on the mutex it came in under.
        handler = g_modalHandler;
    }
    if (handler) {
        handler(modal);
        return true;
    }
    {
        // Outside a test harness a modal window simply waits for its user.
        std::lock_guard<std::mutex> g(ModalMutex());
        if (!g_modalReporter) return true;
    }
    // The buffer includes the terminator, so a title is cut to 255 characters.
    WCHAR title[256] = {};
    GetWindowTextW(modal, title, 256);
    ReportUnexpectedModal(modal, "unexpected modal window \"" + Ansi(title) + "\"");
    return false;
}

// The reporter is copied and called outside the lock, as in ModalWindowAppeared. With none set,
// the text goes to stderr.
void ReportUnexpectedModal(HWND modal, const std::string& what) {
    std::function<void(HWND, const std::string&)> reporter;
    {
        std::lock_guard<std::mutex> g(ModalMutex());
        reporter = g_modalReporter;
    }
    if (reporter)
        reporter(modal, what);
    else
        fprintf(stderr, "%s\n", what.c_str());
}

bool Snapshot(HWND hwnd, const std::string& path, bool clientOnly) {
    // Paints what is still pending, so the picture shows the current state and not the last
    // painted one.
    UpdateWindow(hwnd);
    HDC hdc = clientOnly ? GetDC(hwnd) : GetWindowDC(hwnd);
    if (!hdc) return false;
    RECT rc;
    if (clientOnly) {
        GetClientRect(hwnd, &rc);
    } else {
        GetWindowRect(hwnd, &rc);
        // A window DC has its origin at the window's corner while GetWindowRect gives screen
        // coordinates: (10,10)-(310,210) becomes (0,0)-(300,200).
        OffsetRect(&rc, -rc.left, -rc.top);
    }
    bool ok = gdi::SnapshotDC(hdc, &rc, path);
    ReleaseDC(hwnd, hdc);
    return ok;
}

// Reads the window's surface directly and doesn't paint first, so a caller has to pump or update
// before it expects a change to show. Coordinates are from the client area, or from the window's
// corner when window is set.
COLORREF PixelAt(HWND hwnd, int x, int y, bool window) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w) return CLR_INVALID;
    POINT origin;
    auto surface = SurfaceFor(*w, &origin);
    if (!surface) return CLR_INVALID;
    if (!window) {
        // Moves the origin from the window's corner to the client area's: with rcWindow.left 10
        // and rcClient.left 14, x grows by 4.
        origin.x += w->rcClient.left - w->rcWindow.left;
        origin.y += w->rcClient.top - w->rcWindow.top;
    }
    int sx = origin.x + x, sy = origin.y + y;
    if (sx < 0 || sy < 0 || sx >= surface->Width() || sy >= surface->Height()) return CLR_INVALID;
    return surface->ToColor(surface->Get(sx, sy));
}

std::vector<UINT> Beeps() {
    return BeepLog();
}
void ClearBeeps() {
    ClearBeepLog();
}

}  // namespace testing

}  // namespace zel::user

// The test main finds this by name in every test program that has the window system, so that
// an unexpected modal window fails the running test instead of waiting for a user.
extern "C" ZEL_API void ZelTestingFailOnUnexpectedModals(void (*fail)(const char* what)) {
    zel::user::testing::SetUnexpectedModalReporter(
        [fail](HWND, const std::string& what) { fail(what.c_str()); });
}
