// Handle maps: each module state maps the handles of its windows, device contexts, GDI objects
// and menus to their objects. Permanent objects are the program's own; temporary ones are
// made on request for other handles and deleted when the application is next idle. A
// process-wide index tells the window procedure which module state a window belongs to.
#include <afxwin.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "zel/afx_app.h"

// Finds the C++ object for a window, device context, GDI or menu handle. FromHandle looks in the
// current module state's permanent map, then its temporary map, and makes a temporary object if
// both miss; Attach and Detach maintain the permanent maps. Windows are also entered in the
// process-wide owner index, which WindowObject reads through a per-thread cache of the last
// lookup. Each change of that index is made under the lock and must raise g_generation, or threads
// would keep using a stale cached object.
struct CHandleMapSet {
    std::unordered_map<HWND, CWnd*> windows, tempWindows;
    std::unordered_map<HDC, CDC*> dcs, tempDcs;
    std::unordered_map<HGDIOBJ, CGdiObject*> gdi, tempGdi;
    std::unordered_map<HMENU, CMenu*> menus, tempMenus;
};

namespace {

// Allocated once and never destroyed, so objects detaching during static destruction can still
// lock it. Being recursive, it lets a thread that holds it call code that locks it again.
std::recursive_mutex& Lock() {
    static auto* m = new std::recursive_mutex();
    return *m;
}

struct WindowOwner {
    CWnd* wnd;
    AFX_MODULE_STATE* state;
};

std::unordered_map<HWND, WindowOwner>& Owners() {
    static auto* owners = new std::unordered_map<HWND, WindowOwner>();
    return *owners;
}

// Every change of the index counts up, so a thread's memory of its last window stays valid
// only as long as nothing was attached or detached.
std::atomic<uint64_t> g_generation{1};

// The generation is read under the lock that Attach and Detach hold while they change the index,
// so the cached object and number belong together. A miss is cached too, as null.
void Refresh(zel::afx::ThreadState& t, HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = Owners().find(h);
    t.lastWindow = h;
    t.lastGeneration = g_generation.load(std::memory_order_acquire);
    t.lastObject = it == Owners().end() ? nullptr : it->second.wnd;
    t.lastState = it == Owners().end() ? nullptr : it->second.state;
}

// Maps are made on first use for whichever module state is current, so one handle can have
// different temporary objects in different modules.
CHandleMapSet& Maps() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (!s->m_pHandleMaps) s->m_pHandleMaps = new CHandleMapSet();
    return *s->m_pHandleMaps;
}

template <typename H, typename T>
T* FromHandleIn(std::unordered_map<H, T*>& permanent, std::unordered_map<H, T*>& temp, H h,
                void (*attach)(T*, H)) {
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // The permanent map wins, so a temporary object made before a device context, GDI object or
    // menu was attached is no longer handed out.
    if (auto it = permanent.find(h); it != permanent.end()) return it->second;
    if (auto it = temp.find(h); it != temp.end()) return it->second;
    T* object = new T();
    attach(object, h);
    temp[h] = object;
    return object;
}

}  // namespace

namespace zel::afx {
// A repeated question about the same window is answered without the lock, provided nothing was
// attached or detached in between.
CWnd* WindowObject(ThreadState& t, HWND h, AFX_MODULE_STATE** state) {
    if (t.lastWindow != h || t.lastGeneration != g_generation.load(std::memory_order_acquire)) Refresh(t, h);
    if (state) *state = t.lastState;
    return t.lastObject;
}

AFX_MODULE_STATE* WindowState(HWND h) {
    AFX_MODULE_STATE* state = nullptr;
    WindowObject(Thread(), h, &state);
    return state;
}

CWnd* WindowObject(HWND h, AFX_MODULE_STATE** state) { return WindowObject(Thread(), h, state); }
}  // namespace zel::afx

// ---- Windows ----

CWnd* CWnd::FromHandle(HWND h) {
    auto& m = Maps();
    return FromHandleIn<HWND, CWnd>(m.windows, m.tempWindows, h, [](CWnd* w, HWND hh) { w->m_hWnd = hh; });
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& m = Maps();
    auto it = m.windows.find(h);
    return it == m.windows.end() ? nullptr : it->second;
}

void CWnd::DeleteTempMap() {
    std::unordered_map<HWND, CWnd*> gone;
    {
        // The map is swapped out under the lock and its objects are deleted after the lock is
        // released, so this function does not hold it while destructors run.
        std::lock_guard<std::recursive_mutex> guard(Lock());
        gone.swap(Maps().tempWindows);
    }
    for (auto& [h, w] : gone) {
        w->m_hWnd = nullptr;  // a temporary object never owned its window
        delete w;
    }
}

BOOL CWnd::Attach(HWND h) {
    if (!h || m_hWnd) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (Owners().count(h)) return FALSE;  // another object has this window already
    auto& m = Maps();
    // A temporary object for this handle is deleted here, so pointers from an earlier FromHandle
    // are invalid after Attach.
    if (auto it = m.tempWindows.find(h); it != m.tempWindows.end()) {
        it->second->m_hWnd = nullptr;
        delete it->second;
        m.tempWindows.erase(it);
    }
    m.windows[h] = this;
    Owners()[h] = {this, AfxGetModuleState()};
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    m_hWnd = h;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = Owners().find(h);
    if (it != Owners().end() && it->second.wnd == this) {
        // The state recorded by Attach is used, not the current one, so a window can be detached
        // while another module is active.
        AFX_MODULE_STATE* s = it->second.state;
        if (s->m_pHandleMaps) s->m_pHandleMaps->windows.erase(h);
        Owners().erase(it);
        g_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    m_hWnd = nullptr;
    return h;
}

// ---- Device contexts ----

CDC* CDC::FromHandle(HDC h) {
    auto& m = Maps();
    return FromHandleIn<HDC, CDC>(m.dcs, m.tempDcs, h, [](CDC* dc, HDC hh) { dc->m_hDC = dc->m_hAttribDC = hh; });
}

void CDC::DeleteTempMap() {
    std::unordered_map<HDC, CDC*> gone;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        gone.swap(Maps().tempDcs);
    }
    for (auto& [h, dc] : gone) {
        // Without clearing the handles, ~CDC would call DeleteDC on a context that belongs to
        // someone else.
        dc->m_hDC = dc->m_hAttribDC = nullptr;
        delete dc;
    }
}

BOOL CDC::Attach(HDC h) {
    if (!h) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Maps().dcs[h] = this;
    m_hDC = m_hAttribDC = h;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        auto& m = Maps().dcs;
        // The entry is removed only if it still names this object, since a later Attach of the
        // same handle by another object replaces it.
        if (auto it = m.find(h); it != m.end() && it->second == this) m.erase(it);
    }
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

// ---- GDI objects ----

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
    auto& m = Maps();
    return FromHandleIn<HGDIOBJ, CGdiObject>(m.gdi, m.tempGdi, h, [](CGdiObject* o, HGDIOBJ hh) { o->m_hObject = hh; });
}

void CGdiObject::DeleteTempMap() {
    std::unordered_map<HGDIOBJ, CGdiObject*> gone;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        gone.swap(Maps().tempGdi);
    }
    for (auto& [h, o] : gone) {
        // ~CGdiObject would otherwise delete the GDI object behind a handle that was only looked
        // up.
        o->m_hObject = nullptr;
        delete o;
    }
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (!h) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Maps().gdi[h] = this;
    m_hObject = h;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (h) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        auto& m = Maps().gdi;
        if (auto it = m.find(h); it != m.end() && it->second == this) m.erase(it);
    }
    m_hObject = nullptr;
    return h;
}

// ---- Menus ----

CMenu* CMenu::FromHandle(HMENU h) {
    auto& m = Maps();
    return FromHandleIn<HMENU, CMenu>(m.menus, m.tempMenus, h, [](CMenu* menu, HMENU hh) { menu->m_hMenu = hh; });
}

void CMenu::DeleteTempMap() {
    std::unordered_map<HMENU, CMenu*> gone;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        gone.swap(Maps().tempMenus);
    }
    for (auto& [h, menu] : gone) {
        menu->m_hMenu = nullptr;
        delete menu;
    }
}

BOOL CMenu::Attach(HMENU h) {
    if (!h) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Maps().menus[h] = this;
    m_hMenu = h;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (h) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        auto& m = Maps().menus;
        if (auto it = m.find(h); it != m.end() && it->second == this) m.erase(it);
    }
    m_hMenu = nullptr;
    return h;
}

// ---- Idle clean-up ----

void AfxLockTempMaps() { ++zel::afx::Thread().tempMapLock; }

// Locks nest: a count of 2 drops to 1 and returns FALSE, a count of 1 drops to 0 and deletes. With
// no lock held the count stays at 0 and the temporary objects are deleted as well. The count is
// the calling thread's, while the maps cleared are those of the current module state.
BOOL AfxUnlockTempMaps() {
    auto& t = zel::afx::Thread();
    if (t.tempMapLock > 0 && --t.tempMapLock > 0) return FALSE;
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CMenu::DeleteTempMap();
    return TRUE;
}

namespace zel::afx {
// A module state going away takes its maps (and the temporary objects in them) along.
void FreeHandleMaps(AFX_MODULE_STATE* state) {
    CHandleMapSet* maps = state->m_pHandleMaps;
    if (!maps) return;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // Owner entries go first, so window lookups made from then on no longer yield this state.
        // Permanent objects are not deleted; a later CWnd::Detach finds no owner entry and just
        // clears its handle.
        for (auto it = Owners().begin(); it != Owners().end();)
            it = it->second.state == state ? Owners().erase(it) : std::next(it);
        g_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    for (auto& [h, w] : maps->tempWindows) w->m_hWnd = nullptr, delete w;
    for (auto& [h, dc] : maps->tempDcs) dc->m_hDC = dc->m_hAttribDC = nullptr, delete dc;
    for (auto& [h, o] : maps->tempGdi) o->m_hObject = nullptr, delete o;
    for (auto& [h, m] : maps->tempMenus) m->m_hMenu = nullptr, delete m;
    state->m_pHandleMaps = nullptr;
    delete maps;
}
}  // namespace zel::afx
