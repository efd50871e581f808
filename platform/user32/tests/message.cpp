/*
 * Checks how messages, timers and hooks are delivered, within one thread and between several.
 * Helper threads own a window, send to it or post after a delay, and events fix the order in which
 * they and the test proceed. Tick counts are compared exactly, which works because the clock moves
 * on only while threads wait. Hook and timer callbacks get no pointer of the test's own, so they
 * leave their results in static variables that the tests read after pumping.
 */
#include <atomic>

#include "winhelp.h"

using namespace wintest;

namespace {

// Shared by the test, the window's thread and the sender without a lock. The two events and the
// waits for the threads to end decide who may touch it when, and it has to outlive both threads.
struct ThreadWindow {
    HWND hwnd = nullptr;
    DWORD tid = 0;
    std::vector<UINT> received;  // on the window's own thread
    DWORD deliveredOn = 0;
    LRESULT sendResult = 0;
    // Both events are manual-reset: once set they stay set, so it does not matter whether the wait
    // or the SetEvent comes first.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

LRESULT CALLBACK Recording(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* tw = reinterpret_cast<ThreadWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // During creation the pointer is still null, and lower numbers are the system's own messages.
    // Both go straight to DefWindowProcW, so the list holds just what the test sent or posted.
    if (tw && m >= WM_USER) {
        tw->received.push_back(m);
        tw->deliveredOn = GetCurrentThreadId();
        // A value DefWindowProcW would not return, which shows that the reply travels back to the
        // sending thread.
        if (m == WM_USER + 100) return 1234;
        // Has to be called on the window's own thread, as it ends the message loop of the calling
        // thread.
        if (m == WM_USER + 101) PostQuitMessage(0);
    }
    return DefWindowProcW(h, m, w, l);
}

DWORD WINAPI WindowThread(LPVOID p) {
    auto* tw = static_cast<ThreadWindow*>(p);
    // Created here and not by the test, because a window belongs to the thread that creates it.
    tw->hwnd = CreateWindowExW(0, Class(u"Threaded", 0, Recording), u"", WS_POPUP, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(tw->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tw));
    tw->tid = GetCurrentThreadId();
    // Set last, so hwnd, tid and the window's pointer are in place when the test goes on.
    SetEvent(tw->ready);
    WaitForSingleObject(tw->go, INFINITE);  // not a queue wait: nothing is delivered here
    // Sent messages run inside GetMessageW and are never returned by it. The comparison with 0
    // ends the loop on WM_QUIT and also on the error value -1.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;  // the window is destroyed as the thread ends
}

DWORD WINAPI Sender(LPVOID p) {
    auto* tw = static_cast<ThreadWindow*>(p);
    // Blocks until the window's thread has handled the message, which cannot happen before go is
    // set.
    tw->sendResult = SendMessageW(tw->hwnd, WM_USER + 100, 0, 0);
    return 0;
}

}  // namespace

TEST(Messages, SentMessagesRunOnTheReceiversThreadWhileItWaitsAndBeforePostedOnes) {
    ThreadWindow tw;
    HANDLE thread = CreateThread(nullptr, 0, WindowThread, &tw, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(tw.ready, INFINITE), WAIT_OBJECT_0);
    // Posted before the sender even starts, so it is the older of the two messages.
    ASSERT_TRUE(PostMessageW(tw.hwnd, WM_USER + 1, 0, 0));
    HANDLE sender = CreateThread(nullptr, 0, Sender, &tw, 0, nullptr);
    Sleep(10);  // the clock moves only once the sender waits for its reply
    // The list can be read here because the window's thread is still held at go.
    EXPECT_TRUE(tw.received.empty());
    SetEvent(tw.go);
    // sendResult and deliveredOn are read only after the sender has ended, when both have been
    // written.
    ASSERT_EQ(WaitForSingleObject(sender, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(tw.sendResult, 1234);
    EXPECT_EQ(tw.deliveredOn, tw.tid);
    ASSERT_TRUE(PostMessageW(tw.hwnd, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessageW(tw.hwnd, WM_USER + 101, 0, 0));
    // Once the thread has ended, nothing writes to the list any more and tw may go out of scope.
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The sent message overtook the posted one that was waiting in the queue.
    EXPECT_EQ(tw.received,
              (std::vector<UINT>{WM_USER + 100, WM_USER + 1, WM_USER + 2, WM_USER + 101}));
    CloseHandle(thread);
    CloseHandle(sender);
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(tw.hwnd, WM_USER, 0, 0));  // the window died with its thread
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Messages, PeekHonoursRangesWindowsAndNoRemove) {
    HWND a = TopLevel(Class(u"Peek"), WS_POPUP);
    HWND b = TopLevel(Class(u"Peek"), WS_POPUP);
    PostMessageW(a, WM_USER + 1, 1, 0);
    PostMessageW(b, WM_USER + 2, 2, 0);
    PostMessageW(nullptr, WM_USER + 3, 3, 0);  // a thread message
    MSG msg;
    // The rows build on each other: the first four leave the queue as it is, the next three empty
    // it in the order of posting, and the last finds nothing. A range of 0 to 0 means no limit,
    // and the window -1 matches thread messages only. In the fourth row, a has only WM_USER + 1,
    // below the range.
    struct Case {
        HWND filter;
        UINT min, max;
        UINT flags;
        bool found;
        UINT msg;
    } cases[] = {
        {b, 0, 0, PM_NOREMOVE, true, WM_USER + 2},
        {nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE, true, WM_USER + 2},
        {reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE, true, WM_USER + 3},
        {a, WM_USER + 2, WM_USER + 9, PM_NOREMOVE, false, 0},
        {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 1},
        {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 2},
        {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 3},
        {nullptr, 0, 0, PM_REMOVE, false, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(PeekMessageW(&msg, c.filter, c.min, c.max, c.flags), c.found) << c.msg;
        if (c.found) {
            EXPECT_EQ(msg.message, c.msg);
        }
    }
    PostQuitMessage(3);
    // WM_QUIT makes GetMessageW return 0, yet msg is filled in, with the exit code in wParam.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(0x7ffffff0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

static std::vector<DWORD> g_timerTimes;
static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD) {
    g_timerTimes.push_back(GetTickCount());
}

TEST(Messages, TimersFireOnTheMachineClockAndRearm) {
    HWND hwnd = TopLevel(Class(u"Timed"), WS_POPUP);
    MessageSpy spy(hwnd);
    DWORD start = GetTickCount();
    ASSERT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
    // Without a window the id passed in is ignored and a new one returned, which KillTimer needs
    // later.
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 250, TimerProc);
    ASSERT_NE(threadTimer, 0u);
    PumpFor(1000);
    auto timers = spy.Messages();
    // 1000 / 100 gives ten, counting the one due exactly at the end. The other timer has no
    // window, so the spy does not see it.
    ASSERT_EQ(timers.size(), 10u);
    for (auto& m : timers) {
        EXPECT_EQ(m.msg, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_TRUE(m.posted);
    }
    EXPECT_EQ(g_timerTimes,
              (std::vector<DWORD>{start + 250, start + 500, start + 750, start + 1000}));
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    spy.Clear();
    PumpFor(500);
    EXPECT_TRUE(spy.Messages().empty());
    // The timer was removed above, so a second attempt finds nothing.
    EXPECT_FALSE(KillTimer(hwnd, 7));
}

static std::vector<UINT> g_hooked;
// Handles for CallNextHookEx and for removing the hooks; the callbacks can only reach them as
// globals.
static HHOOK g_first, g_second;
static LRESULT CALLBACK CallWndHook(int code, WPARAM w, LPARAM l) {
    g_hooked.push_back(reinterpret_cast<CWPSTRUCT*>(l)->message);
    return CallNextHookEx(g_first, code, w, l);
}
static std::vector<int> g_chain;
static LRESULT CALLBACK KeyHookFirst(int code, WPARAM w, LPARAM l) {
    g_chain.push_back(1);
    // A nonzero result without calling the next hook keeps the key from the window.
    if (w == 'Q') return 1;  // swallowed
    return CallNextHookEx(g_first, code, w, l);
}
static LRESULT CALLBACK KeyHookSecond(int code, WPARAM w, LPARAM l) {
    g_chain.push_back(2);
    return CallNextHookEx(g_second, code, w, l);
}

TEST(Hooks, CallWndProcSeesSentMessagesFromNcCreateOn) {
    g_first = SetWindowsHookExW(WH_CALLWNDPROC, CallWndHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(g_first);
    HWND hwnd = TopLevel(Class(u"Hooked"), WS_POPUP);
    ASSERT_FALSE(g_hooked.empty());
    EXPECT_EQ(g_hooked.front(), static_cast<UINT>(WM_NCCREATE));
    // Drops what creating the window sent, so only the next two messages count.
    g_hooked.clear();
    PostMessageW(hwnd, WM_USER + 5, 0, 0);
    SendMessageW(hwnd, WM_USER + 6, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(g_hooked, (std::vector<UINT>{WM_USER + 6}));  // posted messages are not seen
    EXPECT_TRUE(UnhookWindowsHookEx(g_first));
    SetLastError(0);
    EXPECT_FALSE(UnhookWindowsHookEx(g_first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
    SetLastError(0);
    // Thread id 0 asks for a hook on all threads, which needs a module to hold the procedure, and
    // none is given.
    EXPECT_FALSE(SetWindowsHookExW(WH_KEYBOARD, KeyHookFirst, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOOK_NEEDS_HMOD));
}

TEST(Hooks, KeyboardHooksChainNewestFirstAndCanSwallowKeys) {
    HWND hwnd = TopLevel(Class(u"Keys"));
    // Keys go to the window with the focus, so the rest of the test depends on this.
    ASSERT_EQ(GetFocus(), hwnd);
    g_first = SetWindowsHookExW(WH_KEYBOARD, KeyHookFirst, nullptr, GetCurrentThreadId());
    g_second = SetWindowsHookExW(WH_KEYBOARD, KeyHookSecond, nullptr, GetCurrentThreadId());
    MessageSpy spy(hwnd);
    zel::user::testing::Press('A');
    zel::user::testing::Key('Q', true);
    PumpUntilIdle();
    // A is pressed and released, Q only pressed: three events, each passing the newer hook 2
    // before hook 1.
    EXPECT_EQ(g_chain, (std::vector<int>{2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(spy.Ids({WM_KEYDOWN, WM_KEYUP}), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    UnhookWindowsHookEx(g_first);
    UnhookWindowsHookEx(g_second);
}

// Answers nonzero just for WM_USER in a dialog box; CallMsgFilterW passes this answer on, so the
// same message under MSGF_MENU gives false.
static LRESULT CALLBACK FilterHook(int code, WPARAM, LPARAM l) {
    return code == MSGF_DIALOGBOX && reinterpret_cast<MSG*>(l)->message == WM_USER;
}
static LRESULT CALLBACK GetMessageHook(int code, WPARAM w, LPARAM l) {
    auto* msg = reinterpret_cast<MSG*>(l);
    if (msg->message == WM_USER + 7) msg->wParam = 99;  // hooks may change the message
    return CallNextHookEx(nullptr, code, w, l);
}

TEST(Hooks, MessageFilterAndGetMessageHooks) {
    HHOOK filter = SetWindowsHookExW(WH_MSGFILTER, FilterHook, nullptr, GetCurrentThreadId());
    HHOOK get = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    MSG msg{nullptr, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(CallMsgFilterW(&msg, MSGF_DIALOGBOX));
    EXPECT_FALSE(CallMsgFilterW(&msg, MSGF_MENU));
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 1, 0);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    // Posted with 1, but the hook ran before GetMessageW returned.
    EXPECT_EQ(msg.wParam, 99u);
    UnhookWindowsHookEx(filter);
    UnhookWindowsHookEx(get);
}

namespace {
// A null event means that a message is posted to target instead. The thread reads it by pointer,
// so it must stay alive until that thread ends.
struct Poster {
    DWORD target;
    HANDLE event;
};
DWORD WINAPI PostLater(LPVOID p) {
    auto* poster = static_cast<Poster*>(p);
    Sleep(50);
    if (poster->event)
        SetEvent(poster->event);
    else
        PostThreadMessageW(poster->target, WM_USER + 9, 0, 0);
    return 0;
}
}  // namespace

TEST(Messages, MsgWaitWakesForMessagesAndObjects) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread has a queue now
    // Auto-reset: the wait it satisfies also clears it, which the timeout check after the loop
    // relies on.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (bool byEvent : {false, true}) {
        Poster poster{GetCurrentThreadId(), byEvent ? event : nullptr};
        DWORD before = GetTickCount();
        HANDLE thread = CreateThread(nullptr, 0, PostLater, &poster, 0, nullptr);
        DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLINPUT);
        // The result is the index of the handle that was set; one past the last handle, here 1,
        // stands for a message.
        EXPECT_EQ(r, byEvent ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + 1);
        EXPECT_EQ(GetTickCount() - before, 50u);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        // Removes the posted message, which could otherwise wake a later wait early.
        PumpUntilIdle();
    }
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 30, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));
    // WaitMessage returns for what arrived since the queue was last looked at.
    Poster poster{GetCurrentThreadId(), nullptr};
    DWORD before = GetTickCount();
    HANDLE thread = CreateThread(nullptr, 0, PostLater, &poster, 0, nullptr);
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(GetTickCount() - before, 50u);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(Messages, BroadcastAndRegisteredMessages) {
    UINT a = RegisterWindowMessageW(u"ZelvanorPing");
    // Registered names get numbers from 0xC000 up, clear of WM_USER and the system's messages.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("zelvanorping"), a);
    EXPECT_EQ(RegisterClipboardFormatW(u"ZELVANORPING"), a);  // one table of names
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    LPCWSTR cls = Class(u"Broadcast");
    HWND one = TopLevel(cls, WS_POPUP), two = TopLevel(cls, WS_POPUP);
    HWND child = Child(cls, one, 1, 0, 0, 5, 5);
    MessageSpy s1(one), s2(two), s3(child);
    SendMessageW(HWND_BROADCAST, a, 0, 0);
    PostMessageW(HWND_BROADCAST, a, 1, 0);
    PumpUntilIdle();
    // One copy was sent and one posted; the posted one needs the pump above.
    EXPECT_EQ(s1.Ids({a}).size(), 2u);
    EXPECT_EQ(s2.Ids({a}).size(), 2u);
    EXPECT_TRUE(s3.Ids({a}).empty());  // only top-level windows
}
