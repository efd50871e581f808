// The Bank page's program lists: presses, drags and drops, the right-click menu.
#include "bankpage.h"

#include <algorithm>

#include "bankpagehelpers.h"
#include "bankpagerc.h"
#include "zeleditrc.h"

using namespace bankpage;

// ---- Program list ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelProgramListBox, CListBox)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CZelProgramListBox& CZelProgramListBox::Other() const {
    // The sides are 0 and 1, so 1 - m_side is the other one.
    return m_page->List(1 - m_side);
}

// The low word of the answer is the line nearest the point, even if the point lies outside the
// list. Callers must therefore check `outside` before trusting the line. The rectangle test uses
// the full coordinates, since the message carries 16 bits of each and a negative x arrives there
// as a large number.
int CZelProgramListBox::LineAt(CPoint point, BOOL* outside) const {
    DWORD answer = static_cast<DWORD>(
        SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(LOWORD(point.x), LOWORD(point.y))));
    CRect client;
    GetClientRect(&client);
    *outside = HIWORD(answer) != 0 || !client.PtInRect(point);
    return LOWORD(answer);
}

void CZelProgramListBox::SetCursorState(int state) {
    // Mouse moves come in quick succession; the cursor is loaded only when the state changes.
    if (state == m_cursorState) return;
    m_cursorState = state;
    // The drop cursors are the editor's own; the arrow is the system's.
    HCURSOR cursor = nullptr;
    if (state == 1)
        cursor = LoadCursorA(EditorResources(), MAKEINTRESOURCEA(IDC_DROP_COPY));
    else if (state == 2)
        cursor = LoadCursorA(EditorResources(), MAKEINTRESOURCEA(IDC_DROP_NOT_ALLOWED));
    else if (state == 3)
        cursor = LoadCursorA(nullptr, IDC_WAIT);
    // Serves state 0 and also any cursor that could not be loaded.
    if (!cursor) cursor = LoadCursorA(nullptr, IDC_ARROW);
    ::SetCursor(cursor);
}

// Changing a selection by SetSel sends no notification, so the list's LBN_SELCHANGE is sent by
// hand. SendMessage returns only when the page has handled it, which lets Release select a target
// line, tell the page and then send Paste.
void CZelProgramListBox::TellPage(CZelProgramListBox& list) {
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(list.m_hWnd));
}

// Sets up the state that OnMouseMove and Release work from. A line that is already selected keeps
// the whole selection, so several lines can be dragged; with Ctrl or Shift the list box selects in
// its own way; otherwise the pressed line becomes the only selected one.
void CZelProgramListBox::Press(UINT flags, CPoint point) {
    BOOL outside = FALSE;
    m_anchor = LineAt(point, &outside);
    if (m_anchor >= 0 && m_anchor < GetCount() && GetSel(m_anchor) > 0) {
        // The base class also gets the later moves and the release while this is set.
        m_passOn = TRUE;
        // If the button comes up without a move, it was a plain click, and Release reduces the
        // selection to this line.
        m_reduce = TRUE;
        m_cursorState = 0;
        SetFocus();
        m_focus = TRUE;
        SetCapture();
        m_dragging = TRUE;
    } else if (flags & (MK_CONTROL | MK_SHIFT)) {
        CListBox::OnLButtonDown(flags, point);
        m_passOn = TRUE;
        m_dragging = TRUE;
    } else {
        SetSel(-1, FALSE);
        SetSel(m_anchor, TRUE);
        TellPage(*this);
        // The selection is already settled here, so Release must not treat this press as a click
        // to be handled: released on the same line it only sets the caret.
        m_moved = TRUE;
        m_cursorState = 0;
        SetFocus();
        m_focus = TRUE;
        SetCapture();
        m_dragging = TRUE;
    }
}

void CZelProgramListBox::OnLButtonDown(UINT flags, CPoint point) {
    Press(flags, point);
}

void CZelProgramListBox::OnLButtonDblClk(UINT, CPoint) {
    if (CZelEditDlg* hub = ZelEditApp()->m_mainDialog)
        hub->SendMessage(WM_COMMAND, ID_RENAME_PATCH);
}

void CZelProgramListBox::OnMouseMove(UINT flags, CPoint point) {
    if (m_dragging) {
        m_moved = TRUE;
        BOOL outside = FALSE;
        int line = LineAt(point, &outside);
        // Starts as "not allowed" and stays so unless the point lies over one of the two lists.
        int cursor = 2;
        if (!outside) {
            // m_caret remembers the last line marked, so the caret message is sent only when the
            // line changes.
            if (line != m_caret) {
                if (!m_focus) {
                    SetFocus();
                    m_focus = TRUE;
                }
                SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(line), FALSE);
                m_caret = line;
            }
            // Over the line where the drag began a drop copies nothing, hence the plain arrow.
            cursor = line == m_anchor ? 0 : 1;
        } else {
            if (m_caret != m_anchor && m_anchor >= 0)
                SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(m_anchor), FALSE);
            // With the mouse captured, points keep arriving in this list's coordinates. Shifting x
            // by the lists' distance turns them into the other list's: with an offset of 200, x =
            // 230 in list 0 is x = 30 in list 1, and x = -170 in list 1 is x = 30 in list 0. y is
            // kept, so both lists must begin at the same height.
            CPoint carried(
                m_side == 0 ? point.x - m_page->m_listOffset : point.x + m_page->m_listOffset,
                point.y);
            CZelProgramListBox& other = Other();
            BOOL otherOutside = FALSE;
            int otherLine = other.LineAt(carried, &otherOutside);
            if (!otherOutside) {
                // m_focus tells whether this list holds the focus; it goes to the other list once,
                // and comes back when the pointer returns.
                if (m_focus) {
                    other.SetFocus();
                    m_focus = FALSE;
                }
                other.SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(otherLine), FALSE);
                cursor = 1;
            }
        }
        SetCursorState(cursor);
    }
    if (m_passOn) CListBox::OnMouseMove(flags, point);
}

void CZelProgramListBox::Release(UINT flags, CPoint point) {
    CZelBankPage& page = *m_page;
    BOOL outside = FALSE;
    int line = LineAt(point, &outside);
    // The selection is read before anything below changes it, as every branch that copies or cuts
    // reselects lines. GetSelCount may return a negative error value, which becomes an empty list.
    std::vector<int> selected(static_cast<size_t>(std::max(GetSelCount(), 0)));
    if (!selected.empty()) GetSelItems(static_cast<int>(selected.size()), selected.data());
    const int n = static_cast<int>(selected.size());
    const int otherSide = 1 - m_side;
    CZelProgramListBox& other = Other();
    CPoint carried(m_side == 0 ? point.x - page.m_listOffset : point.x + page.m_listOffset,
                   point.y);
    BOOL otherOutside = TRUE;
    int otherLine = other.LineAt(carried, &otherOutside);
    // A drop of several lines fills the clipboard's first n slots, as Copy and Cut do.
    bool filled = false;

    if (!m_moved) {
        if (m_reduce) {
            SetSel(-1, FALSE);
            SetSel(line, TRUE);
            TellPage(*this);
        }
    } else if (!outside && line == m_anchor) {
        SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(line), FALSE);
    } else if (!outside) {
        // Copies within the bank; the sources stay.
        SetCursorState(3);
        // A single line goes through the page's own Copy and Paste commands. Copy must be sent
        // while the source is still selected; then the target is selected and reported to the
        // page, and Paste follows.
        if (n <= 1) {
            page.SendMessage(WM_COMMAND, ID_BANK_COPY);
            SetSel(-1, FALSE);
            SetSel(line, TRUE);
            TellPage(*this);
            page.SendMessage(WM_COMMAND, ID_BANK_PASTE);
            TellPage(*this);
        } else {
            filled = true;
            int t = line, i = 0;
            for (int s : selected) {
                if (t < BANK_SLOTS) {
                    page.CopyOne(m_side, static_cast<WORD>(s), i);
                    page.PasteOne(m_side, static_cast<WORD>(t), i);
                    ++t;
                }
                ++i;
            }
            SetSel(-1, FALSE);
            // The range message takes its last line inclusively, hence the -1: three lines dropped
            // on 10 select 10 to 12. The end is held to the last slot.
            if (line < BANK_SLOTS)
                SendMessage(LB_SELITEMRANGE, TRUE,
                            MAKELPARAM(line, std::min(line + n, BANK_SLOTS) - 1));
            TellPage(*this);
        }
        SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(line), FALSE);
    } else if (!otherOutside) {
        // Copies into the other bank.
        SetCursorState(3);
        m_moved = FALSE;
        if (n <= 1) {
            page.SendMessage(WM_COMMAND, ID_BANK_COPY);
            SetSel(-1, FALSE);
            other.SetSel(-1, FALSE);
            other.SetSel(otherLine, TRUE);
            TellPage(other);
            page.SendMessage(WM_COMMAND, ID_BANK_PASTE);
            TellPage(other);
        } else {
            filled = true;
            int t = otherLine, i = 0;
            bool failed = false;
            for (int s : selected) {
                if (t < BANK_SLOTS) {
                    page.CopyOne(m_side, static_cast<WORD>(s), i);
                    // The first failure ends the drop. Copies already made stay, and no line is
                    // left selected in either list.
                    if (page.PasteOne(otherSide, static_cast<WORD>(t), i) != 0) {
                        SetSel(-1, FALSE);
                        other.SetSel(-1, FALSE);
                        failed = true;
                        break;
                    }
                    ++t;
                }
                ++i;
            }
            if (!failed) {
                SetSel(-1, FALSE);
                other.SetSel(-1, FALSE);
                if (otherLine < BANK_SLOTS)
                    other.SendMessage(
                        LB_SELITEMRANGE, TRUE,
                        MAKELPARAM(otherLine, std::min(otherLine + n, BANK_SLOTS) - 1));
                TellPage(other);
            }
        }
    } else {
        // Dropped off both lists: the programs are cut away.
        if (n <= 1) {
            page.SendMessage(WM_COMMAND, ID_BANK_CUT);
            SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(m_anchor), FALSE);
        } else {
            filled = true;
            int i = 0;
            // All lines are cut before any is reselected; the ids in `selected` stay right because
            // a cut frees an id without moving the others.
            for (int s : selected) page.CutOne(m_side, static_cast<WORD>(s), i++);
            SetSel(-1, FALSE);
            for (int s : selected)
                if (s < BANK_SLOTS) SetSel(s, TRUE);
            SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(m_anchor), FALSE);
            TellPage(*this);
        }
    }
    // Single lines leave the count to the page's commands. The multi-line branches call CopyOne or
    // CutOne directly, so the count is set here.
    if (filled) page.SetClipCount(n);

    m_moved = FALSE;
    SetCursorState(0);
    // -2 matches neither a line nor the -1 of "no anchor", so the next drag's first move sets the
    // caret afresh.
    m_caret = -2;
    m_anchor = -1;
    // After a Ctrl or Shift press this class has not taken the capture itself.
    if (GetCapture() == this) ReleaseCapture();
    m_focus = FALSE;
    // m_passOn must be read before it is cleared below.
    if (m_passOn) CListBox::OnLButtonUp(flags, point);
    m_passOn = FALSE;
    m_reduce = FALSE;
    m_dragging = FALSE;
}

void CZelProgramListBox::OnLButtonUp(UINT flags, CPoint point) {
    // A release whose press did not come through Press belongs to the base class.
    if (!m_dragging) {
        CListBox::OnLButtonUp(flags, point);
        return;
    }
    Release(flags, point);
}

void CZelProgramListBox::OnRButtonUp(UINT flags, CPoint point) {
    // Press and release at the same point act as a left click, so the menu applies to the line
    // under the pointer, which ends up as the only one selected.
    Press(0, point);
    Release(0, point);
    CListBox::OnRButtonUp(flags, point);
    CMenu menu;
    if (!menu.LoadMenu(IDR_PROGRAM_MENU)) return;
    // The submenu belongs to `menu`, which must stay in scope until TrackPopupMenu returns.
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    DWORD freePatch = 0, freeSample = 0;
    bool quickLoad = false;
    if (m_side == 0) {
        ZelcomReportFreeMemory(m_page->Hub()->m_synthId, &freePatch, &freeSample);
        // Quick sample loading is offered for the synth bank alone, and only while sample memory
        // is free; the scratch list keeps it greyed.
        quickLoad = freeSample != 0;
    }
    popup->EnableMenuItem(ID_QUICK_SAMPLE, MF_BYCOMMAND | (quickLoad ? MF_ENABLED : MF_GRAYED));
    CRect window;
    GetWindowRect(&window);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, window.left + point.x,
                          window.top + point.y, AfxGetMainWnd());
}
