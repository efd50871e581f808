// The property sheet: a dialog holding a tab control, one child dialog per page (made when the
// page is first shown) and the OK, Cancel, Apply and Help buttons. Pages hear PSN_SETACTIVE,
// PSN_KILLACTIVE (which may keep them shown), PSN_APPLY, PSN_RESET, PSN_QUERYCANCEL and
// PSN_HELP; Apply is enabled while any page reports itself changed. A sheet runs modally (its
// result says whether anything was applied) or modelessly, and the sheet callback may restyle
// its template before it is made, which is how a sheet becomes a child window nested in a
// dialog.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common.h"
#include "propsheet_page.h"
#include "zel/testing.h"

namespace zel::comctl {

namespace {

// Builds a dialog round a list of page handles and keeps one of them in front. Run copies the
// caller's header into a Sheet, collects the pages, lets the callback alter the template and
// creates the dialog; WM_INITDIALOG then leads to Init, which adds the controls and shows the
// first page. After that SheetProc turns buttons, tab clicks and PSM_ messages into calls of
// ChangePage, Apply, Cancel and RemovePage, which share the page list and the current index. Tab
// numbers and page indexes must stay equal, so the two lists change together. Close merely marks
// the end: the modal loop in Run or the modeless owner destroys the window, and WM_NCDESTROY
// destroys the pages.
constexpr int kTabId = 0x3020;
constexpr int kApplyId = 0x3021;
constexpr int kMargin = 4;  // dialog units round the tab control and between buttons
constexpr int kButtonCx = 50, kButtonCy = 14;
const WCHAR kSheetProp[] = u"ZelPropertySheet";

// State of one sheet, reached from its window through a window property. Run's unique_ptr owns it
// while the sheet is modal; a modeless sheet's window owns it and deletes it in WM_NCDESTROY. The
// pages in the list belong to the sheet and are destroyed with it.
struct Sheet {
    std::vector<HPROPSHEETPAGE> pages;
    // An index into pages, or -1 while no page is shown, as before the first activation or after a
    // modeless sheet has closed.
    int current = -1;
    DWORD flags = 0;
    HINSTANCE instance = nullptr;
    PFNPROPSHEETCALLBACK callback = nullptr;
    std::u16string caption;
    UINT startPage = 0;
    std::u16string startTitle;  // PSH_USEPSTARTPAGE by name
    bool ansi = false;
    HWND hwnd = nullptr, tab = nullptr;
    bool modal = false;
    bool ended = false;    // OK or Cancel closed it
    bool applied = false;  // a page was applied
    INT_PTR restart = 0;   // ID_PSRESTARTWINDOWS or ID_PSREBOOTSYSTEM
    RECT display{};        // where pages go, in the sheet's client coordinates
};

Sheet* Of(HWND hwnd) {
    return static_cast<Sheet*>(GetPropW(hwnd, kSheetProp));
}

// Sends a notification to one page and returns its answer. A page with no window answers 0, which
// the callers read as no objection, so pages never shown cannot block anything.
LRESULT Tell(Sheet& s, HWND page, UINT code, LPARAM lp = 0) {
    if (!page || !IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lp;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Null for an index out of range, including -1, and for a page whose window has not been made yet.
HWND PageWindow(const Sheet& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return nullptr;
    return s.pages[index]->hwnd;
}

int IndexOfWindow(const Sheet& s, HWND page) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i]->hwnd == page && page) return static_cast<int>(i);
    return -1;
}

// Finds a page by the numeric resource id of its template. Pages with a named or in-memory
// template report id 0 and are passed over, so 0 never matches.
int IndexOfTemplateId(const Sheet& s, LPARAM id) {
    for (size_t i = 0; i < s.pages.size(); ++i) {
        WORD pageId = 0;
        if (PageTemplate(s.pages[i], nullptr, nullptr, &pageId) && pageId && pageId == id)
            return static_cast<int>(i);
    }
    return -1;
}

// A dialog procedure returns TRUE for "handled"; the real answer to the sender travels in
// DWLP_MSGRESULT. SheetProc therefore pairs this call with return TRUE.
void SetResult(HWND dlg, LRESULT value) {
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, value);
}

void UpdateApply(Sheet& s) {
    bool any = std::any_of(s.pages.begin(), s.pages.end(), [](auto p) { return p->changed; });
    // A sheet made with PSH_NOAPPLYNOW has no such button, hence the test.
    if (HWND apply = GetDlgItem(s.hwnd, kApplyId)) EnableWindow(apply, any);
}

// Hides the page left for `shown`. Where the shown page lies exactly over it, above it, nothing
// of the sheet comes to light: the hide repaints nothing, so the shown page, already painted
// whole, is not erased and painted a second time.
void HidePage(HWND old, HWND shown) {
    RECT a, b;
    // If either rectangle cannot be read or the two differ, part of the sheet may be uncovered, so
    // the ordinary hide with its repaint is used.
    if (!GetWindowRect(old, &a) || !GetWindowRect(shown, &b) || !EqualRect(&a, &b)) {
        ShowWindow(old, SW_HIDE);
        return;
    }
    // ShowWindow would send this message itself; with SetWindowPos doing the hiding, the page is
    // told by hand.
    SendMessageW(old, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(old, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                     SWP_NOACTIVATE);
}

// Shows the page at `index`, making its window on first use. The page may refuse with -1 or
// redirect to another page by its template id. False when nothing changed.
bool Activate(Sheet& s, int index, int direction = 1) {
    int n = static_cast<int>(s.pages.size());
    // Refusals and redirects go round this loop. The limit on tries stops pages that redirect to
    // each other from looping for ever, and stepping past either end of the list gives up instead
    // of wrapping.
    for (int tries = 0; tries < n && index >= 0 && index < n; ++tries) {
        HPROPSHEETPAGE page = s.pages[index];
        if (!CreatePageWindow(page, s.hwnd)) {
            // A page that cannot be made leaves the sheet.
            DestroyPropertySheetPage(page);
            s.pages.erase(s.pages.begin() + index);
            SendMessageW(s.tab, TCM_DELETEITEM, index, 0);
            // Pages behind the removed one move down by one: with page 3 current, removing page 1
            // makes the current index 2.
            if (s.current > index) --s.current;
            n = static_cast<int>(s.pages.size());
            continue;
        }
        // Right after the tab control in the tab order.
        SetWindowPos(page->hwnd, s.tab, s.display.left, s.display.top,
                     s.display.right - s.display.left, s.display.bottom - s.display.top,
                     SWP_NOACTIVATE);
        // The page is asked while still hidden, so one that refuses or redirects never flashes up.
        // Its window must exist by now to receive the question.
        LRESULT answer = Tell(s, page->hwnd, PSN_SETACTIVE);
        if (answer == -1) {
            // A refusal tries the neighbour in the direction of travel, so moving backwards skips
            // backwards.
            index += direction;
            continue;
        }
        if (answer != 0) {
            // Another answer is taken as a template id. An id that no page has, or the page's own,
            // is ignored and this page is shown; a real redirect asks the target page in its turn.
            int other = IndexOfTemplateId(s, answer);
            if (other >= 0 && other != index) {
                index = other;
                continue;
            }
        }
        // The old window is looked up before the index changes. The new page is shown before the
        // old one is hidden, which is what lets HidePage leave out the repaint.
        HWND old = PageWindow(s, s.current);
        s.current = index;
        SendMessageW(s.tab, TCM_SETCURSEL, index, 0);
        ShowWindow(page->hwnd, SW_SHOW);
        // When the search ends at the page already shown, hiding the old window would hide the new
        // one.
        if (old && old != page->hwnd) HidePage(old, page->hwnd);
        return true;
    }
    return false;
}

// Asks the shown page whether it may be left: false when it vetoes.
bool Leave(Sheet& s) {
    HWND page = PageWindow(s, s.current);
    // With no page shown there is nobody to object, so leaving is allowed.
    return !page || Tell(s, page, PSN_KILLACTIVE) == 0;
}

// Switches pages as the user does: the shown page may keep itself.
bool ChangePage(Sheet& s, int index, int direction = 1) {
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
    // Choosing the shown page counts as success and sends it no notifications.
    if (index == s.current) return true;
    if (!Leave(s)) return false;
    return Activate(s, index, direction);
}

// Applies every page that exists; false when one is invalid (then it is shown, unless it
// asked to keep the current page).
bool Apply(Sheet& s, bool closing) {
    // The shown page checks its input in PSN_KILLACTIVE before any page is asked to apply.
    if (!Leave(s)) return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        HWND page = s.pages[i]->hwnd;
        // A page that was never opened has no window and so no input to apply.
        if (!page || !IsWindow(page)) continue;
        // The notification's lParam is TRUE for OK and FALSE for Apply, so a page can tell whether
        // the sheet is about to close.
        LRESULT answer = Tell(s, page, PSN_APPLY, closing);
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            // The shown page has already agreed to be left, so Activate is called without asking
            // it again. Pages earlier in the list have been told to apply by then, but the changed
            // marks and the applied flag stay as they were.
            if (answer == PSNRET_INVALID && static_cast<int>(i) != s.current)
                Activate(s, static_cast<int>(i));
            return false;
        }
    }
    s.applied = true;
    // The marks are cleared once every page has accepted, and Apply goes grey with them.
    for (auto p : s.pages) p->changed = false;
    UpdateApply(s);
    return true;
}

// Sets the flag that Run's modal loop watches and destroys nothing itself. A modeless owner learns
// of the end when PSM_GETCURRENTPAGEHWND answers null.
void Close(Sheet& s) {
    s.ended = true;
    // A modeless sheet stays until its owner destroys it; it then has no current page.
    if (!s.modal) {
        if (HWND page = PageWindow(s, s.current)) ShowWindow(page, SW_HIDE);
        s.current = -1;
    }
}

void Cancel(Sheet& s) {
    // The shown page alone can stop a cancel, with a nonzero answer; the pages that have windows
    // are then told to drop their edits.
    if (Tell(s, PageWindow(s, s.current), PSN_QUERYCANCEL)) return;
    for (auto p : s.pages)
        if (p->hwnd && IsWindow(p->hwnd)) Tell(s, p->hwnd, PSN_RESET);
    Close(s);
}

// Serves both real button clicks and PSM_PRESSBUTTON, so a program pressing a button gets the same
// checks as the user. Values without a case are ignored.
void Press(Sheet& s, int button) {
    switch (button) {
        case PSBTN_OK:
        case PSBTN_FINISH:
            // A page that refuses keeps the sheet open.
            if (Apply(s, true)) Close(s);
            break;
        case PSBTN_APPLYNOW:
            Apply(s, false);
            break;
        case PSBTN_CANCEL:
            Cancel(s);
            break;
        case PSBTN_HELP:
            Tell(s, PageWindow(s, s.current), PSN_HELP);
            break;
        default:
            break;
    }
}

// The page must already be in the list at this index, since its title is read from there. The
// string lives until the send returns.
void AddTab(Sheet& s, int index) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::u16string title = PageTitle(s.pages[index]);
    item.pszText = title.data();
    SendMessageW(s.tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

// Converts dialog units to pixels by the dialog's own font, so the layout follows the font's size.
RECT Dlu(HWND dlg, int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dlg, &r);
    return r;
}

// Places the tab control round the largest page and the buttons below it, and sizes the sheet.
void LayOut(Sheet& s) {
    SIZE largest{0, 0};
    for (auto p : s.pages) {
        SIZE size{};
        // A page whose template cannot be read takes no part in the sizing.
        if (PageTemplate(p, nullptr, &size, nullptr)) {
            largest.cx = std::max(largest.cx, size.cx);
            largest.cy = std::max(largest.cy, size.cy);
        }
    }
    RECT margin = Dlu(s.hwnd, 0, 0, kMargin, kMargin);
    RECT page = Dlu(s.hwnd, 0, 0, largest.cx, largest.cy);
    RECT button = Dlu(s.hwnd, 0, 0, kButtonCx, kButtonCy);
    int m = margin.right;
    // The tab control's width decides its rows, and its rows its height.
    RECT probe{0, 0, page.right, page.bottom};
    SetWindowPos(s.tab, nullptr, m, m, page.right + 4 * m, page.bottom + 8 * m,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&probe));
    int tabCx = probe.right - probe.left, tabCy = probe.bottom - probe.top;
    SetWindowPos(s.tab, nullptr, m, m, tabCx, tabCy, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT display{0, 0, tabCx, tabCy};
    SendMessageW(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    // The rectangle was relative to the tab control, which stands at (m, m); Activate needs it in
    // the sheet's coordinates.
    OffsetRect(&display, m, m);
    s.display = display;

    int ids[] = {IDOK, IDCANCEL, kApplyId, IDHELP};
    int x = m + tabCx;
    int y = m + tabCy + m;
    // Placed from the right edge leftwards, Help first and OK last, so they read OK, Cancel,
    // Apply, Help, and a missing one leaves no hole. With m = 6, a tab control 300 wide and
    // buttons of 75, the first starts at 231 and the next at 150.
    for (int i = 3; i >= 0; --i) {
        HWND b = GetDlgItem(s.hwnd, ids[i]);
        if (!b) continue;
        x -= button.right;
        SetWindowPos(b, nullptr, x, y, button.right, button.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        x -= m;
    }
    RECT client{0, 0, m + tabCx + m, y + button.bottom + m};
    DWORD style = StyleOf(s.hwnd);
    // Adds caption and borders to the client size. The left and top edges become negative, so the
    // size is taken as a difference.
    AdjustWindowRectEx(&client, style, FALSE,
                       static_cast<DWORD>(GetWindowLongW(s.hwnd, GWL_EXSTYLE)));
    SetWindowPos(s.hwnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The size given here is temporary; LayOut sets the real place and size. The id goes in the menu
// argument, as for any child window.
HWND MakeButton(Sheet& s, int id, LPCWSTR text, DWORD extra) {
    HWND b = CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, 0, 0,
                             10, 10, s.hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                             nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, SendMessageW(s.hwnd, WM_GETFONT, 0, 0), FALSE);
    return b;
}

void SetCaption(Sheet& s, DWORD style, LPCWSTR text) {
    std::u16string caption;
    // A pointer whose high part is zero is a string resource number and not an address, so it must
    // not be read as text.
    if (text && IS_INTRESOURCE(text)) {
        WCHAR buf[256] = {};
        LoadStringW(s.instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buf, 256);
        caption = buf;
    } else if (text) {
        caption = text;
    }
    if (style & PSH_PROPTITLE) caption += u" Properties";
    SetWindowTextW(s.hwnd, caption.c_str());
}

void Init(HWND dlg, Sheet& s) {
    s.hwnd = dlg;
    // Set before the controls are made, because a message they cause finds the sheet through this
    // property.
    SetPropW(dlg, kSheetProp, &s);
    s.tab = CreateWindowExW(0, WC_TABCONTROLW, u"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE, 0,
                            0, 10, 10, dlg, reinterpret_cast<HMENU>(kTabId), nullptr, nullptr);
    SendMessageW(s.tab, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), FALSE);
    MakeButton(s, IDOK, u"OK", BS_DEFPUSHBUTTON);
    MakeButton(s, IDCANCEL, u"Cancel", 0);
    // No page has changed yet, so Apply starts disabled.
    if (!(s.flags & PSH_NOAPPLYNOW)) EnableWindow(MakeButton(s, kApplyId, u"&Apply", 0), FALSE);
    bool help = s.flags & PSH_HASHELP;
    if (!help) {
        // One page wanting help is enough for the button, even if the sheet did not ask for it.
        for (auto p : s.pages) help = help || (p->Page().dwFlags & PSP_HASHELP);
    }
    if (help) MakeButton(s, IDHELP, u"Help", 0);
    // The order matters from here: the titles decide the tab rows, LayOut measures those rows and
    // sets the page area, and Activate places the first page in it.
    for (size_t i = 0; i < s.pages.size(); ++i) AddTab(s, static_cast<int>(i));
    LayOut(s);
    SetCaption(s, s.flags, s.caption.c_str());
    int start = 0;
    if (s.flags & PSH_USEPSTARTPAGE) {
        // With equal titles the last page wins; with no match the first page is shown. A start
        // number beyond the list also falls back to the first.
        for (size_t i = 0; i < s.pages.size(); ++i)
            if (PageTitle(s.pages[i]) == s.startTitle) start = static_cast<int>(i);
    } else if (s.startPage < s.pages.size()) {
        start = static_cast<int>(s.startPage);
    }
    Activate(s, start);
}

bool RemovePage(Sheet& s, int index, HPROPSHEETPAGE page) {
    // A handle takes precedence over the index, and one that is not in this sheet fails.
    if (page) {
        auto it = std::find(s.pages.begin(), s.pages.end(), page);
        if (it == s.pages.end()) return false;
        index = static_cast<int>(it - s.pages.begin());
    }
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
    HPROPSHEETPAGE gone = s.pages[index];
    bool wasCurrent = index == s.current;
    // The page leaves both lists before it is destroyed, so messages sent while its window goes
    // down no longer find it here.
    s.pages.erase(s.pages.begin() + index);
    SendMessageW(s.tab, TCM_DELETEITEM, index, 0);
    if (wasCurrent) {
        // Cleared so that Activate does not try to hide the window of the destroyed page.
        s.current = -1;
    } else if (index < s.current) {
        --s.current;
    }
    DestroyPropertySheetPage(gone);
    if (wasCurrent && !s.pages.empty())
        Activate(s, std::min(index, static_cast<int>(s.pages.size()) - 1));
    UpdateApply(s);
    return true;
}

// Ctrl+Tab and Ctrl+Page Down move to the next page, with Shift or Page Up to the previous.
bool PageKey(Sheet& s, const MSG& msg) {
    // GetKeyState is negative while the key is down.
    if (msg.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return false;
    int step;
    if (msg.wParam == VK_TAB)
        step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    else if (msg.wParam == VK_NEXT)
        step = 1;
    else if (msg.wParam == VK_PRIOR)
        step = -1;
    else
        return false;
    int n = static_cast<int>(s.pages.size());
    // With fewer than two pages there is nowhere to go, but the key is still swallowed.
    if (n < 2) return true;
    // Adding n keeps the remainder from going negative: of three pages, going back from 0 gives (0
    // - 1 + 3) % 3 = 2. The step is also the direction in which refusing pages are skipped.
    ChangePage(s, (s.current + step + n) % n, step);
    return true;
}

// Receives the Sheet as the creation parameter in WM_INITDIALOG and afterwards finds it by the
// window property. Messages that arrive before the property is set, or after it is removed, are
// left to the dialog manager.
INT_PTR CALLBACK SheetProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* s = reinterpret_cast<Sheet*>(lp);
        Init(dlg, *s);
        // Called after Init, so the callback sees the controls in place and a first page chosen.
        if (s->callback) s->callback(dlg, PSCB_INITIALIZED, 0);
        SetFocus(s->tab);
        // FALSE because the focus has been set here; TRUE would let the dialog manager move it.
        return FALSE;
    }
    Sheet* s = Of(dlg);
    if (!s) return FALSE;
    switch (msg) {
        case WM_NCDESTROY:
            // The property goes first, so a message sent during the cleanup finds no sheet.
            // Emptying the list keeps Run from destroying the pages again when a modal creation
            // fails.
            RemovePropW(dlg, kSheetProp);
            for (auto p : s->pages) DestroyPropertySheetPage(p);
            s->pages.clear();
            if (!s->modal) delete s;
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    Press(*s, PSBTN_OK);
                    return TRUE;
                case IDCANCEL:
                    Press(*s, PSBTN_CANCEL);
                    return TRUE;
                case kApplyId:
                    Press(*s, PSBTN_APPLYNOW);
                    return TRUE;
                case IDHELP:
                    Press(*s, PSBTN_HELP);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lp);
            if (!h || h->hwndFrom != s->tab) return FALSE;
            if (h->code == TCN_SELCHANGING) {
                // The tab control takes TRUE as "do not change", the reverse of what Leave
                // answers.
                SetResult(dlg, Leave(*s) ? FALSE : TRUE);
                return TRUE;
            }
            if (h->code == TCN_SELCHANGE) {
                int index = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
                int from = s->current;
                // The old page agreed during TCN_SELCHANGING, so it is not asked twice. The
                // control has already moved its selection, which must be put back if no page could
                // be shown.
                if (!Activate(*s, index, index >= from ? 1 : -1)) {
                    SendMessageW(s->tab, TCM_SETCURSEL, from, 0);
                }
                return TRUE;
            }
            return FALSE;
        }
        case PSM_SETCURSEL: {
            auto page = reinterpret_cast<HPROPSHEETPAGE>(lp);
            int index = static_cast<int>(wp);
            if (page) {
                auto it = std::find(s->pages.begin(), s->pages.end(), page);
                // An unknown handle becomes -1, which ChangePage rejects.
                index = it == s->pages.end() ? -1 : static_cast<int>(it - s->pages.begin());
            }
            SetResult(dlg, ChangePage(*s, index));
            return TRUE;
        }
        case PSM_SETCURSELID:
            SetResult(dlg, ChangePage(*s, IndexOfTemplateId(*s, lp)));
            return TRUE;
        case PSM_ADDPAGE: {
            auto page = reinterpret_cast<HPROPSHEETPAGE>(lp);
            // A handle that is no longer alive, or already in this sheet, is refused: a page
            // listed twice would have its one window shared by two tabs. An accepted page belongs
            // to the sheet from then on.
            if (!IsPage(page) ||
                std::find(s->pages.begin(), s->pages.end(), page) != s->pages.end()) {
                SetResult(dlg, FALSE);
                return TRUE;
            }
            s->pages.push_back(page);
            AddTab(*s, static_cast<int>(s->pages.size()) - 1);
            // With a page already shown, the new one just gets a tab and its window waits until it
            // is chosen.
            if (s->current < 0) Activate(*s, static_cast<int>(s->pages.size()) - 1);
            SetResult(dlg, TRUE);
            return TRUE;
        }
        case PSM_REMOVEPAGE:
            SetResult(dlg,
                      RemovePage(*s, static_cast<int>(wp), reinterpret_cast<HPROPSHEETPAGE>(lp)));
            return TRUE;
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            int index = IndexOfWindow(*s, reinterpret_cast<HWND>(wp));
            // wParam is the page's window; one that belongs to no page here changes nothing.
            if (index >= 0) s->pages[index]->changed = msg == PSM_CHANGED;
            UpdateApply(*s);
            return TRUE;
        }
        case PSM_RESTARTWINDOWS:
            // The larger value is kept, so a later request to restart Windows does not weaken an
            // earlier one for a reboot.
            s->restart = std::max<INT_PTR>(s->restart, ID_PSRESTARTWINDOWS);
            return TRUE;
        case PSM_REBOOTSYSTEM:
            s->restart = ID_PSREBOOTSYSTEM;
            return TRUE;
        case PSM_CANCELTOCLOSE:
            // What was applied cannot be taken back: Cancel goes, OK becomes Close.
            EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
            SetDlgItemTextW(dlg, IDOK, u"Close");
            return TRUE;
        case PSM_QUERYSIBLINGS: {
            LRESULT answer = 0;
            // Pages are asked in order until one gives a nonzero answer; unopened pages are
            // skipped.
            for (size_t i = 0; i < s->pages.size() && !answer; ++i) {
                HWND page = s->pages[i]->hwnd;
                if (page && IsWindow(page)) answer = SendMessageW(page, PSM_QUERYSIBLINGS, wp, lp);
                // A page may destroy the sheet while answering, so the pointer is fetched again
                // before the list is touched.
                if (!(s = Of(dlg))) break;
            }
            SetResult(dlg, answer);
            return TRUE;
        }
        case PSM_APPLY:
            SetResult(dlg, Apply(*s, false));
            return TRUE;
        case PSM_PRESSBUTTON:
            Press(*s, static_cast<int>(wp));
            return TRUE;
        case PSM_SETTITLEA: {
            std::u16string wide;
            auto* text = reinterpret_cast<const char*>(lp);
            // Only a real address is converted; a null or a resource number has no character set
            // and goes on unchanged.
            if (text && !IS_INTRESOURCE(text)) {
                int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
                wide.resize(static_cast<size_t>(std::max(n, 1)));
                MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
                SetCaption(*s, static_cast<DWORD>(wp), wide.c_str());
            } else {
                SetCaption(*s, static_cast<DWORD>(wp), reinterpret_cast<LPCWSTR>(lp));
            }
            return TRUE;
        }
        case PSM_SETTITLEW:
            SetCaption(*s, static_cast<DWORD>(wp), reinterpret_cast<LPCWSTR>(lp));
            return TRUE;
        case PSM_GETTABCONTROL:
            SetResult(dlg, reinterpret_cast<LRESULT>(s->tab));
            return TRUE;
        case PSM_GETCURRENTPAGEHWND:
            SetResult(dlg, reinterpret_cast<LRESULT>(PageWindow(*s, s->current)));
            return TRUE;
        case PSM_ISDIALOGMESSAGE: {
            auto* m = reinterpret_cast<MSG*>(lp);
            BOOL handled = FALSE;
            if (m && (m->hwnd == dlg || IsChild(dlg, m->hwnd)))
                handled = PageKey(*s, *m) || IsDialogMessageW(dlg, m);
            SetResult(dlg, handled);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// The sheet's own template: a captioned dialog in the system's dialog font, its controls
// added when it is made. Built in memory so that the callback may restyle it.
std::vector<uint8_t> SheetTemplate() {
    // The fields follow DLGTEMPLATE's order without padding. The style must stay in the first four
    // bytes, where Run reads it back.
    std::vector<uint8_t> t;
    auto word = [&](WORD w) {
        t.push_back(uint8_t(w & 0xFF));  // little-endian, as templates are
        t.push_back(uint8_t(w >> 8));
    };
    auto dword = [&](DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    };
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT |
          DS_CONTEXTHELP | WS_CLIPCHILDREN);
    dword(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME);
    word(0);  // no items
    // Position, then size; LayOut replaces the size once the pages are known.
    word(0), word(0), word(212), word(188);
    word(0), word(0), word(0);  // no menu, the dialog class, no title
    // DS_SETFONT obliges the template to end with a point size and a face name.
    word(8);
    for (char16_t c : std::u16string(u"MS Sans Serif")) word(c);
    word(0);
    return t;
}

template <class Header>
INT_PTR Run(const Header* h, bool ansi) {
    if (!h || h->dwSize < sizeof(Header) || (h->nPages && !h->phpage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto sheet = std::make_unique<Sheet>();
    Sheet& s = *sheet;
    s.flags = h->dwFlags;
    s.instance = h->hInstance;
    s.ansi = ansi;
    s.modal = !(h->dwFlags & PSH_MODELESS);
    s.callback = (h->dwFlags & PSH_USECALLBACK) ? h->pfnCallback : nullptr;
    auto widen = [&](const void* text) -> std::u16string {
        if (!text) return {};
        if (!ansi) return reinterpret_cast<LPCWSTR>(text);
        auto* a = static_cast<const char*>(text);
        int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
        std::u16string w(static_cast<size_t>(std::max(n, 1)), u'\0');
        MultiByteToWideChar(CP_ACP, 0, a, -1, w.data(), n);
        // The count includes the closing zero, which is cut off: "abc" converts to 4 units and
        // keeps 3. A failed conversion counts 0 and leaves an empty string.
        w.resize(static_cast<size_t>(std::max(n - 1, 0)));
        return w;
    };
    if (h->pszCaption && IS_INTRESOURCE(h->pszCaption)) {
        WCHAR buf[256] = {};
        LoadStringW(h->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(h->pszCaption)),
                    buf, 256);
        s.caption = buf;
    } else {
        s.caption = widen(h->pszCaption);
    }
    // The two start fields share storage in the header, so the flag decides which may be read.
    if (h->dwFlags & PSH_USEPSTARTPAGE)
        s.startTitle = widen(h->pStartPage);
    else
        s.startPage = h->nStartPage;
    for (UINT i = 0; i < h->nPages; ++i) {
        HPROPSHEETPAGE page;
        if (h->dwFlags & PSH_PROPSHEETPAGE) {
            auto* base = reinterpret_cast<const uint8_t*>(h->ppsp);
            size_t offset = 0;
            // Records lie end to end and each may have its own size, so the start is the sum of
            // the sizes before it: after sizes 52 and 56 the third begins at 108.
            for (UINT k = 0; k < i; ++k)
                offset += reinterpret_cast<const PROPSHEETPAGEW*>(base + offset)->dwSize;
            auto* rec = base + offset;
            page = ansi ? CreatePropertySheetPageA(reinterpret_cast<LPCPROPSHEETPAGEA>(rec))
                        : CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(rec));
        } else {
            page = h->phpage[i];
            // Handles that are not live pages are dropped, and the sheet opens with the rest.
            if (!IsPage(page)) page = nullptr;
        }
        if (page) s.pages.push_back(page);
    }
    std::vector<uint8_t> tmpl = SheetTemplate();
    // The callback edits the buffer in place, which is why the style is read back only afterwards.
    if (s.callback) s.callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(tmpl.data()));
    HWND parent = h->hwndParent;
    DWORD style;
    memcpy(&style, tmpl.data(), 4);
    if (!s.modal) {
        HWND dlg =
            CreateDialogIndirectParamW(h->hInstance, reinterpret_cast<LPCDLGTEMPLATE>(tmpl.data()),
                                       parent, SheetProc, reinterpret_cast<LPARAM>(&s));
        if (!dlg) {
            // Once its window existed, the sheet went with it.
            if (s.hwnd)
                sheet.release();
            else
                for (auto p : s.pages) DestroyPropertySheetPage(p);
            return -1;
        }
        // A sheet turned into a child window is left for its host to show.
        if (!(style & WS_CHILD)) ShowWindow(dlg, SW_SHOW);
        sheet.release();  // the window owns it now
        return reinterpret_cast<INT_PTR>(dlg);
    }
    // A modal sheet disables its owner and runs its own loop, so that page keys reach it.
    HWND owner = parent;
    while (owner && (StyleOf(owner) & WS_CHILD)) owner = GetParent(owner);
    HWND dlg =
        CreateDialogIndirectParamW(h->hInstance, reinterpret_cast<LPCDLGTEMPLATE>(tmpl.data()),
                                   owner, SheetProc, reinterpret_cast<LPARAM>(&s));
    if (!dlg) {
        // If the window got far enough to be destroyed, WM_NCDESTROY has emptied the list and this
        // loop does nothing.
        for (auto p : s.pages) DestroyPropertySheetPage(p);
        return -1;
    }
    // An owner that was already disabled is not touched, so it does not come back enabled.
    bool reenable = owner && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    // Under a test harness with no one to answer it, the sheet ends as if cancelled.
    if (!zel::user::testing::ModalWindowAppeared(dlg)) s.ended = true;
    while (!s.ended && IsWindow(dlg)) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit message belongs to the program's outer loop, so it is posted again before
            // this one ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!SendMessageW(dlg, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Enabled again before the sheet is destroyed; otherwise Windows would find the owner disabled
    // and activate some other window.
    if (reenable) EnableWindow(owner, TRUE);
    // A restart request outranks the plain result. Cancel after an earlier Apply still answers 1,
    // since those changes stand.
    INT_PTR result = s.restart ? s.restart : (s.applied ? 1 : 0);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
}

}  // namespace

}  // namespace zel::comctl

extern "C" {

// The flag passed on decides how the header's strings are read and which page creation function is
// used.
INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA header) {
    return zel::comctl::Run(header, true);
}

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
    return zel::comctl::Run(header, false);
}
}
