// The modal menu loop: the menu bar tracked from the keyboard (Alt, F10, Alt+letter) or the
// mouse, the system menu, and TrackPopupMenu. The loop reads the thread's queue itself, keeps
// the mouse captured, turns keys and clicks into selections, opens and closes the "#32768"
// pop-up windows and, when an item is chosen, posts WM_COMMAND or WM_SYSCOMMAND to the owner.
#include <algorithm>

#include "menu.h"
#include "x11.h"
#include "zel/testing.h"

namespace zel::user::menu {

namespace {

// Runs one menu session per Tracker object: Enter takes the capture and tells the owner, Loop
// handles input until done_ is set, and Leave closes the pop-ups and posts the choice. The open
// menus form a stack, where level 0 is the bar or the first pop-up and level n + 1 is the pop-up
// of the selected item in level n. The selection itself is kept as MFS_HILITE in the menu's items,
// not in the tracker. Key, character and mouse handlers all work through Select, Open, CloseFrom
// and Execute. SysCommand and TrackPopupMenuEx start sessions, and t_active keeps them to one per
// thread.
constexpr DWORD kErrorPopupAlreadyActive = 1446;

// A copy of what the loop needs from an item. The owner's handlers may change the menu during a
// Send, so no pointer into the items is kept after the lock is released.
struct View {
    bool exists = false;
    UINT id = 0, type = 0, state = 0;
    HMENU sub = nullptr;
    RECT rect{};
    char16_t mnemonic = 0;
};

View ItemAt(HMENU handle, int index) {
    auto guard = Lock();
    Menu* m = Get(handle);
    // Index -1 is a normal argument here: callers pass the result of Selected directly, and a view
    // with exists == false then stands for no item.
    if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return {};
    const Item& it = m->items[index];
    return {true, it.id, it.type, it.state, it.sub, it.rect, Mnemonic(it.text)};
}

int Count(HMENU handle) {
    auto guard = Lock();
    Menu* m = Get(handle);
    return m ? static_cast<int>(m->items.size()) : 0;
}

bool IsSystem(HMENU handle) {
    auto guard = Lock();
    Menu* m = Get(handle);
    return m && m->system;
}

int Selected(HMENU handle) {
    auto guard = Lock();
    Menu* m = Get(handle);
    if (!m) return -1;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MFS_HILITE) return static_cast<int>(i);
    return -1;
}

// Clears the highlight of the other items in the same pass, so at most one item stays selected;
// index -1 clears them all. It changes state only, and the caller redraws.
void SetHilite(HMENU handle, int index) {
    auto guard = Lock();
    Menu* m = Get(handle);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
        UINT& s = m->items[i].state;
        s = static_cast<int>(i) == index ? (s | MFS_HILITE) : (s & ~MFS_HILITE);
    }
}

HWND WindowOf(HMENU handle) {
    auto guard = Lock();
    Menu* m = Get(handle);
    return m ? m->wnd : nullptr;
}

class Tracker;
// The session running on this thread, or null. EndMenu reaches the loop through it, and the entry
// points test it to refuse a second menu.
thread_local Tracker* t_active = nullptr;

class Tracker {
  public:
    // `trackPopup`: for TrackPopupMenu, as WM_ENTERMENULOOP and WM_EXITMENULOOP tell.
    Tracker(HWND owner, UINT flags, bool trackPopup)
        : owner_(owner), flags_(flags), trackPopup_(trackPopup), notify_(!(flags & TPM_NONOTIFY)) {}

    // The menu bar of the owner: `menu` is its bar.
    void RunBar(HMENU bar, char16_t key, bool keyboard, POINT pt) {
        // The bar stays at the bottom of the stack for the whole session; CloseFrom will not pop
        // it.
        stack_ = {bar};
        Enter(bar);
        if (keyboard && key == 0) {
            // Alt or F10 alone highlights the first title without opening it. An Alt+letter below
            // also opens the pop-up.
            Select(0, FirstSelectable(bar, 0, 1), false);
        } else if (keyboard) {
            int found = FindMnemonic(bar, key);
            if (found < 0) {
                MessageBeep(0);
                done_ = true;
            } else {
                Select(0, found, false);
                Open(0, true);
            }
        } else {
            int level, index;
            if (!FindAt(pt, &level, &index) || index < 0) {
                done_ = true;
            } else {
                Select(0, index, true);
                Open(0, false);
            }
        }
        // Also reached when done_ is already set: Loop then returns at once, and Leave still has
        // to undo what Enter did.
        Loop();
        Leave();
    }

    // A pop-up menu on its own: TrackPopupMenu, or the system menu at (x, y).
    void RunPopup(HMENU popup, int x, int y, bool keyboard) {
        popupMode_ = true;
        stack_ = {popup};
        Enter(popup);
        // A system menu is brought up to date before the owner gets WM_INITMENUPOPUP, so that
        // changes the owner makes in its handler are not overwritten. With TPM_NONOTIFY the same
        // preparation happens in the last branch.
        if (notify_ && IsSystem(popup)) PrepareSystemMenu(owner_, popup);
        if (notify_)
            Send(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                 MAKELPARAM(0, IsSystem(popup) ? TRUE : FALSE));
        else if (IsSystem(popup))
            PrepareSystemMenu(owner_, popup);
        HWND wnd = Show(popup, [&](SIZE size) {
            POINT p{x, y};
            // The alignment flags shift the point by the size of the finished window: at x = 300
            // with a width of 120, centring gives 240 and right alignment gives 180.
            if (flags_ & TPM_CENTERALIGN) p.x -= size.cx / 2;
            if (flags_ & TPM_RIGHTALIGN) p.x -= size.cx;
            if (flags_ & TPM_VCENTERALIGN) p.y -= size.cy / 2;
            if (flags_ & TPM_BOTTOMALIGN) p.y -= size.cy;
            return p;
        });
        if (!wnd || !Announce(wnd)) done_ = true;
        if (!done_ && keyboard) Select(0, FirstSelectable(popup, 0, 1), false);
        Loop();
        Leave();
    }

    UINT Chosen() const { return chosen_; }
    void End() { done_ = true; }

  private:
    // t_active is set before the owner is told anything, so an EndMenu call from its WM_INITMENU
    // handler already finds this session.
    void Enter(HMENU top) {
        previous_ = t_active;
        t_active = this;
        previousCapture_ = GetCapture();
        SetCapture(owner_);
        if (notify_) {
            Send(owner_, WM_ENTERMENULOOP, trackPopup_ ? TRUE : FALSE, 0);
            Send(owner_, WM_INITMENU, reinterpret_cast<WPARAM>(top), 0);
        }
    }

    // Ends the session in a fixed order: pop-ups closed, bar cleared, capture released, t_active
    // restored, owner told, choice posted. Since t_active is restored before the messages go out,
    // their handlers can open another menu.
    void Leave() {
        HMENU bar = popupMode_ ? nullptr : stack_[0];
        CloseFrom(popupMode_ ? 0 : 1);
        if (bar) {
            SetHilite(bar, -1);
            RedrawBar();
        }
        // If another window took the capture during the loop, it is left alone.
        if (GetCapture() == owner_) ReleaseCapture();
        t_active = previous_;
        if (notify_ && IsWindow(owner_)) {
            Send(owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
            Send(owner_, WM_EXITMENULOOP, trackPopup_ ? TRUE : FALSE, 0);
        }
        // An id of 0 counts as no choice. The command is posted, not sent, so it is handled after
        // WM_EXITMENULOOP, and TPM_NONOTIFY does not hold it back. With TPM_RETURNCMD the id goes
        // back through Chosen instead.
        if (chosen_ && !(flags_ & TPM_RETURNCMD) && IsWindow(owner_)) {
            if (chosenSystem_) {
                DWORD pos = GetMessagePos();
                PostMessageW(owner_, WM_SYSCOMMAND, chosen_, static_cast<LPARAM>(pos));
            } else {
                PostMessageW(owner_, WM_COMMAND, chosen_, 0);
            }
        }
    }

    bool IsBarLevel(int level) const { return !popupMode_ && level == 0; }
    int Top() const { return static_cast<int>(stack_.size()) - 1; }

    void RedrawBar() {
        if (!popupMode_ && IsWindow(owner_))
            RedrawWindow(owner_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    }

    void Redraw(int level) {
        if (IsBarLevel(level))
            RedrawBar();
        else
            RedrawPopup(stack_[level]);
    }

    bool Announce(HWND wnd) {
        if (!testing::ModalWindowAppeared(wnd)) {
            done_ = true;
            return false;
        }
        scripted_ = true;
        return true;
    }

    // Measures the menu, asks `place` for a position and creates the window. The layout is done
    // here, after WM_INITMENUPOPUP, so items added by the owner's handler are counted. `place` is
    // called without the lock. Returns null when the menu no longer exists.
    template <class Place>
    HWND Show(HMENU handle, Place place) {
        Menu copy;
        {
            auto guard = Lock();
            Menu* m = Get(handle);
            if (!m) return nullptr;
            LayoutPopup(owner_, *m);
            copy.size = m->size;
        }
        POINT p = place(PopupWindowSize(copy));
        auto guard = Lock();
        Menu* m = Get(handle);
        if (!m) return nullptr;
        guard.unlock();
        return CreatePopupWindow(owner_, *m, p.x, p.y);
    }

    // Highlights an item of a level (closing what was open below it) and reports it.
    void Select(int level, int index, bool mouse) {
        // Messages sent to the owner can shrink the stack, so a level that is already closed is
        // ignored.
        if (level > Top()) return;
        if (Top() > level) CloseFrom(level + 1);
        HMENU menu = stack_[level];
        // Repeated mouse moves over one item stop here, without a redraw or another WM_MENUSELECT.
        if (Selected(menu) == index) return;
        SetHilite(menu, index);
        Redraw(level);
        if (!notify_ || index < 0) return;
        View v = ItemAt(menu, index);
        UINT flags = (v.type | v.state | MF_HILITE) & 0xFFFF;
        if (v.sub) flags |= MF_POPUP;
        if (mouse) flags |= MF_MOUSESELECT;
        if (IsSystem(menu)) flags |= MF_SYSMENU;
        // The low word is the item's position when it has a pop-up and its id otherwise: the third
        // bar title gives 2, a command with id 100 gives 100.
        WPARAM wp = MAKEWPARAM(v.sub ? static_cast<UINT>(index) : v.id, flags);
        Send(owner_, WM_MENUSELECT, wp, reinterpret_cast<LPARAM>(menu));
    }

    // Opens the pop-up of the selected item of a level.
    void Open(int level, bool selectFirst) {
        HMENU menu = stack_[level];
        int index = Selected(menu);
        View v = ItemAt(menu, index);
        if (!v.sub || (v.state & MFS_GRAYED) || done_) return;
        if (Top() > level) {
            // The right pop-up is open already; closing and reopening it would flicker and send
            // the owner needless messages.
            if (stack_[level + 1] == v.sub) return;
            CloseFrom(level + 1);
        }
        bool sys = IsSystem(v.sub);
        if (sys) PrepareSystemMenu(owner_, v.sub);
        if (notify_)
            Send(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(v.sub),
                 MAKELPARAM(index, sys ? TRUE : FALSE));
        POINT origin{}, alt{};
        {
            auto guard = Lock();
            if (IsBarLevel(level)) {
                if (Window* w = Find(owner_)) origin = WindowOrigin(*w);
                // `origin` is the preferred corner and `alt` the edge to use when the pop-up would
                // leave the screen. For a bar they are the bottom and the top of the title.
                alt = {origin.x + v.rect.left, origin.y + v.rect.top};
                origin = {origin.x + v.rect.left, origin.y + v.rect.bottom};
            } else if (Window* pw = Find(WindowOf(menu))) {
                POINT c = ClientOrigin(*pw);
                RECT outer = ScreenWindowRect(*pw);
                // Beside a parent pop-up, the new one overlaps it by 3 pixels on either side.
                origin = {outer.right - 3, c.y + v.rect.top - 3};
                alt = {outer.left + 3, origin.y};
            }
        }
        bool bar = IsBarLevel(level);
        HWND wnd = Show(v.sub, [&](SIZE size) {
            POINT p = origin;
            int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
            // A title from y = 700 to 720 with a pop-up 100 high on a screen of 768 would reach
            // 820, so the pop-up starts at 700 - 100 = 600.
            if (bar && p.y + size.cy > sh) p.y = alt.y - size.cy;   // above the bar instead
            // With a parent from x = 500 to 700, a width of 150 and a screen of 800, 697 + 150 is
            // too far, so x becomes 503 - 150 = 353.
            if (!bar && p.x + size.cx > sw) p.x = alt.x - size.cx;  // left of the parent
            return p;
        });
        if (!wnd) return;
        stack_.push_back(v.sub);
        if (!Announce(wnd)) return;
        if (selectFirst) Select(Top(), FirstSelectable(v.sub, 0, 1), false);
    }

    // Closes the pop-ups of the levels from `level` on.
    void CloseFrom(int level) {
        level = std::max(level, 0);
        while (Top() >= level && Top() >= 0) {
            HMENU menu = stack_.back();
            if (IsBarLevel(Top())) break;
            stack_.pop_back();
            // The highlight lives in the menu, which outlasts the window; without this the item
            // would still be selected the next time it opens.
            SetHilite(menu, -1);
            if (HWND wnd = WindowOf(menu)) DestroyWindow(wnd);
            if (notify_ && IsWindow(owner_))
                Send(owner_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     IsSystem(menu) ? MAKELPARAM(0, MF_SYSMENU) : 0);
        }
    }

    // Chooses the selected item of a level: a pop-up opens, a command ends the loop.
    void Execute(int level) {
        HMENU menu = stack_[level];
        int index = Selected(menu);
        View v = ItemAt(menu, index);
        if (!v.exists || (v.type & MFT_SEPARATOR)) return;
        if (v.sub) {
            Open(level, true);
            return;
        }
        if (v.state & MFS_GRAYED) return;  // disabled items are never chosen
        chosen_ = v.id;
        // Taken from the menu that holds the item, this decides in Leave between WM_SYSCOMMAND and
        // WM_COMMAND.
        chosenSystem_ = IsSystem(menu);
        done_ = true;
    }

    // Grayed items count as selectable: they can be highlighted, though Execute and Open refuse
    // them.
    static bool Selectable(const View& v) { return v.exists && !(v.type & MFT_SEPARATOR); }

    // The first item from `start` going by `step` (wrapping) that can be highlighted.
    static int FirstSelectable(HMENU menu, int start, int step) {
        int n = Count(menu);
        for (int k = 0; k < n; ++k) {
            // The second modulo brings negative values back into range: with 5 items, start -1 and
            // step -1, k = 0 gives (-1 + 5) % 5 = 4, the last item.
            int i = ((start + step * k) % n + n) % n;
            if (Selectable(ItemAt(menu, i))) return i;
        }
        return -1;
    }

    // Searches from the item behind `after` and comes to `after` itself last. With 4 items and
    // after = 2 the order is 3, 0, 1, 2; the default -1 starts at item 0. Only a to z are folded
    // to upper case.
    static int FindMnemonic(HMENU menu, char16_t key, int after = -1) {
        if (key >= u'a' && key <= u'z') key -= 0x20;
        int n = Count(menu);
        for (int k = 1; k <= n; ++k) {
            int i = (after + k) % n;
            if (ItemAt(menu, i).mnemonic == key) return i;
        }
        return -1;
    }

    // The level and item under a screen point; index -1 when inside a menu but on no item.
    bool FindAt(POINT pt, int* level, int* index) {
        // The deepest menu is tried first because a pop-up overlaps its parent, and a point in the
        // overlap belongs to the one on top.
        for (int l = Top(); l >= 0; --l) {
            HMENU menu = stack_[l];
            auto guard = Lock();
            Menu* m = Get(menu);
            if (!m) continue;
            POINT origin;
            RECT area;
            if (IsBarLevel(l)) {
                Window* w = Find(owner_);
                if (!w) continue;
                area = BarRect(*w);
                origin = WindowOrigin(*w);
            } else {
                Window* pw = Find(m->wnd);
                if (!pw) continue;
                RECT outer = ScreenWindowRect(*pw);
                origin = ClientOrigin(*pw);
                area = outer;
                // The area is moved into client coordinates, like the item rectangles. For a
                // window at 100 whose client area begins at 103, it starts at -3; a point on that
                // border is inside the menu but on no item.
                OffsetRect(&area, -origin.x, -origin.y);
            }
            POINT local{pt.x - origin.x, pt.y - origin.y};
            if (!PtInRect(&area, local)) continue;
            *level = l;
            *index = -1;
            for (size_t i = 0; i < m->items.size(); ++i)
                if (PtInRect(&m->items[i].rect, local)) *index = static_cast<int>(i);
            return true;
        }
        return false;
    }

    void MoveAcrossBar(int step) {
        HMENU bar = stack_[0];
        // Noted before Select, which closes the open pop-up. If one was open, the next title opens
        // too; otherwise only the highlight moves.
        bool wasOpen = Top() > 0;
        int next = FirstSelectable(bar, Selected(bar) + step, step);
        Select(0, next, false);
        if (wasOpen) Open(0, true);
    }

    void KeyDown(UINT vk) {
        int top = Top();
        HMENU menu = stack_[top];
        switch (vk) {
            case VK_MENU:
            case VK_F10:
                done_ = true;
                break;
            case VK_ESCAPE:
                // Escape goes back one level at a time. From a bar's pop-up it returns to the
                // highlighted title, and from level 0 it ends the session.
                if (top == 0)
                    done_ = true;
                else
                    CloseFrom(top);
                break;
            case VK_UP:
            case VK_DOWN: {
                if (IsBarLevel(top)) {
                    Open(0, true);
                    break;
                }
                int step = vk == VK_DOWN ? 1 : -1;
                int sel = Selected(menu);
                // Without a selection, Down starts at the first item and Up at the last.
                int start = sel < 0 ? (step > 0 ? 0 : Count(menu) - 1) : sel + step;
                Select(top, FirstSelectable(menu, start, step), false);
                break;
            }
            case VK_LEFT:
                // Left closes a nested pop-up. In the first pop-up under a bar it moves to the
                // previous title instead, and in a lone pop-up at level 0 it does nothing.
                if (top >= 1 && !(IsBarLevel(0) && top == 1))
                    CloseFrom(top);
                else if (!popupMode_)
                    MoveAcrossBar(-1);
                break;
            case VK_RIGHT: {
                View v = ItemAt(menu, Selected(menu));
                // Right opens the selected item's pop-up; on an item without one it moves to the
                // next bar title, if there is a bar.
                if (!IsBarLevel(top) && v.sub)
                    Open(top, true);
                else if (!popupMode_)
                    MoveAcrossBar(1);
                break;
            }
            case VK_RETURN:
                if (IsBarLevel(top))
                    Open(0, true);
                else
                    Execute(top);
                break;
        }
    }

    void Char(char16_t c) {
        // TranslateMessage also makes characters for Enter and Escape, which KeyDown has handled
        // already; without this test they would reach the owner as WM_MENUCHAR.
        if (c < 0x20) return;
        int top = Top();
        HMENU menu = stack_[top];
        int found = FindMnemonic(menu, c, Selected(menu));
        if (found >= 0) {
            // Searching on from the match comes back to it only if no other item has the letter. A
            // unique letter executes the item; a shared one just moves the selection to the next
            // match.
            bool unique = FindMnemonic(menu, c, found) == found;
            Select(top, found, false);
            if (unique) Execute(top);
            return;
        }
        UINT flags = (IsBarLevel(top) ? 0 : MF_POPUP) | (IsSystem(menu) ? MF_SYSMENU : 0);
        // No item has the letter, so the owner decides: the high word of its answer is the action,
        // and the low word the item index.
        LRESULT r = Send(owner_, WM_MENUCHAR, MAKEWPARAM(c, flags), reinterpret_cast<LPARAM>(menu));
        switch (HIWORD(r)) {
            case MNC_CLOSE:
                done_ = true;
                break;
            case MNC_EXECUTE:
                Select(top, LOWORD(r), false);
                Execute(top);
                break;
            case MNC_SELECT:
                Select(top, LOWORD(r), false);
                break;
            default:
                MessageBeep(0);
                break;
        }
    }

    void Mouse(UINT msg, POINT pt) {
        int level = -1, index = -1;  // set by FindAt when the point is over a menu
        bool over = FindAt(pt, &level, &index);
        bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                    msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
        // The right button chooses items only when TPM_RIGHTBUTTON asks for it.
        bool up = msg == WM_LBUTTONUP || ((flags_ & TPM_RIGHTBUTTON) && msg == WM_RBUTTONUP);
        if (down && !over) {
            done_ = true;  // a click outside every menu cancels
            return;
        }
        if (!over || index < 0) return;
        if (IsBarLevel(level)) {
            // After a click has closed a title's pop-up, the title stays selected; this keeps
            // small mouse movements over it from opening the pop-up again.
            if (msg == WM_MOUSEMOVE && Selected(stack_[0]) == index) return;
            if (down && Selected(stack_[0]) == index && Top() > 0) {
                CloseFrom(1);  // a second click on an open title closes its pop-up
                return;
            }
            // With no pop-up open and the left button up, moving over the bar only changes the
            // highlight.
            if (msg == WM_MOUSEMOVE && Top() == 0 && !(GetKeyState(VK_LBUTTON) & 0x8000)) {
                Select(0, index, true);
                return;
            }
            if (msg == WM_MOUSEMOVE || down) {
                Select(0, index, true);
                Open(0, false);
            }
            return;
        }
        if (msg == WM_MOUSEMOVE || down) {
            if (Selected(stack_[level]) != index) {
                Select(level, index, true);
                Open(level, false);
            } else if (Top() > level + 1) {
                // The pointer is back on the item whose pop-up is open: that pop-up, at level + 1,
                // stays, and those nested deeper close.
                CloseFrom(level + 2);
            }
        } else if (up) {
            if (Selected(stack_[level]) != index) Select(level, index, true);
            // An item with a pop-up was opened by the move or press, so the release has nothing to
            // choose.
            if (!ItemAt(stack_[level], index).sub) Execute(level);
        }
    }

    void Loop() {
        while (!done_) {
            // Any handler run by the loop may destroy the owner, so this is tested on each round.
            if (!IsWindow(owner_)) break;
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (NothingCanAnswer()) break;
                WaitMessage();
                continue;
            }
            UINT m = msg.message;
            if (m == WM_QUIT) {
                // The quit request was taken from the queue here, so it is made again for the
                // outer message loop, which would otherwise keep running.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // Over the bar, mouse messages arrive in their non-client form. The offset turns them
            // into the client ones: WM_NCLBUTTONDOWN, 0xA1, becomes WM_LBUTTONDOWN, 0x201.
            if (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK) m += WM_MOUSEMOVE - WM_NCMOUSEMOVE;
            if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
                TranslateMessage(&msg);
                // Key messages are not dispatched, so MenuKey does not see the press of Alt or F10
                // that closes a menu, and its release does not open the menu again.
                KeyDown(static_cast<UINT>(msg.wParam));
            } else if (m == WM_CHAR || m == WM_SYSCHAR) {
                Char(static_cast<char16_t>(msg.wParam));
            } else if (m == WM_KEYUP || m == WM_SYSKEYUP) {
                // key releases mean nothing to a menu
            } else if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL) {
                // msg.pt is in screen coordinates, whichever window the message was for.
                Mouse(m, msg.pt);
            } else {
                // Painting, timers and other messages still reach their windows while the menu is
                // open.
                DispatchMessageW(&msg);
            }
        }
    }

    // The queue is empty. A test script answers a menu by queuing input from its modal handler,
    // and without a presenter no one else feeds input in: waiting would never end, so the
    // menu is reported and cancelled. With real input from a presenter the loop waits.
    bool NothingCanAnswer() {
        if (!scripted_ && PresenterActive()) return false;
        HWND shown = Top() >= 0 ? WindowOf(stack_.back()) : nullptr;
        testing::ReportUnexpectedModal(shown ? shown : owner_,
                                       scripted_ ? "menu left open by the handler"
                                                 : "menu left waiting for input that never comes");
        done_ = true;
        return true;
    }

    HWND owner_;
    UINT flags_;
    bool trackPopup_;
    bool notify_;
    bool popupMode_ = false;  // the top level is a pop-up rather than a bar
    std::vector<HMENU> stack_;
    bool done_ = false;
    bool scripted_ = false;  // a test's modal handler answered one of the pop-ups
    UINT chosen_ = 0;
    bool chosenSystem_ = false;
    Tracker* previous_ = nullptr;
    HWND previousCapture_ = nullptr;
};

// Where the system menu drops from: under the icon at the caption's left.
POINT SystemMenuPoint(HWND hwnd) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w) return {};
    RECT outer = ScreenWindowRect(*w);
    // The style without caption and scroll bars gives the area just inside the frame; the
    // caption's height is then added separately.
    RECT inner = ClientFromWindow(outer, w->style & ~(WS_VSCROLL | WS_HSCROLL | WS_CAPTION),
                                  w->exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
    // WS_CAPTION consists of two bits, one of them shared with WS_BORDER, so both are compared; a
    // plain test would take a bordered window for one with a caption.
    int caption = (w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return {inner.left, inner.top + caption};
}

void TrackSystemMenu(HWND hwnd, bool keyboard) {
    if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU)) return;
    HMENU sys = SystemMenuOf(hwnd);
    if (!sys) return;
    POINT p = SystemMenuPoint(hwnd);
    Tracker t(hwnd, 0, false);
    t.RunPopup(sys, p.x, p.y, keyboard);
}

thread_local bool t_altAlone = false;
thread_local bool t_f10 = false;

}  // namespace

// Handles the two menu commands, SC_KEYMENU with a character in lp and the mouse form with a
// point. The call returns after the menu has closed, and during a running session it does nothing.
void SysCommand(HWND hwnd, WPARAM wp, LPARAM lp) {
    if (t_active) return;
    HWND top = TopLevelOf(hwnd);
    if (!top) return;
    HMENU bar = GetMenu(top);
    bool hasBar = bar && IsMenu(bar);
    // The low four bits of the command carry a hit-test code and are masked off for the
    // comparison.
    if ((wp & 0xFFF0) == SC_KEYMENU) {
        char16_t key = static_cast<char16_t>(lp);
        // Alt+Space opens the system menu, and so does Alt or F10 alone when the window has no
        // menu bar.
        if (key == u' ' || (!hasBar && key == 0)) {
            TrackSystemMenu(top, true);
        } else if (hasBar) {
            Tracker(top, 0, false).RunBar(bar, key, true, {});
        } else {
            MessageBeep(0);
        }
        return;
    }
    // The halves are read as signed values because screen coordinates can be negative: 0xFFF6 is
    // -10, not 65526.
    POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
    if ((wp & 0x000F) == HTSYSMENU)
        TrackSystemMenu(top, false);
    else if (hasBar)
        Tracker(top, 0, false).RunBar(bar, 0, false, pt);
}

// Recognises Alt or F10 pressed and released alone, and Alt with a character, and turns them into
// SC_KEYMENU. The two flags remember the press until the release arrives.
void MenuKey(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SYSKEYDOWN:
            if (wp == VK_MENU) {
                // Bit 30 is set on auto-repeat. Only the first press sets the flag, so holding Alt
                // after Alt+X does not make it count as alone again.
                if (!(lp & (1 << 30))) t_altAlone = true;
            } else {
                t_altAlone = false;
            }
            t_f10 = wp == VK_F10;
            break;
        case WM_KEYDOWN:
            t_altAlone = t_f10 = false;
            break;
        case WM_SYSKEYUP:
            if ((wp == VK_MENU && t_altAlone) || (wp == VK_F10 && t_f10)) {
                // Cleared before the Send, which may not return until a whole menu session is
                // over.
                t_altAlone = t_f10 = false;
                if (HWND top = TopLevelOf(hwnd)) Send(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            t_altAlone = t_f10 = false;
            break;
        case WM_SYSCHAR:
            t_altAlone = false;
            if ((HIWORD(lp) & KF_ALTDOWN) && wp != VK_RETURN && wp != VK_ESCAPE && wp != VK_TAB)
                if (HWND top = TopLevelOf(hwnd))
                    Send(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
            break;
    }
}

}  // namespace zel::user::menu

using namespace zel::user;
using namespace zel::user::menu;

extern "C" {

BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm) {
    (void)lptpm;
    {
        auto guard = Lock();
        if (!Check(hMenu)) return FALSE;
        if (!Check(hwnd)) return FALSE;
    }
    // Reached when a handler run by an open menu asks for another one on the same thread.
    if (t_active) {
        SetLastError(kErrorPopupAlreadyActive);
        return FALSE;
    }
    Tracker t(hwnd, uFlags, true);
    t.RunPopup(hMenu, x, y, false);
    // With TPM_RETURNCMD the result is the chosen id, or 0 if the menu was cancelled. Otherwise
    // TRUE says that the menu ran, not that something was chosen.
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(t.Chosen());
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                           const RECT* prcRect) {
    (void)nReserved;
    (void)prcRect;
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL WINAPI EndMenu(void) {
    // Only marks the session; the loop closes the menus at its next test of done_. Without a
    // session on this thread nothing happens.
    if (t_active) t_active->End();
    return TRUE;
}

}  // extern "C"
