// In-place activation helpers: the shared menu descriptor, which routes the commands of the
// object's menu groups (Edit, Object, Help) to the object's window while the frame keeps its
// own (File, Container, Window); and the frame's accelerators while an object is active.
#include <ole2.h>
#include <string.h>

#include <new>
#include <vector>

#include "apartment.h"

namespace {

// The window property that ties a frame to its FrameHook. OleSetMenuDescriptor stores the hook
// under this name and FrameProc looks it up on each message, so a frame that has the property is
// already subclassed.
constexpr char16_t kDescriptorProperty[] = u"OleMenuDescriptor";

// The contents of the global block behind a HOLEMENU. It holds only the menu's handle, so freeing
// the block does not destroy the menu.
struct MenuDescriptor {
    HMENU combined;
    OLEMENUGROUPWIDTHS widths;
};

// What a frame window is given while a descriptor is set on it.
struct FrameHook {
    // The procedure FrameProc took the place of. Messages not meant for the object go on to it,
    // and it is put back when the descriptor is cleared.
    WNDPROC previous;
    HOLEMENU holemenu;
    HWND object;
};

bool MenuHolds(HMENU menu, UINT id, int depth = 0) {
    // The depth limit bounds the recursion through nested pop-ups.
    if (!menu || depth > 8) return false;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (MenuHolds(sub, id, depth + 1)) return true;
        } else if (GetMenuItemID(menu, i) == id) {
            return true;
        }
    }
    return false;
}

// Whether the top-level menu at a position belongs to one of the object's groups (1, 3, 5).
bool ObjectGroup(const MenuDescriptor& d, int position) {
    // Groups lie side by side, so each starts at the sum of the widths before it. With widths 1,
    // 2, 1, 1, 1, 1, group 1 covers positions 1 and 2 (the object's) and group 2 covers position 3
    // (the frame's). A group of width 0 covers nothing, and a position past the last group counts
    // as the frame's.
    int start = 0;
    for (int g = 0; g < 6; g++) {
        int end = start + int(d.widths.width[g]);
        if (position >= start && position < end) return g % 2 == 1;
        start = end;
    }
    return false;
}

// The position of the top-level menu that holds a command or a pop-up; -1 if none.
int TopLevelOf(const MenuDescriptor& d, UINT id, HMENU popup) {
    int n = GetMenuItemCount(d.combined);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(d.combined, i);
        bool found =
            popup ? sub == popup : (sub ? MenuHolds(sub, id) : GetMenuItemID(d.combined, i) == id);
        if (found) return i;
    }
    return -1;
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* hook = static_cast<FrameHook*>(GetPropW(hwnd, kDescriptorProperty));
    if (!hook) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // The hook is read only before the message is passed on, because a handler may clear the
    // descriptor and so delete the hook.
    WNDPROC previous = hook->previous;
    auto* d = static_cast<MenuDescriptor*>(GlobalLock(hook->holemenu));
    HWND target = nullptr;
    if (d) {
        // A menu choice has zero in both the high word and lParam. An accelerator carries 1 in the
        // high word and a control passes its window in lParam, so those stay with the frame.
        if (msg == WM_COMMAND && HIWORD(wParam) == 0 && lParam == 0) {
            int top = TopLevelOf(*d, LOWORD(wParam), nullptr);
            if (top >= 0 && ObjectGroup(*d, top)) target = hook->object;
        } else if (msg == WM_INITMENUPOPUP && !HIWORD(lParam)) {
            int top = TopLevelOf(*d, 0, reinterpret_cast<HMENU>(wParam));
            if (top >= 0 && ObjectGroup(*d, top)) target = hook->object;
        }
        GlobalUnlock(hook->holemenu);
    }
    // If the object's window is gone by now, the frame's procedure gets the message instead.
    if (target && IsWindow(target)) return SendMessageW(target, msg, wParam, lParam);
    return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

bool Matches(const ACCEL& a, const MSG& m) {
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    // Bit 29 of a key message's lParam is set while Alt is held.
    bool alt = (m.lParam & (1 << 29)) != 0;
    if (a.fVirt & FVIRTKEY) {
        if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
        return m.wParam == a.key && shift == ((a.fVirt & FSHIFT) != 0) &&
               control == ((a.fVirt & FCONTROL) != 0) && alt == ((a.fVirt & FALT) != 0);
    }
    // A character already reflects Shift and Ctrl, so for character entries only Alt is compared.
    if (m.message != WM_CHAR && m.message != WM_SYSCHAR) return false;
    return m.wParam == a.key && alt == ((a.fVirt & FALT) != 0);
}

}  // namespace

STDAPI_(HOLEMENU) OleCreateMenuDescriptor(HMENU hmenuCombined, LPOLEMENUGROUPWIDTHS lpMenuWidths) {
    if (!hmenuCombined || !lpMenuWidths) return nullptr;
    HOLEMENU h = GlobalAlloc(GMEM_MOVEABLE, sizeof(MenuDescriptor));
    if (!h) return nullptr;
    auto* d = static_cast<MenuDescriptor*>(GlobalLock(h));
    d->combined = hmenuCombined;
    d->widths = *lpMenuWidths;
    GlobalUnlock(h);
    return h;
}

STDAPI OleDestroyMenuDescriptor(HOLEMENU holemenu) {
    if (holemenu) GlobalFree(holemenu);
    return S_OK;
}

STDAPI OleSetMenuDescriptor(HOLEMENU holemenu, HWND hwndFrame, HWND hwndActiveObject,
                            LPOLEINPLACEFRAME, LPOLEINPLACEACTIVEOBJECT) {
    if (!IsWindow(hwndFrame)) return E_INVALIDARG;
    auto* hook = static_cast<FrameHook*>(GetPropW(hwndFrame, kDescriptorProperty));
    if (!holemenu) {
        // The frame gets its own procedure back.
        if (!hook) return S_OK;
        // FrameProc must be out of the way before the property goes and the hook is deleted, since
        // it depends on both.
        SetWindowLongPtrW(hwndFrame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook->previous));
        RemovePropW(hwndFrame, kDescriptorProperty);
        delete hook;
        return S_OK;
    }
    if (!IsWindow(hwndActiveObject)) return E_INVALIDARG;
    // A frame that is already hooked only has its targets changed. Subclassing it again would save
    // FrameProc as its own previous procedure, and forwarding would then never end.
    if (hook) {
        hook->holemenu = holemenu;
        hook->object = hwndActiveObject;
        return S_OK;
    }
    hook = new (std::nothrow) FrameHook{nullptr, holemenu, hwndActiveObject};
    if (!hook) return E_OUTOFMEMORY;
    // The property is set before the procedure is swapped, so FrameProc finds its hook from the
    // first message on.
    if (!SetPropW(hwndFrame, kDescriptorProperty, hook)) {
        delete hook;
        return E_OUTOFMEMORY;
    }
    hook->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwndFrame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc)));
    return S_OK;
}

STDAPI_(BOOL) IsAccelerator(HACCEL hAccel, int cAccelEntries, LPMSG lpMsg, WORD* lpwCmd) {
    if (!hAccel || !lpMsg || cAccelEntries <= 0) return FALSE;
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return FALSE;
    std::vector<ACCEL> table(static_cast<size_t>(cAccelEntries));
    int n = CopyAcceleratorTableW(hAccel, table.data(), cAccelEntries);
    // Only the entries really copied are searched, and the first match wins.
    for (int i = 0; i < n; i++) {
        if (!Matches(table[size_t(i)], *lpMsg)) continue;
        if (lpwCmd) *lpwCmd = table[size_t(i)].cmd;
        return TRUE;
    }
    return FALSE;
}

STDAPI OleTranslateAccelerator(LPOLEINPLACEFRAME lpFrame, LPOLEINPLACEFRAMEINFO lpFrameInfo,
                               LPMSG lpmsg) {
    if (!lpFrameInfo || !lpmsg) return E_INVALIDARG;
    WORD cmd = 0;
    if (!IsAccelerator(lpFrameInfo->haccel, int(lpFrameInfo->cAccelEntries), lpmsg, &cmd))
        return S_FALSE;
    if (!lpFrame) return S_FALSE;
    return lpFrame->TranslateAccelerator(lpmsg, cmd);
}
