// Dialog item helpers: controls found by id among a dialog's children, their text, integers and
// check states.
#include <climits>

#include "dialog.h"

using namespace zel::user;

namespace {

// Parses a dialog item's integer: optional blanks, a '-' when signed, digits, optional blanks.
// Empty text, other characters and values out of range fail.
bool ParseInt(const std::u16string& text, bool isSigned, UINT* value) {
    // The text must be used up completely: after the closing blanks, i has to equal n, so "12x"
    // and "1 2" fail.
    size_t i = 0, n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && text[i] == u'-' && isSigned) {
        negative = true;
        ++i;
    }
    // Remembers where the digits should start. If i has not moved past this point, the text was
    // empty, blank, a lone '-' or an unsigned "-5", and parsing fails.
    size_t digits = i;
    // 64 bits leave room for each step: v is at most 2^32 before it, so v * 10 + 9 cannot overflow
    // however many digits follow.
    uint64_t v = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        v = v * 10 + (text[i] - u'0');
        if (v > 0x100000000ull) v = 0x100000000ull;  // saturate: out of every range
        ++i;
    }
    if (i == digits) return false;
    while (i < n && text[i] == u' ') ++i;
    if (i != n) return false;
    if (isSigned) {
        // The negative side reaches one further: signed "-2147483648" passes, signed "2147483648"
        // fails.
        if (negative ? v > 0x80000000ull : v > static_cast<uint64_t>(INT_MAX)) return false;
        // Negated in 64 bits because 2147483648 does not fit a positive int32_t. A result of -1
        // reaches the caller as 0xFFFFFFFF.
        int64_t s = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
        *value = static_cast<UINT>(static_cast<int32_t>(s));
        return true;
    }
    if (v > UINT_MAX) return false;
    *value = static_cast<UINT>(v);
    return true;
}

}  // namespace

extern "C" {

UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int max) {
    // Cleared before the lookup, so a missing item leaves an empty string and not the buffer's old
    // contents.
    if (buffer && max > 0) buffer[0] = 0;
    HWND item = GetDlgItem(dlg, id);
    return item ? static_cast<UINT>(GetWindowTextA(item, buffer, max)) : 0;
}

UINT WINAPI GetDlgItemTextW(HWND dlg, int id, LPWSTR buffer, int max) {
    if (buffer && max > 0) buffer[0] = 0;
    HWND item = GetDlgItem(dlg, id);
    return item ? static_cast<UINT>(GetWindowTextW(item, buffer, max)) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND item = GetDlgItem(dlg, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

BOOL WINAPI SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dlg, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    // Set first so that each early return reports failure. The returned 0 alone cannot tell a
    // failure from an item that holds "0".
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dlg, id);
    if (!item) return 0;
    WCHAR buf[64] = {};
    int n = GetWindowTextW(item, buf, 64);
    UINT value = 0;
    if (!ParseInt(std::u16string(buf, n), isSigned, &value)) return 0;
    if (translated) *translated = TRUE;
    return value;
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when
    // not.
    std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dlg, id, s.c_str());
}

LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND item = GetDlgItem(dlg, id);
    return item ? SendMessageA(item, msg, wp, lp) : 0;
}

LRESULT WINAPI SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND item = GetDlgItem(dlg, id);
    return item ? SendMessageW(item, msg, wp, lp) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) return FALSE;
    // TRUE from here on means only that the item exists; the control's reply is ignored.
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing item also gives 0, the same value as BST_UNCHECKED.
UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dlg, id, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
    if (!IsWindow(dlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = static_cast<int>(GetWindowLongPtrW(c, GWLP_ID));
        // The comparison yields 1 or 0, which are BST_CHECKED and BST_UNCHECKED. With first 10,
        // last 12 and check 11, button 11 is set while 10 and 12 are cleared; a check outside the
        // range clears the whole group.
        if (id >= first && id <= last) SendMessageW(c, BM_SETCHECK, id == check, 0);
    }
    return TRUE;
}

}  // extern "C"
