// The About box.
#include "aboutbox.h"

#include <winver.h>

#include "resource.h"
#include "vutil.h"

// The search is case-sensitive and stops at the first match, so a caller that wants both spellings
// of a token, or a repeated one, has to call again.
void ReplaceToken(CString& text, LPCSTR token, char character) {
    int at = text.Find(token);
    if (at < 0) return;
    // With "A (c) B" the token is found at 2 and is 3 long, so the result is "A ", the character,
    // then " B".
    text = text.Left(at) + CString(character, 1) + text.Mid(at + static_cast<int>(strlen(token)));
}

void ConvertTrademarkSigns(CWnd* window, CString& text) {
    HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    // The character set belongs to the font selected in the device context, so the window's own
    // font goes in before it is read. Without a window or a set font, the context's default font
    // decides.
    HGDIOBJ font = hwnd ? reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)) : nullptr;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int charset = GetTextCharset(dc);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The three codes below are these signs in the Western Windows code page; under another
    // character set they would show as other characters, so the text keeps its plain tokens.
    if (charset != ANSI_CHARSET && charset != DEFAULT_CHARSET) return;
    ReplaceToken(text, "(tm)", '\x99');
    ReplaceToken(text, "(TM)", '\x99');
    ReplaceToken(text, "(c)", '\xA9');
    ReplaceToken(text, "(C)", '\xA9');
    ReplaceToken(text, "(r)", '\xAE');
    ReplaceToken(text, "(R)", '\xAE');
}

namespace {
// Indexed by VersionBlock::Key, so the order must match that enum: FileVersion is 2 and picks the
// third name.
const char* const kKeys[] = {"CompanyName",    "FileDescription",  "FileVersion",  "InternalName",
                             "LegalCopyright", "OriginalFilename", "PrivateBuild", "SpecialBuild",
                             "Comments",       "BuildDate",        "ProductName",  "ProductVersion",
                             "LegalTrademarks"};
}

// Any failure leaves block_ empty, which GetVersionString answers with empty strings. The whole
// block is copied here, so later queries don't touch the file.
VersionBlock::VersionBlock(HINSTANCE module) {
    char name[256] = {};
    if (!GetModuleFileNameA(module, name, 255)) return;
    DWORD handle = 0, size = GetFileVersionInfoSizeA(name, &handle);
    if (!size) return;
    block_.resize(size);
    if (!GetFileVersionInfoA(name, 0, size, block_.data())) block_.clear();
}

CString VersionBlock::GetVersionString(Key key) const {
    if (block_.empty()) return CString();
    WORD* translation = nullptr;
    UINT length = 0;
    // One entry is a language and a code page, two WORDs, hence the minimum of 4 bytes; only the
    // first entry is used.
    if (!VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 4)
        return CString();
    CString path;
    // The table name is eight hex digits, zero-padded: language 0x0409 with code page 0x04E4 gives
    // "\StringFileInfo\040904E4\FileVersion".
    path.Format("\\StringFileInfo\\%04X%04X\\%s", translation[0], translation[1], kKeys[key]);
    char* value = nullptr;
    if (!VerQueryValueA(block_.data(), path, reinterpret_cast<void**>(&value), &length) || !value)
        return CString();
    // The value points into block_; the copy lets the result outlive this object.
    return CString(value);
}

VAboutBox::VAboutBox(CWnd* parent, HINSTANCE module)
    : CDialog(IDD_ABOUTBOX, parent), m_module(module ? module : AfxGetInstanceHandle()) {}

INT_PTR VAboutBox::DoModal() {
    HINSTANCE previous = AfxGetResourceHandle();
    // The framework loads the dialog template through the current resource handle, so it is
    // switched before the modal loop and put back afterwards.
    AfxSetResourceHandle(KmFindResourceModule(MAKEINTRESOURCEA(IDD_ABOUTBOX), RT_DIALOG));
    INT_PTR result = CDialog::DoModal();
    AfxSetResourceHandle(previous);
    return result;
}

BOOL VAboutBox::OnInitDialog() {
    // Centred on the main window's client area; never closer than 10 to its corner.
    RECT box = {}, client = {};
    ::GetWindowRect(m_hWnd, &box);
    if (CWnd* main = AfxGetMainWnd()) ::GetClientRect(main->GetSafeHwnd(), &client);
    int x = (client.right - box.right) / 2, y = (client.bottom - box.bottom) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x < 0 ? 10 : x, y < 0 ? 10 : y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOREDRAW);
    VersionBlock version(m_module);
    auto set = [this](int id, CString text) { ::SetDlgItemTextA(m_hWnd, id, text); };
    auto converted = [&](VersionBlock::Key key) {
        CString text = version.GetVersionString(key);
        ConvertTrademarkSigns(this, text);
        return text;
    };
    set(IDC_ABOUT_DESCRIPTION, converted(VersionBlock::FileDescription));
    set(IDC_ABOUT_COPYRIGHT, converted(VersionBlock::LegalCopyright));
    set(IDC_ABOUT_TRADEMARKS, converted(VersionBlock::LegalTrademarks));
    set(IDC_ABOUT_DATE, version.GetVersionString(VersionBlock::BuildDate));
    set(IDC_ABOUT_COMMENTS, version.GetVersionString(VersionBlock::Comments));
    set(IDC_ABOUT_PRIVATE, version.GetVersionString(VersionBlock::PrivateBuild));
    set(IDC_ABOUT_SPECIAL, version.GetVersionString(VersionBlock::SpecialBuild));
    // The control's own text serves as the label and must be read before it is overwritten:
    // "Version" and "1.2" become "Version 1.2".
    char label[101] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_ABOUT_VERSION, label, sizeof label);
    CString line;
    line.Format("%s %s", label,
                static_cast<LPCSTR>(version.GetVersionString(VersionBlock::FileVersion)));
    set(IDC_ABOUT_VERSION, line);
    return CDialog::OnInitDialog();
}
