// The standard property frame: a modal property sheet owned by the caller's window, one tab
// per property page. Each page object is created by its CLSID, given a page site and the
// objects, and asked for its title and size; its window is made inside an empty page of the
// sheet the first time that page is shown. A page reporting itself dirty enables Apply; Apply
// (the button or the command 0x3021, shown or not) and OK apply every page.
#include <commctrl.h>
#include <objbase.h>
#include <olectl.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FramePage;

// The site a page reports to. The page holds a reference to it; it forgets its frame page
// when the frame ends, so a page that keeps it afterwards reaches nothing.
class Site final : public IPropertyPageSite {
  public:
    Site(FramePage* owner, LCID lcid) : owner_(owner), lcid_(lcid) {}
    void Forget() { owner_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IPropertyPageSite) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }
    STDMETHODIMP OnStatusChange(DWORD flags) override;
    STDMETHODIMP GetLocaleID(LCID* lcid) override {
        if (!lcid) return E_POINTER;
        *lcid = lcid_;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown** unknown) override {
        if (unknown) *unknown = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

  private:
    ~Site() = default;
    ULONG refs_ = 1;
    FramePage* owner_;
    LCID lcid_;
};

struct FramePage {
    IPropertyPage* page = nullptr;
    Site* site = nullptr;
    bool siteSet = false;
    bool objectsSet = false;
    std::u16string title;
    SIZE size{};
    HWND container = nullptr;  // the sheet's page holding the page's window, once shown
    bool dirty = false;        // reported dirty before its window existed
    std::vector<FramePage*>* all = nullptr;

    ~FramePage() {
        if (page) {
            if (objectsSet) page->SetObjects(0, nullptr);
            if (siteSet) page->SetPageSite(nullptr);
            page->Release();
        }
        if (site) {
            site->Forget();
            site->Release();
        }
    }
};

STDMETHODIMP Site::OnStatusChange(DWORD flags) {
    if (!owner_) return S_OK;
    if (flags & PROPPAGESTATUS_DIRTY) {
        HWND c = owner_->container;
        if (c && IsWindow(c))
            SendMessageW(GetParent(c), PSM_CHANGED, reinterpret_cast<WPARAM>(c), 0);
        else
            owner_->dirty = true;
    }
    return S_OK;
}

// The dialog base units of the sheet's font, to turn a page's size in pixels into the dialog
// units of its empty page template.
SIZE BaseUnits() {
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title, point;
        WCHAR face[14];
    } tmpl{};
    tmpl.t.style = WS_POPUP | DS_SETFONT;
    tmpl.t.cx = 10;
    tmpl.t.cy = 10;
    tmpl.point = 8;
    memcpy(tmpl.face, u"MS Sans Serif", sizeof(u"MS Sans Serif"));
    SIZE base{6, 13};
    HWND probe = CreateDialogIndirectParamW(nullptr, &tmpl.t, nullptr, nullptr, 0);
    if (probe) {
        RECT r{0, 0, 4, 8};
        MapDialogRect(probe, &r);
        if (r.right > 0 && r.bottom > 0) base = {r.right, r.bottom};
        DestroyWindow(probe);
    }
    return base;
}

// An empty child dialog of the given size in dialog units, in the sheet's font.
std::vector<uint8_t> EmptyPage(short cx, short cy) {
    std::vector<uint8_t> t(sizeof(DLGTEMPLATE));
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = WS_CHILD | DS_SETFONT | DS_CONTROL;
    d->cx = cx;
    d->cy = cy;
    auto word = [&](WORD w) {
        t.insert(t.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 2);
    };
    word(0), word(0), word(0);  // no menu, the dialog class, no caption
    word(8);
    for (char16_t c : std::u16string(u"MS Sans Serif")) word(c);
    word(0);
    return t;
}

FramePage* PageOf(HWND dlg) {
    return reinterpret_cast<FramePage*>(GetWindowLongPtrW(dlg, DWLP_USER));
}

// Applies the page shown in this sheet page, and every page never shown that reported itself
// dirty (once applied it is clean, so later sheet pages in the same round skip it).
LRESULT ApplyPages(FramePage& fp) {
    HRESULT hr = fp.page->Apply();
    for (FramePage* other : *fp.all) {
        if (other == &fp || other->container || FAILED(hr)) continue;
        if (other->dirty || other->page->IsPageDirty() == S_OK) {
            hr = other->page->Apply();
            if (SUCCEEDED(hr)) other->dirty = false;
        }
    }
    return SUCCEEDED(hr) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
}

INT_PTR CALLBACK ContainerProc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* fp = reinterpret_cast<FramePage*>(reinterpret_cast<PROPSHEETPAGEW*>(lp)->lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(fp));
        fp->container = dlg;
        RECT area{0, 0, fp->size.cx, fp->size.cy};
        fp->page->Activate(dlg, &area, TRUE);
        if (fp->dirty) {
            fp->dirty = false;
            SendMessageW(GetParent(dlg), PSM_CHANGED, reinterpret_cast<WPARAM>(dlg), 0);
        }
        return TRUE;
    }
    FramePage* fp = PageOf(dlg);
    if (!fp) return FALSE;
    switch (msg) {
        case WM_NOTIFY: {
            auto* n = reinterpret_cast<NMHDR*>(lp);
            LRESULT result = 0;
            switch (n->code) {
                case PSN_APPLY:
                    result = ApplyPages(*fp);
                    break;
                case PSN_SETACTIVE:
                    fp->page->Show(SW_SHOW);
                    break;
                case PSN_HELP:
                    fp->page->Help(nullptr);
                    break;
                default:
                    return FALSE;
            }
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, result);
            return TRUE;
        }
        case WM_DESTROY:
            fp->page->Deactivate();
            fp->container = nullptr;
            SetWindowLongPtrW(dlg, DWLP_USER, 0);
            return FALSE;
        default:
            return FALSE;
    }
}

// Where the frame goes: the position given, in the owner's client coordinates.
thread_local POINT t_place;
thread_local bool t_placeSet = false;

int CALLBACK SheetCallback(HWND dlg, UINT msg, LPARAM) {
    if (msg == PSCB_INITIALIZED && t_placeSet && dlg) {
        SetWindowPos(dlg, nullptr, t_place.x, t_place.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

HRESULT RunFrame(const OCPFIPARAMS& p) {
    std::vector<std::unique_ptr<FramePage>> pages;
    std::vector<FramePage*> all;
    // Every page is made and fed before any window exists, so a page that cannot be made
    // leaves nothing behind.
    for (ULONG i = 0; i < p.cPages; ++i) {
        auto fp = std::make_unique<FramePage>();
        fp->all = &all;
        HRESULT hr = CoCreateInstance(p.lpPages[i], nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IPropertyPage, reinterpret_cast<void**>(&fp->page));
        if (FAILED(hr)) return hr;
        if (!fp->page) return E_NOINTERFACE;
        fp->site = new Site(fp.get(), p.lcid);
        if (FAILED(hr = fp->page->SetPageSite(fp->site))) return hr;
        fp->siteSet = true;
        if (FAILED(hr = fp->page->SetObjects(p.cObjects, p.lplpUnk))) return hr;
        fp->objectsSet = true;
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        if (FAILED(hr = fp->page->GetPageInfo(&info))) return hr;
        if (info.pszTitle) fp->title = info.pszTitle;
        fp->size = info.size;
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        all.push_back(fp.get());
        pages.push_back(std::move(fp));
    }

    SIZE base = BaseUnits();
    std::vector<std::vector<uint8_t>> templates;
    std::vector<HPROPSHEETPAGE> handles;
    for (auto& fp : pages) {
        auto dlu = [](LONG px, LONG unit, int per) {
            LONG v = (std::max<LONG>(px, 0) * per + unit - 1) / unit;
            return static_cast<short>(std::min<LONG>(v, 0x7fff));
        };
        templates.push_back(EmptyPage(dlu(fp->size.cx, base.cx, 4), dlu(fp->size.cy, base.cy, 8)));
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        psp.pResource = reinterpret_cast<LPCDLGTEMPLATE>(templates.back().data());
        psp.pfnDlgProc = ContainerProc;
        psp.pszTitle = fp->title.c_str();
        psp.lParam = reinterpret_cast<LPARAM>(fp.get());
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
        if (!h) {
            for (HPROPSHEETPAGE made : handles) DestroyPropertySheetPage(made);
            return E_OUTOFMEMORY;
        }
        handles.push_back(h);
    }

    std::u16string caption = p.lpszCaption && *p.lpszCaption
                                 ? std::u16string(p.lpszCaption) + u" Properties"
                                 : std::u16string(u"Properties");
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_USECALLBACK;
    h.hwndParent = p.hWndOwner;
    h.pszCaption = caption.c_str();
    h.nPages = static_cast<UINT>(handles.size());
    h.phpage = handles.data();
    h.pfnCallback = SheetCallback;
    POINT place{p.x, p.y};
    if (p.hWndOwner) ClientToScreen(p.hWndOwner, &place);
    t_place = place;
    t_placeSet = true;
    INT_PTR result = PropertySheetW(&h);
    t_placeSet = false;
    // The sheet destroyed its pages, and with them the pages' windows.
    return result < 0 ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

STDAPI OleCreatePropertyFrameIndirect(LPOCPFIPARAMS params) {
    if (!params) return E_POINTER;
    if (params->cbStructSize != sizeof(OCPFIPARAMS)) return E_INVALIDARG;
    if ((params->cObjects && !params->lplpUnk) || (params->cPages && !params->lpPages))
        return E_POINTER;
    try {
        return RunFrame(*params);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

STDAPI OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG cObjects,
                              LPUNKNOWN* objects, ULONG cPages, LPCLSID pages, LCID lcid, DWORD,
                              LPVOID) {
    OCPFIPARAMS p{};
    p.cbStructSize = sizeof p;
    p.hWndOwner = owner;
    p.x = static_cast<int>(x);
    p.y = static_cast<int>(y);
    p.lpszCaption = caption;
    p.cObjects = cObjects;
    p.lplpUnk = objects;
    p.cPages = cPages;
    p.lpPages = pages;
    p.lcid = lcid;
    p.dispidInitialProperty = DISPID_UNKNOWN;
    return OleCreatePropertyFrameIndirect(&p);
}
