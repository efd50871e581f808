// The standard property frame as a program shows it: a test page registered by its CLSID,
// driven through the modal hook as a user would (a change enabling Apply, Apply, the Apply
// command with the button hidden, OK, Cancel), the frame's window seen by a message hook as
// it is created, and a page that cannot be made leaving no window.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "../../user32/tests/dialog_template.h"
#include "zel/testing.h"

using zel::user::testing::SetModalHandler;

namespace {

// The tests run the frame without a user by means of a test page, its class factory and a modal
// handler. The fixture registers the factory and creates an owner window; Show then runs the
// frame, and the handler receives the frame's window while the sheet is modal, clicks its controls
// and closes it with OK or Cancel. The page notes what happens to it in the global g, which can
// still be read once the page object is gone. The hook separately collects windows created for the
// owner.
constexpr int kApply = 0x3021;
constexpr int kCheck = 100;
const CLSID CLSID_GainPage = {
    0x5a1e0c11, 0x2b7d, 0x4c3e, {0x9a, 0x61, 0x0d, 0x44, 0x6b, 0x21, 0x7e, 0x90}};
// Never registered, so creating it fails with REGDB_E_CLASSNOTREG.
const CLSID CLSID_Unregistered = {
    0x5a1e0c12, 0x2b7d, 0x4c3e, {0x9a, 0x61, 0x0d, 0x44, 0x6b, 0x21, 0x7e, 0x90}};
// In pixels. GetPageInfo reports it, and the frame hands it back to Activate as the rectangle 0,
// 0, 220, 90.
const SIZE kPageSize{220, 90};

// What the test page saw.
struct Record {
    // Pages constructed and not yet destroyed; zero after a frame shows that every reference to
    // them was dropped.
    int alive = 0;
    int applied = 0;       // Apply calls that applied a change
    bool checked = false;  // the value last applied
    LCID locale = 0;
    // The count from the latest SetObjects call: 1 while the frame is up, 0 once it has let the
    // page go.
    ULONG objects = 0;
    HWND parent = nullptr;  // where Activate put the page's window
    RECT area{};
    // Set by Activate and not cleared by Deactivate, so it names a live window only while the
    // frame is open.
    HWND window = nullptr;
    int deactivated = 0;
};
// Reset it only while no page is alive, or the next destructor count would take alive below zero.
Record g;

// A page with one check box; ticking it makes the page dirty.
class GainPage final : public IPropertyPage {
  public:
    GainPage() { ++g.alive; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IPropertyPage) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied first because refs_ no longer exists after the delete.
        ULONG n = --refs_;
        if (!n) {
            --g.alive;
            delete this;
        }
        return n;
    }
    // Takes the new reference before dropping the old one, so setting the same site twice cannot
    // destroy it in between. The frame's final call passes null, which just releases the site.
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
        if (site) {
            site->AddRef();
            site->GetLocaleID(&g.locale);
        }
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
        g.parent = parent;
        g.area = *rect;
        // The 100 by 40 dialog units are provisional; MoveWindow below gives the window the
        // frame's rectangle in pixels.
        dlgtest::Template t(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 100, 40, u"",
                            u"MS Sans Serif");
        t.Button(u"Boost", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 4, 4, 60, 12);
        // The page travels as the creation parameter, reaches Proc as lp in WM_INITDIALOG and is
        // kept in DWLP_USER for later messages.
        hwnd_ = CreateDialogIndirectParamW(nullptr, t.Get(), parent, Proc,
                                           reinterpret_cast<LPARAM>(this));
        if (!hwnd_) return E_FAIL;
        MoveWindow(hwnd_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   TRUE);
        g.window = hwnd_;
        return S_OK;
    }
    // The frame calls this while its container is being destroyed. Clearing hwnd_ makes a later
    // Show do nothing.
    STDMETHODIMP Deactivate() override {
        ++g.deactivated;
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
        // The caller frees the title with CoTaskMemFree, so it must come from the matching
        // allocator. The sizeof covers the terminator: 5 characters, 10 bytes.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(u"Gain")));
        memcpy(info->pszTitle, u"Gain", sizeof(u"Gain"));
        info->size = kPageSize;
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    STDMETHODIMP SetObjects(ULONG n, IUnknown**) override {
        g.objects = n;
        return S_OK;
    }
    STDMETHODIMP Show(UINT show) override {
        if (hwnd_) ShowWindow(hwnd_, static_cast<int>(show));
        return S_OK;
    }
    STDMETHODIMP Move(LPCRECT) override { return S_OK; }
    STDMETHODIMP IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
    // A clean page succeeds without counting, so g.applied rises once per pending change however
    // often the frame applies. The check box is read from the live window, so this has to run
    // before Deactivate.
    STDMETHODIMP Apply() override {
        if (!dirty_) return S_OK;
        g.checked = IsDlgButtonChecked(hwnd_, kCheck) == BST_CHECKED;
        ++g.applied;
        dirty_ = false;
        return S_OK;
    }
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

  private:
    ~GainPage() = default;
    static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_INITDIALOG) {
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            return TRUE;
        }
        if (msg == WM_COMMAND && LOWORD(wp) == kCheck && HIWORD(wp) == BN_CLICKED) {
            auto* self = reinterpret_cast<GainPage*>(GetWindowLongPtrW(dlg, DWLP_USER));
            // The flag is set before the site is told, so IsPageDirty already answers correctly if
            // it is asked during that call.
            self->dirty_ = true;
            if (self->site_) self->site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
            return TRUE;
        }
        return FALSE;
    }
    ULONG refs_ = 1;
    IPropertyPageSite* site_ = nullptr;
    HWND hwnd_ = nullptr;
    bool dirty_ = false;
};

// Lives as a global for the whole run, so its reference counts are constants and nothing deletes
// it. That also lets it serve as the object passed to the page.
class Factory final : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* page = new GainPage;
        // The page starts with one reference, QueryInterface makes it two and Release leaves the
        // caller's one. If the interface is refused, the same Release destroys the page.
        HRESULT hr = page->QueryInterface(riid, ppv);
        page->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

// The owner and the windows a WH_CALLWNDPROC hook saw receive WM_NCCREATE with it as parent,
// as a program that subclasses the frame watches for them.
HWND g_owner = nullptr;
HHOOK g_hook = nullptr;
std::vector<HWND> g_created;

// GetParent returns the owner for an owned top-level window, so the frame is recorded, while
// controls inside it have other parents and are passed over.
LRESULT CALLBACK Watch(int code, WPARAM wp, LPARAM lp) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
    if (code == HC_ACTION && cwp->message == WM_NCCREATE && cwp->hwnd &&
        GetParent(cwp->hwnd) == g_owner)
        g_created.push_back(cwp->hwnd);
    return CallNextHookEx(g_hook, code, wp, lp);
}

std::u16string Text(HWND hwnd) {
    WCHAR buf[128] = {};
    GetWindowTextW(hwnd, buf, 128);
    return buf;
}

struct PropertyFrameTest : ::testing::Test {
    DWORD cookie = 0;
    IUnknown* object = nullptr;  // any object: the page only counts them

    // The hook goes in after the owner exists, so the owner's own creation is not recorded.
    // Registering the factory lets CoCreateInstance find the page in this process.
    void SetUp() override {
        g = {};
        g_created.clear();
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_GainPage, &g_factory, CLSCTX_INPROC_SERVER,
                                              REGCLS_MULTIPLEUSE, &cookie));
        object = &g_factory;
        g_owner = CreateWindowExW(0, u"STATIC", u"Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                                  500, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, g_owner);
        g_hook = SetWindowsHookExA(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
        ASSERT_NE(nullptr, g_hook);
    }
    void TearDown() override {
        // The handlers capture locals of the test that set them, so none may remain once it has
        // ended.
        SetModalHandler(nullptr);
        UnhookWindowsHookEx(g_hook);
        DestroyWindow(g_owner);
        CoRevokeClassObject(cookie);
        CoUninitialize();
    }

    // Returns only after the frame has closed. The position 10, 20 and the locale 0x800 are what
    // the first test looks for.
    HRESULT Show(CLSID page = CLSID_GainPage) {
        return OleCreatePropertyFrame(g_owner, 10, 20, u"Effect", 1, &object, 1, &page, 0x800, 0,
                                      nullptr);
    }
};

TEST_F(PropertyFrameTest, PageInsideAnOwnedSheetAppliesThroughApplyAndItsCommand) {
    bool ran = false;
    SetModalHandler([&](HWND frame) {
        ran = true;
        // The frame is the window the hook saw created with the owner as parent.
        ASSERT_EQ(std::vector<HWND>{frame}, g_created);
        EXPECT_EQ(g_owner, GetParent(frame));
        EXPECT_FALSE(IsWindowEnabled(g_owner));
        EXPECT_EQ(u"Effect Properties", Text(frame));
        RECT fr, owner;
        GetWindowRect(frame, &fr);
        GetClientRect(g_owner, &owner);
        MapWindowPoints(g_owner, nullptr, reinterpret_cast<POINT*>(&owner), 2);
        // The owner's client rectangle is now in screen coordinates, as the frame's is, so the
        // offsets are those passed by Show.
        EXPECT_EQ(owner.left + 10, fr.left);
        EXPECT_EQ(owner.top + 20, fr.top);

        // The tab carries the page's title; the page's window has its size, inside the frame.
        HWND tab = PropSheet_GetTabControl(frame);
        WCHAR title[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = 32;
        ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(std::u16string(u"Gain"), title);
        ASSERT_NE(nullptr, g.window);
        EXPECT_TRUE(IsChild(frame, g.window));
        EXPECT_TRUE(IsWindowVisible(g.window));
        EXPECT_EQ(kPageSize.cx, g.area.right - g.area.left);
        EXPECT_EQ(kPageSize.cy, g.area.bottom - g.area.top);
        RECT placed, display;
        GetWindowRect(g.window, &placed);
        GetClientRect(tab, &display);
        // FALSE turns the tab control's whole rectangle into the area left for a page below the
        // tabs.
        SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&display), 2);
        EXPECT_EQ(kPageSize.cx, placed.right - placed.left);
        EXPECT_EQ(kPageSize.cy, placed.bottom - placed.top);
        // The sheet's page is sized in dialog units rounded up so that the pixels fit. With base
        // units of 6 by 13, 220 pixels become 147 units and 90 become 56, which map back to at
        // least 220 and 90.
        EXPECT_GE(placed.left, display.left);
        EXPECT_GE(placed.top, display.top);
        EXPECT_LE(placed.right, display.right);
        EXPECT_LE(placed.bottom, display.bottom);

        // OK, Cancel and Apply are buttons of the frame itself.
        for (int id : {IDOK, IDCANCEL, kApply}) {
            HWND b = GetDlgItem(frame, id);
            ASSERT_NE(nullptr, b) << id;
            EXPECT_EQ(frame, GetParent(b));
            WCHAR cls[16] = {};
            GetClassNameW(b, cls, 16);
            EXPECT_EQ(0, lstrcmpiW(cls, u"BUTTON")) << id;
        }

        // A change enables Apply; Apply applies it and disables itself again.
        HWND apply = GetDlgItem(frame, kApply);
        EXPECT_FALSE(IsWindowEnabled(apply));
        // The whole chain runs before SendMessageW returns: the click reaches Proc, the page tells
        // its site, and the site sends PSM_CHANGED to the sheet.
        SendMessageW(GetDlgItem(g.window, kCheck), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindowEnabled(apply));
        SendMessageW(apply, BM_CLICK, 0, 0);
        EXPECT_EQ(1, g.applied);
        EXPECT_TRUE(g.checked);
        EXPECT_FALSE(IsWindowEnabled(apply));

        // With Apply hidden, its command still applies.
        SetWindowLongW(apply, GWL_STYLE, GetWindowLongW(apply, GWL_STYLE) & ~WS_VISIBLE);
        // This second click unticks the box, so the next Apply brings the count to 2 and leaves
        // checked false.
        SendMessageW(GetDlgItem(g.window, kCheck), BM_CLICK, 0, 0);
        // Sent with no control handle, so the command arrives by its number alone and not as a
        // button's notification.
        SendMessageW(frame, WM_COMMAND, kApply, 0);
        EXPECT_EQ(2, g.applied);
        EXPECT_FALSE(g.checked);

        SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(S_OK, Show());
    // Without this, a handler that never ran would let its checks pass unnoticed.
    EXPECT_TRUE(ran);
    EXPECT_EQ(0x800u, g.locale);
    EXPECT_EQ(1, g.deactivated);
    EXPECT_EQ(0u, g.objects);  // released from its objects
    EXPECT_EQ(0, g.alive);
    EXPECT_TRUE(IsWindowEnabled(g_owner));
    EXPECT_FALSE(IsWindow(g_created.at(0)));
}

TEST_F(PropertyFrameTest, OkAppliesAChangeAndCancelDropsIt) {
    struct Case {
        int button;
        int applied;
    };
    // The same tick is made both times: OK applies it once, Cancel closes the frame with nothing
    // applied.
    for (Case c : {Case{IDOK, 1}, Case{IDCANCEL, 0}}) {
        g = {};
        SetModalHandler([&](HWND frame) {
            SendMessageW(GetDlgItem(g.window, kCheck), BM_CLICK, 0, 0);
            SendMessageW(GetDlgItem(frame, c.button), BM_CLICK, 0, 0);
        });
        EXPECT_EQ(S_OK, Show());
        EXPECT_EQ(c.applied, g.applied) << c.button;
        EXPECT_EQ(0, g.alive);
    }
}

TEST_F(PropertyFrameTest, PageThatCannotBeMadeFailsWithoutAWindow) {
    SetModalHandler([](HWND) { ADD_FAILURE() << "a frame was shown"; });
    // The good page comes first, so it already has its site and objects when the second one fails,
    // and the frame has to undo that.
    CLSID pages[] = {CLSID_GainPage, CLSID_Unregistered};
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              OleCreatePropertyFrame(g_owner, 0, 0, nullptr, 1, &object, 2, pages, 0, 0, nullptr));
    EXPECT_TRUE(g_created.empty());
    EXPECT_EQ(0, g.alive);  // the page made first was released
    EXPECT_TRUE(IsWindowEnabled(g_owner));

    EXPECT_EQ(E_POINTER, OleCreatePropertyFrameIndirect(nullptr));
    OCPFIPARAMS p{};
    p.cbStructSize = sizeof p - 1;
    EXPECT_EQ(E_INVALIDARG, OleCreatePropertyFrameIndirect(&p));
    // The size is checked before the pointers, so it must be right for the null page list to be
    // reached.
    p.cbStructSize = sizeof p;
    p.cPages = 1;
    EXPECT_EQ(E_POINTER, OleCreatePropertyFrameIndirect(&p));
}

}  // namespace
