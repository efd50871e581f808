// The editor's document edited in place inside a container written with ole32 and user32: the
// skinned tool bar on the container's frame, as large as its background, owned by the in-place
// frame and kept current by the documents; deactivation hands the bar back to the main frame.
#include <afxext.h>

#include "image.h"
#include "ipframe.h"
#include "mainfrm.h"
#include "embedded.h"
#include "support.h"
#include "wavapp.h"
#include "zel/testing.h"

namespace kmtest {
namespace {

// Has to be a global: the fixture finds it through AfxGetApp and starts it, so it must be
// constructed before the first test runs.
CWavorin32App theApp;

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// A single-document container: a frame window, a document area below the object's tools and
// one site for the object.
struct Container {
    // The area is a child of the frame and holds the object's window; the object's tools go on the
    // frame itself.
    HWND frame = nullptr, area = nullptr;
    // Where the object is placed, in client coordinates of the area: 300 wide and 200 high.
    RECT pos{20, 30, 320, 230};
    // Holds one reference while it is not null; SetActiveObject and the destructor keep the count.
    IOleInPlaceActiveObject* active = nullptr;

    // The object's view of its place in the container. It carries two interfaces that each have
    // their own IUnknown base, so QueryInterface must choose one side for every request.
    struct Site : IOleClientSite, IOleInPlaceSite {
        Container* c = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow)) {
                *ppv = static_cast<IOleInPlaceSite*>(this);
                return S_OK;
            }
            // IUnknown is answered from the client-site side each time, because COM compares these
            // pointers to tell whether two interfaces belong to one object.
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
                *ppv = static_cast<IOleClientSite*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The site is a member of the container and is not freed by its count, so the numbers are
        // constant. The container must therefore outlive the object's use of it.
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP SaveObject() override { return S_OK; }
        STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
        STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
        STDMETHODIMP ShowObject() override { return S_OK; }
        STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
        STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
        STDMETHODIMP GetWindow(HWND* h) override {
            *h = c->area;
            return S_OK;
        }
        STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
        STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
        STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
        STDMETHODIMP OnUIActivate() override { return S_OK; }
        // Called during activation to hand over the frame, the position and the clipping area. The
        // frame needs no real AddRef because its count is constant too. The null document window
        // means the container has none apart from its frame.
        STDMETHODIMP GetWindowContext(IOleInPlaceFrame** f, IOleInPlaceUIWindow** d, LPRECT p,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
            *f = &c->frameObject;
            *d = nullptr;
            *p = c->pos;
            GetClientRect(c->area, clip);
            info->fMDIApp = FALSE;
            info->hwndFrame = c->frame;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
            return S_OK;
        }
        STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
        STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
        STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
        STDMETHODIMP DiscardUndoState() override { return S_OK; }
        STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
        // Accepts the request without moving anything, so the object stays at the position given
        // on activation.
        STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
    } site;

    // The container's frame as the object sees it: it offers border space for tools, moves the
    // document area out of their way and remembers the active object.
    struct Frame : IOleInPlaceFrame {
        Container* c = nullptr;
        STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP GetWindow(HWND* h) override {
            *h = c->frame;
            return S_OK;
        }
        STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
        // Offers the whole client area, so the object may claim space on any side.
        STDMETHODIMP GetBorder(LPRECT r) override {
            GetClientRect(c->frame, r);
            return S_OK;
        }
        STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
        // Gives the area what the tools leave over. With a client of 600 by 300 and a top width of
        // 30, the area moves to 0,30 and becomes 600 by 270. A null pointer means no tools, and
        // the area fills the client again.
        STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS w) override {
            RECT r;
            GetClientRect(c->frame, &r);
            if (w)
                r = RECT{r.left + w->left, r.top + w->top, r.right - w->right,
                         r.bottom - w->bottom};
            MoveWindow(c->area, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            return S_OK;
        }
        STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* a, LPCOLESTR) override {
            // The new reference is taken before the old one is dropped, so setting the same object
            // twice cannot free it in between. Null just clears the field.
            if (a) a->AddRef();
            if (c->active) c->active->Release();
            c->active = a;
            return S_OK;
        }
        STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS widths) override {
            // Groups 0, 2 and 4 are the container's share of the merged menu; zero says it adds no
            // menus of its own.
            widths->width[0] = widths->width[2] = widths->width[4] = 0;
            return S_OK;
        }
        STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
        STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
        STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
        STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
        // S_FALSE says the key was not handled, so the object goes on processing it.
        STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
    } frameObject;

    Container() {
        // Both members reach the windows through this pointer, so it is set before any object can
        // call them.
        site.c = this;
        frameObject.c = this;
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "KlangmarkTestContainer";
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "KlangmarkTestContainer", "container",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 700, 400, nullptr,
                                nullptr, wc.hInstance, nullptr);
        RECT client;
        GetClientRect(frame, &client);
        // Starts as large as the client; SetBorderSpace shrinks it once the object asks for room.
        area = CreateWindowExA(0, "KlangmarkTestContainer", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                               client.bottom, frame, nullptr, wc.hInstance, nullptr);
    }
    ~Container() {
        // An object that is still active keeps a reference here. Destroying the frame afterwards
        // takes the child area with it.
        if (active) active->Release();
        DestroyWindow(frame);
    }
};

using EditedInPlace = EmbeddedEditorTest;

TEST_F(EditedInPlace, TheToolBarSitsOnTheContainersFrameWhileTheSoundIsEditedThere) {
    auto* main = dynamic_cast<CMainFrame*>(theApp.m_pMainWnd);
    ASSERT_NE(main, nullptr);
    // Kept for the end of the test, where the documents must be using this same bar again.
    SpottedToolBar* mainBar = &main->GetToolBar();
    EXPECT_EQ(CWavorin32Doc::GetToolBarSite(), static_cast<VToolBarSite*>(mainBar));

    Container c;
    IOleObject* ole = nullptr;
    // The fixture has started this process as the server, so the object's frame can be inspected
    // below through ordinary C++ pointers.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KlangmarkDocument, nullptr, CLSCTX_LOCAL_SERVER,
                                     IID_IOleObject, reinterpret_cast<void**>(&ole)));
    IPersistStorage* persist = nullptr;
    ASSERT_EQ(S_OK, ole->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)));
    ILockBytes* bytes = nullptr;
    // The storage lives in memory; TRUE frees that memory with the last reference.
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    IStorage* storage = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(
                        bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    // The storage holds its own reference to the bytes, so this one can go.
    bytes->Release();
    // A new embedded object needs its storage before it is activated, and the site has to be set
    // before the verb runs.
    ASSERT_EQ(S_OK, persist->InitNew(storage));
    ASSERT_EQ(S_OK, ole->SetClientSite(&c.site));
    IOleInPlaceObject* object = nullptr;
    ASSERT_EQ(S_OK, ole->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&object)));
    // Activation calls back into the site and the frame above, so the window context, the border
    // space and the active object are settled in here.
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_PRIMARY, nullptr, &c.site, -1, c.area, &c.pos));
    zel::user::testing::PumpUntilIdle();

    // The in-place frame is the program's main window; its bar is a visible child of the
    // container's frame with the frame tool-bar id, exactly as large as its background.
    auto* ip = dynamic_cast<CInPlaceFrame*>(AfxGetMainWnd());
    ASSERT_NE(ip, nullptr);
    SpottedToolBar& bar = ip->GetToolBar();
    ASSERT_TRUE(bar.GetSafeHwnd());
    // The bar belongs to the in-place frame as a C++ object, but its window must be a child of the
    // container's frame.
    EXPECT_EQ(::GetParent(bar.m_hWnd), c.frame);
    EXPECT_EQ(GetDlgItem(c.frame, AFX_IDW_TOOLBAR), bar.m_hWnd);
    EXPECT_EQ(ip->GetToolBarOwner()->GetSafeHwnd(), c.frame);
    EXPECT_TRUE(bar.IsWindowVisible());
    RECT shown{};
    // Screen coordinates, so only the difference between the edges is compared.
    bar.GetWindowRect(&shown);
    CSize background = bar.CalcFixedLayout(FALSE, TRUE);
    EXPECT_GT(background.cx, 0);
    EXPECT_EQ(shown.bottom - shown.top, background.cy);
    // The documents and the frame's commands reach this bar now.
    EXPECT_EQ(SpottedToolBar::GetFrameToolBar(), &bar);
    EXPECT_EQ(CWavorin32Doc::GetToolBarSite(), static_cast<VToolBarSite*>(&bar));
    // The palette message realises the skin palette for the in-place frame without harm.
    ip->SendMessage(WM_QUERYNEWPALETTE);

    // The handle is copied because the bar goes away with deactivation; after that only the handle
    // may be tested, not the bar object.
    HWND barWindow = bar.m_hWnd;
    ASSERT_EQ(S_OK, object->InPlaceDeactivate());
    zel::user::testing::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(barWindow));
    EXPECT_EQ(CWavorin32Doc::GetToolBarSite(), static_cast<VToolBarSite*>(mainBar));
    object->Release();
    // Closing without saving comes first, then the site is detached, since the container is a
    // local that is destroyed when the test returns. The storage is released last because the
    // object was initialised on it.
    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
    persist->Release();
    ole->Release();
    storage->Release();
}

}  // namespace
}  // namespace kmtest
