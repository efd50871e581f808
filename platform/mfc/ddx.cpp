// Dialog data exchange: values move between a dialog's controls and its members; a value that
// does not parse or is out of range is reported with the framework's message and the focus
// goes back to its field.
#include <afxwin.h>
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <stdlib.h>

// Moves values between dialog controls and variables in the direction given by m_bSaveAndValidate,
// where TRUE means from control to variable. UpdateData builds a CDataExchange and calls
// DoDataExchange, where DDX functions record the control they touch and DDV functions check the
// value. A DDV call must follow the DDX call for its field, because Fail puts the focus on the
// control recorded last. Fail leaves by a user exception, which UpdateData turns into FALSE;
// variables exchanged before that keep their new values.
CDataExchange::CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}

// Throws when the control is missing instead of returning null, so callers use the handle
// unchecked.
HWND CDataExchange::PrepareCtrl(int id) {
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (!h) {
        TRACE("data exchange: no control %d in the dialog\n", id);
        AfxThrowNotSupportedException();
    }
    m_hWndLastControl = h;
    // Reset for each control, so that Fail does not send an edit message to a button prepared
    // after a text field.
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND h = PrepareCtrl(id);
    // Must come after PrepareCtrl, which clears it.
    m_bEditLastControl = TRUE;
    return h;
}

// Does not return: both directions end in the throw, and only saving moves the focus and selects
// the text.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
        return TRUE;
    } catch (CUserException* e) {
        e->Delete();  // already reported to the user
    } catch (CException* e) {
        // Unlike the user exception above, this one has not been shown yet.
        e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    }
    return FALSE;
}

namespace {

CStringA Text(HWND h) {
    // The reported length can exceed the real one, so ReleaseBuffer sets it again from the
    // terminator. The n + 1 counts that terminator, for which the string buffer has room.
    int n = ::GetWindowTextLengthA(h);
    CStringA s;
    ::GetWindowTextA(h, s.GetBufferSetLength(n), n + 1);
    s.ReleaseBuffer();
    return s;
}

// Does not return, because Fail throws. The exchange functions below rely on this to leave the
// variable unchanged on bad input.
void Prompt(CDataExchange* pDX, UINT id) {
    AfxMessageBox(id, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// Whole-field integers: spaces around, an optional sign, decimal digits.
bool ParseInteger(const CStringA& text, long long& value, bool allowSign) {
    CStringA t(text);
    t.TrimLeft();
    t.TrimRight();
    if (t.IsEmpty()) return false;
    const char* p = t;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        // A plus sign passes even for unsigned fields but a minus does not, so "-0" is refused
        // there.
        if (!allowSign && *p == '-') return false;
        negative = *p == '-';
        ++p;
    }
    // A sign with no digits after it is not a number.
    if (!*p) return false;
    long long v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v stays small enough that the next multiplication cannot
        // overflow 64 bits. The sign is applied later and the caller's limits do the rest:
        // "-3000000000" parses here but is then refused as below INT_MIN.
        if (v > 0xFFFFFFFFLL) return false;
    }
    value = negative ? -v : v;
    return true;
}

template <typename T>
void ExchangeInt(CDataExchange* pDX, int id, T& value, long long low, long long high, UINT prompt, bool allowSign) {
    HWND h = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        long long v;
        // The limits are compared only if parsing succeeded, since v is unset otherwise. For a
        // BYTE, "300" parses and then fails against 255, before the cast below could cut it to 44.
        if (!ParseInteger(Text(h), v, allowSign) || v < low || v > high) Prompt(pDX, prompt);
        value = static_cast<T>(v);
    } else {
        CStringA s;
        // A negative lower limit marks a signed type and picks the signed format.
        if (low < 0) s.Format("%lld", static_cast<long long>(value));
        else s.Format("%llu", static_cast<unsigned long long>(value));
        ::SetWindowTextA(h, s);
    }
}

template <typename T>
void ExchangeReal(CDataExchange* pDX, int id, T& value, int digits) {
    HWND h = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        CStringA t = Text(h);
        t.TrimLeft();
        t.TrimRight();
        char* end = nullptr;
        // strtod sets errno only on an error, so a value left from an earlier call would look like
        // a failure.
        errno = 0;
        double v = strtod(t, &end);
        // Text remaining at end means the field was not a number as a whole, as in "1.5x".
        if (t.IsEmpty() || *end || errno == ERANGE) Prompt(pDX, AFX_IDP_PARSE_REAL);
        value = static_cast<T>(v);
    } else {
        CStringA s;
        // The digit count follows the type's decimal precision: a float of 0.1 shows as 0.1 with 6
        // digits, where 15 would give 0.100000001490116.
        s.Format("%.*g", digits, static_cast<double>(value));
        ::SetWindowTextA(h, s);
    }
}

void RangeFailed(CDataExchange* pDX, UINT prompt, const CStringA& low, const CStringA& high) {
    // When loading there is no input to correct, so the value stays in the control and the
    // exchange goes on.
    if (!pDX->m_bSaveAndValidate) {
        TRACE("data exchange: a value out of its range was put into a control\n");
        return;
    }
    CStringA text;
    AfxFormatString2(text, prompt, low.GetString(), high.GetString());
    AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION, prompt);
    pDX->Fail();
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, int& v) { ExchangeInt(pDX, id, v, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT, true); }
void DDX_Text(CDataExchange* pDX, int id, UINT& v) { ExchangeInt(pDX, id, v, 0, UINT_MAX, AFX_IDP_PARSE_UINT, false); }
void DDX_Text(CDataExchange* pDX, int id, short& v) { ExchangeInt(pDX, id, v, SHRT_MIN, SHRT_MAX, AFX_IDP_PARSE_INT, true); }
void DDX_Text(CDataExchange* pDX, int id, BYTE& v) { ExchangeInt(pDX, id, v, 0, 255, AFX_IDP_PARSE_BYTE, false); }
void DDX_Text(CDataExchange* pDX, int id, float& v) { ExchangeReal(pDX, id, v, FLT_DIG); }
void DDX_Text(CDataExchange* pDX, int id, double& v) { ExchangeReal(pDX, id, v, DBL_DIG); }

void DDX_Text(CDataExchange* pDX, int id, CStringA& value) {
    HWND h = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = Text(h);
    else
        ::SetWindowTextA(h, value);
}

void DDX_Text(CDataExchange* pDX, int id, CStringW& value) {
    HWND h = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthW(h);
        ::GetWindowTextW(h, value.GetBufferSetLength(n), n + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowTextW(h, value);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    HWND h = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
    } else {
        // This corrects the caller's variable too, although the direction is towards the control.
        if (value < 0 || value > 2) value = 0;
        ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

// The radio buttons of a group: from the first (id) up to the next control that starts a group.
void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    HWND h = pDX->PrepareCtrl(id);
    // Stays -1 if no button is checked. When loading, -1 matches no index and so clears every
    // button in the group.
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    do {
        // Other controls in the group are passed over without counting: with radio, label, radio,
        // the second button has index 1.
        if (::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageA(h, BM_GETCHECK, 0, 0)) value = index;
            } else {
                ::SendMessageA(h, BM_SETCHECK, index == value, 0);
            }
            ++index;
        }
        // The group style is tested only after stepping on, because the first button normally
        // carries it itself and would end the loop at once.
        h = ::GetWindow(h, GW_HWNDNEXT);
    } while (h && !(::GetWindowLongA(h, GWL_STYLE) & WS_GROUP));
}

// No selection is -1 in both directions: reading returns it, and writing it clears the selection.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    HWND h = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index) {
    HWND h = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(h, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Loading selects the first item that begins with the value, ignoring case. If there is none, the
// value is written into the edit field, which a drop-down list does not have.
void DDX_CBString(CDataExchange* pDX, int id, CStringA& value) {
    HWND h = pDX->PrepareCtrl(id);
    // The combo type is a number in the two low style bits, not a set of flags: a drop-down list
    // is 3, which contains the bits of the other two types.
    bool list = (::GetWindowLongA(h, GWL_STYLE) & 3) == CBS_DROPDOWNLIST;
    if (pDX->m_bSaveAndValidate) {
        if (list) {
            // The text comes from the selected item, and stays empty if nothing is selected.
            int sel = static_cast<int>(::SendMessageA(h, CB_GETCURSEL, 0, 0));
            value.Empty();
            if (sel >= 0) {
                int n = static_cast<int>(::SendMessageA(h, CB_GETLBTEXTLEN, sel, 0));
                ::SendMessageA(h, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(value.GetBufferSetLength(n)));
                value.ReleaseBuffer();
            }
        } else {
            value = Text(h);
        }
    } else if (::SendMessageA(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
                   CB_ERR &&
               !list) {
        ::SetWindowTextA(h, value);
    }
}

// Saving without a selection gives an empty string. Loading a value that matches no item leaves
// the selection as it was.
void DDX_LBString(CDataExchange* pDX, int id, CStringA& value) {
    HWND h = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        int sel = static_cast<int>(::SendMessageA(h, LB_GETCURSEL, 0, 0));
        value.Empty();
        if (sel >= 0) {
            int n = static_cast<int>(::SendMessageA(h, LB_GETTEXTLEN, sel, 0));
            ::SendMessageA(h, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(value.GetBufferSetLength(n)));
            value.ReleaseBuffer();
        }
    } else {
        ::SendMessageA(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Already attached by an earlier exchange, so repeated UpdateData calls do not subclass it
    // twice. The early return also leaves the last recorded control unchanged.
    if (control.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(id);
    if (!control.SubclassWindow(h)) AfxThrowNotSupportedException();
}

// Both limits are inclusive. They are passed on as text, so that one RangeFailed serves integers
// and reals alike.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int low, int high) {
    if (value < low || value > high) {
        CStringA a, b;
        a.Format("%d", low);
        b.Format("%d", high);
        RangeFailed(pDX, AFX_IDP_PARSE_INT_RANGE, a, b);
    }
}

void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG low, LONG high) { DDV_MinMaxInt(pDX, value, low, high); }

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT low, UINT high) {
    if (value < low || value > high) {
        CStringA a, b;
        a.Format("%u", low);
        b.Format("%u", high);
        RangeFailed(pDX, AFX_IDP_PARSE_INT_RANGE, a, b);
    }
}

void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD low, DWORD high) { DDV_MinMaxUInt(pDX, value, low, high); }
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE low, BYTE high) { DDV_MinMaxUInt(pDX, value, low, high); }

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double low, double high) {
    if (value < low || value > high) {
        CStringA a, b;
        a.Format("%.*g", DBL_DIG, low);
        b.Format("%.*g", DBL_DIG, high);
        RangeFailed(pDX, AFX_IDP_PARSE_REAL_RANGE, a, b);
    }
}

namespace {
// Saving checks the length; loading sets the limit of the last control, and only if it was
// prepared as an edit.
void MaxChars(CDataExchange* pDX, int length, int maxChars) {
    if (!pDX->m_bSaveAndValidate) {
        // Loading: the edit itself then refuses longer input.
        if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
            ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
        return;
    }
    if (length > maxChars) {
        CStringA number, text;
        number.Format("%d", maxChars);
        AfxFormatString1(text, AFX_IDP_PARSE_STRING_SIZE, number.GetString());
        AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
        pDX->Fail();
    }
}
}  // namespace

// The length is counted in the string's own units: bytes here, wide characters in the overload
// below.
void DDV_MaxChars(CDataExchange* pDX, const CStringA& value, int maxChars) { MaxChars(pDX, value.GetLength(), maxChars); }
void DDV_MaxChars(CDataExchange* pDX, const CStringW& value, int maxChars) { MaxChars(pDX, value.GetLength(), maxChars); }
