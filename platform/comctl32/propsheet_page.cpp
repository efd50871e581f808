// Property sheet pages: creation and destruction of the handles, with the page callback's
// PSPCB_ADDREF, PSPCB_CREATE and PSPCB_RELEASE and the reference count of PSP_USEREFPARENT,
// and the page dialog made from its template (a resource of any module, or one in memory).
#include <cstring>
#include <mutex>
#include <set>

#include "common.h"
#include "dlgtemplate.h"
#include "propsheet_page.h"

namespace zel::comctl {

namespace {

// Makes page handles, keeps a register of the live ones and turns a page into a child dialog when
// a sheet needs it. Create copies the caller's record and its strings, registers the handle and
// then tells the page callback; CreatePageWindow later asks the callback again, restyles the
// template and makes the dialog. DestroyPropertySheetPage goes the other way: out of the register,
// window down, callback told, memory freed. The register is shared by all sheets and guarded by
// one lock, which is released before application code can run.
std::mutex& PagesLock() {
    static std::mutex m;
    return m;
}
// To be used with PagesLock held. Handles are compared by address and not read, so even one
// already freed can be tested.
std::set<HPROPSHEETPAGE>& Pages() {
    static std::set<HPROPSHEETPAGE> pages;
    return pages;
}

std::u16string Widen(const char* s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    // The count includes the closing zero: "abc" gives 4, and 3 are kept.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Answers 1 when the page has no callback, so that PSPCB_CREATE then counts as consent. The
// callback gets the page's own copy of the record, the same memory the dialog receives as its
// creation parameter.
UINT Callback(HPROPSHEETPAGE page, HWND hwnd, UINT msg) {
    const PROPSHEETPAGEW& p = page->Page();
    if (!(p.dwFlags & PSP_USECALLBACK) || !p.pfnCallback) return 1;
    // The A and W callbacks differ only in the record's string types.
    return p.pfnCallback(hwnd, msg, reinterpret_cast<PROPSHEETPAGEW*>(page->record.data()));
}

// The page's template in memory and how many bytes of it may be read.
const void* TemplateBytes(HPROPSHEETPAGE page, size_t* limit) {
    const PROPSHEETPAGEW& p = page->Page();
    if (p.dwFlags & PSP_DLGINDIRECT) {
        *limit = SIZE_MAX / 2;  // a template in memory is trusted to be whole
        return p.pResource;
    }
    // A template known by name was copied to templateName; an empty one means pszTemplate holds a
    // resource number.
    LPCWSTR name = page->templateName.empty() ? p.pszTemplate : page->templateName.c_str();
    HMODULE module = p.hInstance ? p.hInstance : GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(module, name, MAKEINTRESOURCEW(5));
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(module, res);
    *limit = SizeofResource(module, res);
    return data ? LockResource(data) : nullptr;
}

template <class Rec>
HPROPSHEETPAGE Create(const Rec* rec, bool ansi) {
    // A record may be larger than the structure but not smaller. The copy below takes the full
    // dwSize, so data appended by the caller travels with the page.
    if (!rec || rec->dwSize < sizeof(Rec)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!(rec->dwFlags & PSP_DLGINDIRECT) && !rec->pszTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* page = new _PSP();
    page->record.assign(reinterpret_cast<const uint8_t*>(rec),
                        reinterpret_cast<const uint8_t*>(rec) + rec->dwSize);
    page->ansi = ansi;
    if (!(rec->dwFlags & PSP_DLGINDIRECT) && !IS_INTRESOURCE(rec->pszTemplate)) {
        // Copied because the page's dialog is made when first shown, when the caller's string may
        // be gone.
        page->templateName = ansi ? Widen(reinterpret_cast<const char*>(rec->pszTemplate))
                                  : std::u16string(reinterpret_cast<LPCWSTR>(rec->pszTemplate));
    }
    if ((rec->dwFlags & PSP_USETITLE) && rec->pszTitle) {
        if (IS_INTRESOURCE(rec->pszTitle)) {
            WCHAR buf[256] = {};
            LoadStringW(rec->hInstance,
                        static_cast<UINT>(reinterpret_cast<ULONG_PTR>(rec->pszTitle)), buf, 256);
            page->title = buf;
        } else {
            page->title = ansi ? Widen(reinterpret_cast<const char*>(rec->pszTitle))
                               : std::u16string(reinterpret_cast<LPCWSTR>(rec->pszTitle));
        }
    }
    {
        std::lock_guard<std::mutex> g(PagesLock());
        // Registered before the callback runs, so the handle already counts as live there. The
        // lock ends with this block, since a callback that creates or destroys a page would
        // otherwise wait for it for ever.
        Pages().insert(page);
    }
    if ((rec->dwFlags & PSP_USEREFPARENT) && rec->pcRefParent) ++*rec->pcRefParent;
    Callback(page, nullptr, PSPCB_ADDREF);
    return page;
}

}  // namespace

bool IsPage(HPROPSHEETPAGE page) {
    std::lock_guard<std::mutex> g(PagesLock());
    return page && Pages().count(page);
}

// Reads the template afresh and fills in what the caller wants; any of the three outputs may be
// null. False when the template cannot be read.
bool PageTemplate(HPROPSHEETPAGE page, std::u16string* caption, SIZE* size, WORD* id) {
    size_t limit = 0;
    const void* bytes = TemplateBytes(page, &limit);
    auto info = ReadTemplate(bytes, limit);
    if (!info) return false;
    if (caption) *caption = info->caption;
    if (size) *size = {info->cx, info->cy};
    if (id) {
        const PROPSHEETPAGEW& p = page->Page();
        *id = !(p.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(p.pszTemplate)
                  ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p.pszTemplate))
                  : 0;
    }
    return true;
}

std::u16string PageTitle(HPROPSHEETPAGE page) {
    // The flag wins even if the title came out empty. Without it the template's caption serves, or
    // an empty string if that cannot be read.
    if (page->Page().dwFlags & PSP_USETITLE) return page->title;
    std::u16string caption;
    PageTemplate(page, &caption, nullptr, nullptr);
    return caption;
}

// Makes the page's dialog once and keeps it for later visits. False makes Activate take the page
// out of the sheet.
bool CreatePageWindow(HPROPSHEETPAGE page, HWND sheet) {
    if (page->hwnd && IsWindow(page->hwnd)) return true;
    // A callback that returns 0 here refuses the page.
    if (!Callback(page, nullptr, PSPCB_CREATE)) return false;
    size_t limit = 0;
    const void* bytes = TemplateBytes(page, &limit);
    auto info = ReadTemplate(bytes, limit);
    if (!info) return false;
    // A page is a child dialog of the sheet, a control parent its navigation goes through.
    DWORD keep = DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK | DS_LOCALEDIT | DS_NOIDLEMSG;
    // Everything outside the kept flags is dropped, among it WS_POPUP, WS_CAPTION and WS_VISIBLE.
    // The page therefore starts hidden, and Activate shows it after it has accepted PSN_SETACTIVE.
    DWORD style = (info->style & keep) | WS_CHILD | WS_TABSTOP | DS_CONTROL | DS_3DLOOK;
    std::vector<uint8_t> child = WithStyle(bytes, *info, style, WS_EX_CONTROLPARENT);
    const PROPSHEETPAGEW& p = page->Page();
    auto param = reinterpret_cast<LPARAM>(page->record.data());
    auto tmpl = reinterpret_cast<LPCDLGTEMPLATE>(child.data());
    page->hwnd = page->ansi
                     ? CreateDialogIndirectParamA(p.hInstance, tmpl, sheet, p.pfnDlgProc, param)
                     : CreateDialogIndirectParamW(p.hInstance, tmpl, sheet, p.pfnDlgProc, param);
    return page->hwnd != nullptr;
}

}  // namespace zel::comctl

using namespace zel::comctl;

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
    return Create(page, true);
}

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    return Create(page, false);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    {
        std::lock_guard<std::mutex> g(PagesLock());
        // Leaving the register first makes a second destroy of the same handle fail here instead
        // of freeing it twice.
        if (!page || !Pages().erase(page)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The window goes before the callback and the delete, because its dialog procedure may still
    // use the record while closing.
    if (page->hwnd && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
    page->hwnd = nullptr;
    Callback(page, nullptr, PSPCB_RELEASE);
    const PROPSHEETPAGEW& p = page->Page();
    // Undoes the count made in Create, and stops at zero.
    if ((p.dwFlags & PSP_USEREFPARENT) && p.pcRefParent && *p.pcRefParent) --*p.pcRefParent;
    delete page;
    return TRUE;
}
}
