// The spin control's value, range and text, and its buddy edit's filter and Return handling.
#include "spinctrl.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// The one keyboard hook, installed by the numeric edit that has the focus, so that it sees
// Return before the dialog's default button does.
HHOOK g_hook = nullptr;
VNumEdit* g_focused = nullptr;

LRESULT CALLBACK ReturnHook(int code, WPARAM key, LPARAM info) {
    if (code >= 0 && key == VK_RETURN && g_focused) {
        if (g_focused->OnReturn()) return 1;
        return 0;
    }
    return CallNextHookEx(g_hook, code, key, info);
}

void RemoveHook() {
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_focused = nullptr;
}

// An optional sign, digits, an optional point and digits; every part may be empty.
bool IsNumberText(const CString& text) {
    int i = 0, n = text.GetLength();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < n && isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i < n && text[i] == '.') ++i;
    while (i < n && isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i == n;
}

}  // namespace

BEGIN_MESSAGE_MAP(VSpinCtrl, CSpinButtonCtrl)
ON_NOTIFY_REFLECT(UDN_DELTAPOS, OnDeltaPos)
ON_WM_DESTROY()
END_MESSAGE_MAP()

VSpinCtrl::VSpinCtrl()
    : m_min(INT_MIN),
      m_max(INT_MAX),
      m_value(0),
      m_accepted(SPIN_ACCEPT_ALL),
      m_textMode(0),
      m_buddy(nullptr) {}

VSpinCtrl::~VSpinCtrl() {
    delete m_buddy;
}

void VSpinCtrl::Notify() {
    if (m_buddy && m_hWnd)
        ::SendMessage(::GetParent(m_hWnd), WM_SPIN_CHANGED, GetDlgCtrlID(), m_value);
}

void VSpinCtrl::SetRange(int minimum, int maximum, bool notify) {
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    int clamped = std::clamp(m_value, m_min, m_max);
    if (clamped != m_value) {
        m_value = clamped;
        Show(notify);
    }
}

void VSpinCtrl::SetPos(int value, bool force) {
    value = std::clamp(value, m_min, m_max);
    bool changed = value != m_value;
    m_value = value;
    if (changed || force || (m_buddy && m_buddy->GetWindowTextLength() == 0)) Show(true);
}

void VSpinCtrl::SetStyle(bool sign, bool point, bool plain) {
    m_accepted = SPIN_ACCEPT_DIGITS;
    if (sign) m_accepted |= SPIN_ACCEPT_SIGN;
    if (point) m_accepted |= SPIN_ACCEPT_POINT;
    if (plain) m_textMode |= 1;
}

void VSpinCtrl::Show(bool notify) {
    if (!m_buddy) return;
    CString text;
    if (m_textMode & 1) {
        text.Format("%d", m_value);
    } else {
        SpinText format{CString(), m_value, SPIN_FORMAT};
        ::SendMessage(::GetParent(m_hWnd), WM_SPIN_FORMAT, GetDlgCtrlID(),
                      reinterpret_cast<LPARAM>(&format));
        text = format.text;
    }
    // A field that reads so already is left alone: setting the same text again would only
    // repaint it (every refresh of a page shows all its fields). The field's text is read
    // with one message into a buffer longer than any text a spin shows.
    char shown[64];
    int length = ::GetWindowTextA(m_buddy->m_hWnd, shown, sizeof shown);
    bool same = length < static_cast<int>(sizeof shown) - 1 && text.GetLength() == length &&
                memcmp(shown, text.GetString(), static_cast<size_t>(length)) == 0;
    if (!same) m_buddy->SetWindowText(text);
    if (notify) Notify();
}

void VSpinCtrl::Commit() {
    if (!m_buddy) return;
    CString text;
    m_buddy->GetWindowText(text);
    int value = m_value;
    bool rewritten = false;
    if (m_textMode & 1) {
        // Plain decimal; a number at or past the 32-bit limits reads as the limit and is
        // written back so.
        long long read = std::clamp<long long>(strtoll(text, nullptr, 10), INT_MIN, INT_MAX);
        value = static_cast<int>(read);
        if (value == INT_MAX || value == INT_MIN) {
            CString limit;
            limit.Format("%d", value);
            rewritten = limit != text;
            text = limit;
        }
    } else {
        SpinText parse{text, m_value, SPIN_PARSE};
        ::SendMessage(::GetParent(m_hWnd), WM_SPIN_FORMAT, GetDlgCtrlID(),
                      reinterpret_cast<LPARAM>(&parse));
        rewritten = parse.text != text;
        text = parse.text;
        value = parse.value;
    }
    int clamped = std::clamp(value, m_min, m_max);
    if (clamped == value) {
        if (rewritten) m_buddy->SetWindowText(text);
        if (value != m_value) {
            m_value = value;
            Notify();
        }
    } else {
        m_value = clamped;
        Show(true);
    }
}

void VSpinCtrl::PreSubclassWindow() {
    // The system control only needs a range in which both arrows work; the real range is
    // kept here.
    CSpinButtonCtrl::SetRange(-100, 100);
    HWND buddy = reinterpret_cast<HWND>(::SendMessage(m_hWnd, UDM_GETBUDDY, 0, 0));
    if (buddy && !m_buddy) {
        m_buddy = new VNumEdit(this);
        if (!m_buddy->SubclassDlgItem(::GetDlgCtrlID(buddy), GetParent())) {
            delete m_buddy;
            m_buddy = nullptr;
        }
    }
    CSpinButtonCtrl::PreSubclassWindow();
}

void VSpinCtrl::OnDeltaPos(NMHDR* header, LRESULT* result) {
    NMUPDOWN* updown = reinterpret_cast<NMUPDOWN*>(header);
    if (m_buddy && m_buddy->GetModify()) {
        Commit();
        m_buddy->SetModify(FALSE);
    }
    long long step = updown->iDelta;
    if (GetKeyState(VK_CONTROL) < 0) step *= 2;
    if (GetKeyState(VK_SHIFT) < 0) step *= 2;
    long long target = std::clamp<long long>(m_value + step, INT_MIN, INT_MAX);
    SetPos(static_cast<int>(target), false);
    updown->iDelta = 0;
    *result = 0;
}

void VSpinCtrl::OnDestroy() {
    // The edit belongs to the dialog; only its object goes with the spin.
    if (m_buddy) {
        if (m_buddy->m_hWnd) m_buddy->UnsubclassWindow();
        delete m_buddy;
        m_buddy = nullptr;
    }
    CSpinButtonCtrl::OnDestroy();
}

BEGIN_MESSAGE_MAP(VNumEdit, CEdit)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_CHAR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

VNumEdit::VNumEdit(VSpinCtrl* owner) : m_owner(owner) {}

BOOL VNumEdit::OnReturn() {
    BOOL changed = GetModify();
    if (changed) {
        m_owner->Commit();
        SetModify(FALSE);
    }
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
    return changed;
}

void VNumEdit::OnSetFocus(CWnd* old) {
    RemoveHook();
    SetModify(FALSE);
    g_focused = this;
    g_hook = SetWindowsHookEx(WH_KEYBOARD, ReturnHook, nullptr, GetCurrentThreadId());
    CEdit::OnSetFocus(old);
}

void VNumEdit::OnKillFocus(CWnd* next) {
    RemoveHook();
    if (GetModify()) {
        m_owner->Commit();
        SetModify(FALSE);
    }
    CEdit::OnKillFocus(next);
}

void VNumEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    WORD accepted = m_owner->m_accepted;
    if (accepted == SPIN_ACCEPT_ALL || ch == 8) {
        CEdit::OnChar(ch, repeat, flags);
        return;
    }
    bool ok = (isdigit(static_cast<int>(ch)) && (accepted & SPIN_ACCEPT_DIGITS)) ||
              ((ch == '+' || ch == '-') && (accepted & SPIN_ACCEPT_SIGN)) ||
              (ch == '.' && (accepted & SPIN_ACCEPT_POINT));
    if (!ok) return;
    // The text that the character would make is checked first, so that a refused character
    // leaves the text, its selection and the edit's undo as they were.
    int start = 0, end = 0;
    GetSel(start, end);
    CString text;
    GetWindowText(text);
    CString after = text.Left(start) + static_cast<char>(ch) + text.Mid(end);
    if (!IsNumberText(after)) return;
    char inserted[2] = {static_cast<char>(ch), 0};
    ReplaceSel(inserted, TRUE);
    SetSel(start + 1, start + 1);
}

void VNumEdit::OnDestroy() {
    if (g_focused == this) RemoveHook();
    CEdit::OnDestroy();
}
