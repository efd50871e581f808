// The blinker: a periodic multimedia timer that flips a value; the spots show it on the
// user-interface thread, which the timer reaches through a message to the owner's window.
#include <mutex>
#include <set>

#include "holder.h"
#include "image.h"
#include "spots.h"

namespace {

std::mutex& LiveLock() {
    static std::mutex m;
    return m;
}
std::set<const CBlinker*>& Live() {
    static std::set<const CBlinker*> s;
    return s;
}

}  // namespace

CBlinker::CBlinker(CSpotHolder* owner) : m_owner(owner) {
    std::lock_guard<std::mutex> lock(LiveLock());
    Live().insert(this);
}

CBlinker::~CBlinker() {
    Stop(0);
    Clear();
    std::lock_guard<std::mutex> lock(LiveLock());
    Live().erase(this);
}

UINT CBlinker::Message() {
    static const UINT message = RegisterWindowMessageA("Klangmark Spot Blink");
    return message;
}

BOOL CBlinker::IsLive(const CBlinker* blinker) {
    std::lock_guard<std::mutex> lock(LiveLock());
    return Live().count(blinker) != 0;
}

void CBlinker::Add(CSpot** spots, int count) {
    for (int i = 0; i < count; ++i)
        if (!m_spots.Find(spots[i])) m_spots.AddTail(spots[i]);
}

void CBlinker::Start() {
    if (m_timer) return;
    m_timer =
        timeSetEvent(m_period, 10, TimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
}

void CBlinker::Stop(LONG value) {
    if (m_timer) {
        timeKillEvent(m_timer);  // returns once a running callback has finished
        m_timer = 0;
    }
    m_value = value;
    ShowValue();
}

void CBlinker::Clear() {
    m_spots.RemoveAll();
}

void CBlinker::ShowValue() {
    LONG value = m_value;
    for (POSITION pos = m_spots.GetHeadPosition(); pos;)
        static_cast<CSpot*>(m_spots.GetNext(pos))->SetValue(m_owner, value, TRUE);
}

void CALLBACK CBlinker::TimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* self = reinterpret_cast<CBlinker*>(user);
    self->m_value = self->m_value ? 0 : 1;
    // Only the latest value matters: the window shows whatever the value is when it gets there.
    HWND wnd = self->m_owner ? self->m_owner->GetWindowHandle() : nullptr;
    if (wnd)
        PostMessageA(wnd, Message(), reinterpret_cast<WPARAM>(self), 0);
    else
        self->ShowValue();
}
