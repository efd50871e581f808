// Drag and drop: windows register their drop targets; DoDragDrop follows the mouse with the
// capture in a modal loop, tells the targets under it what is dragged, and lets the source
// decide when the drag ends (the button let go drops, Escape cancels).
#include <ole2.h>

#include "apartment.h"
#include "zel/testing.h"

namespace {

// Keeps each window's drop target in a window property that owns one reference, and runs the drag
// itself in a message loop. Each turn of the loop in DoDragDrop first asks the source whether to
// go on, then takes one message; mouse messages update the point, the keys and the target found by
// TargetAt. A target that has been entered gets either Drop or DragLeave before the loop ends or
// moves to another target. The agreed effect carries over between turns and decides whether a
// release becomes a Drop.
constexpr char16_t kTargetProperty[] = u"OleDropTargetInterface";
constexpr char16_t kTrackerClass[] = u"OleDragDropTracker32";

// Climbs from the window under the point through its parents, so a child without a target uses its
// nearest ancestor's. The pointer returned is borrowed, with no AddRef.
IDropTarget* TargetAt(POINT pt, HWND* where) {
    for (HWND h = WindowFromPoint(pt); h; h = GetParent(h)) {
        if (auto* t = static_cast<IDropTarget*>(GetPropW(h, kTargetProperty))) {
            *where = h;
            return t;
        }
    }
    *where = nullptr;
    return nullptr;
}

DWORD KeyState() {
    DWORD keys = 0;
    // GetKeyState sets the high bit of its short while a key is down, which makes the value
    // negative.
    if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    return keys;
}

HWND MakeTracker() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kTrackerClass;
    // The result is not checked: from the second drag on the class already exists, and the window
    // can be created all the same.
    RegisterClassW(&wc);
    return CreateWindowExW(0, kTrackerClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

}  // namespace

STDAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget) {
    if (!pDropTarget) return E_INVALIDARG;
    if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
    if (!zel::ole32::ThreadInitialised()) return E_OUTOFMEMORY;  // as Windows answers without OLE
    if (GetPropW(hwnd, kTargetProperty)) return DRAGDROP_E_ALREADYREGISTERED;
    if (!SetPropW(hwnd, kTargetProperty, pDropTarget)) return E_OUTOFMEMORY;
    // Taken only once the property is stored; RevokeDragDrop releases it.
    pDropTarget->AddRef();
    return S_OK;
}

STDAPI RevokeDragDrop(HWND hwnd) {
    if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
    // RemovePropW hands back the stored pointer, so the window has already lost the target when it
    // is released.
    auto* target = static_cast<IDropTarget*>(RemovePropW(hwnd, kTargetProperty));
    if (!target) return DRAGDROP_E_NOTREGISTERED;
    target->Release();
    return S_OK;
}

STDAPI DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects,
                  LPDWORD pdwEffect) {
    if (!pDataObj || !pDropSource || !pdwEffect) return E_INVALIDARG;
    *pdwEffect = DROPEFFECT_NONE;
    HWND tracker = MakeTracker();
    if (!tracker) return E_OUTOFMEMORY;
    // With the capture, mouse messages reach the tracker even while the cursor is over other
    // windows.
    SetCapture(tracker);
    HRESULT result = DRAGDROP_S_CANCEL;
    IDropTarget* target = nullptr;
    DWORD effect = DROPEFFECT_NONE;
    POINT pt{};
    GetCursorPos(&pt);
    // The left button is assumed down until the first mouse message reports the real state, so
    // that a source watching it does not end the drag at once.
    DWORD keys = KeyState() | MK_LBUTTON;
    bool escape = false;
    // The loop is modal: under a test harness its script moves the mouse and presses keys.
    if (zel::user::testing::ModalWindowAppeared(tracker)) {
        for (;;) {
            if (GetAsyncKeyState(VK_ESCAPE) < 0) escape = true;
            HRESULT next = pDropSource->QueryContinueDrag(escape, keys);
            if (next == DRAGDROP_S_DROP) {
                if (target && effect != DROPEFFECT_NONE) {
                    POINTL where{pt.x, pt.y};
                    DWORD dropped = effect;
                    // The target may change the effect. If it answers link (4) where copy and move
                    // (3) are allowed, 4 & 3 reports none. A failed Drop also reports none, though
                    // the drag still ends as a drop.
                    if (SUCCEEDED(target->Drop(pDataObj, keys, where, &dropped)))
                        *pdwEffect = dropped & dwOKEffects;
                    result = DRAGDROP_S_DROP;
                } else {
                    // Let go over no target or a refusing one: still a drop for the caller, with
                    // no effect.
                    if (target) target->DragLeave();
                    result = DRAGDROP_S_DROP;
                }
                break;
            }
            if (next != S_OK) {  // cancelled, or the source failed
                if (target) target->DragLeave();
                result = next == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : next;
                break;
            }
            MSG msg;
            if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
                if (target) target->DragLeave();
                // The loop has swallowed WM_QUIT, so it is posted again for the caller's own
                // message loop.
                if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
                break;
            }
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
                // The casts to short keep the sign on screens left of or above the primary one:
                // 0xFFF6 is -10, not 65526.
                pt = {short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
                ClientToScreen(msg.hwnd, &pt);
                keys = DWORD(msg.wParam) &
                       (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
                HWND where = nullptr;
                IDropTarget* under = TargetAt(pt, &where);
                POINTL at{pt.x, pt.y};
                // Targets are compared by pointer, so moving between windows that share one gives
                // DragOver, not a leave and a new enter.
                if (under != target) {
                    if (target) target->DragLeave();
                    target = under;
                    effect = dwOKEffects;
                    // After a failure the target stays current, so it is not entered again on each
                    // move.
                    if (target && FAILED(target->DragEnter(pDataObj, keys, at, &effect)))
                        effect = DROPEFFECT_NONE;
                } else if (target) {
                    effect = dwOKEffects;
                    if (FAILED(target->DragOver(keys, at, &effect))) effect = DROPEFFECT_NONE;
                }
                if (!target) effect = DROPEFFECT_NONE;
                // Scrolling passes even when the source did not list it; a move (2) where only
                // copy (1) is allowed becomes none.
                effect &= dwOKEffects | DROPEFFECT_SCROLL;
                pDropSource->GiveFeedback(effect);
            } else if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) {
                if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
                // Key messages carry no button state, so the buttons stay as the last mouse
                // message gave them and only Shift and Ctrl are refreshed.
                keys = (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) |
                       (KeyState() & (MK_SHIFT | MK_CONTROL));
            } else {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    ReleaseCapture();
    DestroyWindow(tracker);
    return result;
}
