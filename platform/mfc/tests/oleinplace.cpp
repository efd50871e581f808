// A server document edited in place inside a container written with ole32 and user32: the
// in-place frame in the container's window, the merged menus, the tool bar in the container's
// border, resizing, deactivation, and the item's presentation played back from a metafile.
#include <afxole.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zel/testing.h"

namespace {

namespace ui = zel::user::testing;

// The server program's application object: while its document is edited in place, the
// in-place frame is its main window.
CWinApp theApp("In-Place Test");

// {5A1E0C10-7B2D-4E55-9A11-3C2B1D0E0F02}
const CLSID kClsid = {0x5A1E0C10, 0x7B2D, 0x4E55, {0x9A, 0x11, 0x3C, 0x2B, 0x1D, 0x0E, 0x0F, 0x02}};
// The merged menu, the tool bar and the F5 accelerator all send this command, and it ends in
// InPlaceDoc::OnPlay.
constexpr UINT kPlay = 32771;

class InPlaceItem : public COleServerItem {
  public:
    // TRUE lets the framework delete the item, which is created with new and never deleted in this
    // code.
    explicit InPlaceItem(COleServerDoc* doc) : COleServerItem(doc, TRUE) {}
    // The left half red, a blue line across the middle of the right half.
    BOOL OnDraw(CDC* dc, CSize&) override {
        // The anisotropic mode has to come first, since window extents are ignored in the fixed
        // modes. Only the 100 by 100 window is set here, no viewport, so whoever plays the picture
        // chooses where it lands and how far it is stretched.
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowOrg(0, 0);
        dc->SetWindowExt(100, 100);
        CBrush red(RGB(255, 0, 0));
        CBrush* oldBrush = dc->SelectObject(&red);
        dc->SelectStockObject(NULL_PEN);
        // The extra unit makes up for the right and bottom edge that a rectangle leaves out when
        // drawn with NULL_PEN.
        dc->Rectangle(0, 0, 51, 101);
        CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
        dc->SelectObject(&blue);
        dc->MoveTo(50, 50);
        dc->LineTo(100, 50);
        // The local pen and brush must be out of the device context before their destructors
        // delete them.
        dc->SelectStockObject(BLACK_PEN);
        dc->SelectObject(oldBrush);
        return TRUE;
    }
    // The size is in hundredths of a millimetre, so the content is 30 mm square. It turns up again
    // as xExt and yExt of the metafile picture. Other aspects, such as the icon, are left to the
    // base class.
    BOOL OnGetExtent(DVASPECT aspect, CSize& size) override {
        if (aspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(aspect, size);
        size = CSize(3000, 3000);
        return TRUE;
    }
};

class InPlaceDoc : public COleServerDoc {
    DECLARE_DYNCREATE(InPlaceDoc)
  public:
    // Counts OnPlay calls, which shows that a command sent to a container window really arrived at
    // the document.
    int played = 0;
    void Serialize(CArchive&) override {}
    afx_msg void OnPlay() { ++played; }

  protected:
    // The framework calls this when it needs the embedded item and has none yet, then keeps the
    // result.
    COleServerItem* OnGetEmbeddedItem() override { return new InPlaceItem(this); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(InPlaceDoc, COleServerDoc)
BEGIN_MESSAGE_MAP(InPlaceDoc, COleServerDoc)
ON_COMMAND(kPlay, OnPlay)
END_MESSAGE_MAP()

class InPlaceView : public CView {
    DECLARE_DYNCREATE(InPlaceView)
  public:
    // Solid green appears nowhere in InPlaceItem::OnDraw, so a green pixel proves that the live
    // view painted it and not the item's picture.
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(0, 128, 0));
    }
};
IMPLEMENT_DYNCREATE(InPlaceView, CView)

class InPlaceFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(InPlaceFrame)
  public:
    COleResizeBar resizeBar;
    // A member of the in-place frame, though its window is created as a child of the container's
    // frame. It is hidden on UI deactivation and destroyed when the in-place activation ends.
    CDialogBar toolBar;
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        // The base class goes first, because the resize bar needs a working frame as its parent.
        // Returning -1 makes the creation of the window fail.
        if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
        return resizeBar.Create(this) ? 0 : -1;
    }
    // The first argument stands for the container's frame. The second, for a document window, is
    // unused: this container reports none in GetWindowContext. The AFX_IDW_TOOLBAR id lets the
    // tests find the bar with GetDlgItem.
    BOOL OnCreateControlBars(CFrameWnd* frame, CFrameWnd*) override {
        return toolBar.Create(frame, 300, CBRS_TOP, AFX_IDW_TOOLBAR);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(InPlaceFrame, COleIPFrameWnd)
BEGIN_MESSAGE_MAP(InPlaceFrame, COleIPFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Also used for BORDERWIDTHS, which is the same structure as RECT: there the four numbers are the
// widths wanted at the left, top, right and bottom.
std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// A single-document container: a frame window with its own menu, a document area below the
// tools, and one site for the embedded object. Every call the object makes is logged.
struct Container {
    // Kept in call order; the tests compare whole sequences, so a swapped or extra call fails
    // them.
    std::vector<std::string> log;
    HWND frame = nullptr, area = nullptr;
    HMENU own = nullptr, filePopup = nullptr, windowPopup = nullptr;
    // The object's rectangle in client coordinates of the document area, 200 wide and 100 high.
    // OnPosRectChange replaces it when the object is resized.
    RECT pos{20, 30, 220, 130};
    // This and borderAnswer are returned unchanged to the object, so a test makes the container
    // refuse by setting them before the verb.
    HRESULT canActivate = S_OK;
    HRESULT borderAnswer = S_OK;
    // Holds a counted reference, taken and dropped in SetActiveObject; the destructor releases one
    // that is left over.
    IOleInPlaceActiveObject* active = nullptr;
    // Filled by the test through QueryInterface and released by the test, not by the destructor.
    // While it is null, OnPosRectChange fails.
    IOleInPlaceObject* object = nullptr;

    // The site is a plain member of Container, so its reference counts are constants and never
    // delete anything. The container must therefore outlive the object's use of it, which is why
    // tests call SetClientSite(nullptr) before the container goes.
    struct Site : IOleClientSite, IOleInPlaceSite {
        Container* c = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            // Both bases derive from IUnknown, so a cast has to name one of them. IUnknown itself
            // is answered from the IOleClientSite side, which keeps the object's identity the same
            // for repeated queries.
            if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow)) {
                *ppv = static_cast<IOleInPlaceSite*>(this);
                return S_OK;
            }
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
                *ppv = static_cast<IOleClientSite*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP SaveObject() override { return S_OK; }
        STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
        STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
        STDMETHODIMP ShowObject() override {
            c->log.push_back("show object");
            return S_OK;
        }
        STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
        STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
        STDMETHODIMP GetWindow(HWND* h) override {
            *h = c->area;
            return S_OK;
        }
        STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
        // A site refuses with S_FALSE, which is still a success code; the caller has to compare
        // with S_OK and not merely test for failure.
        STDMETHODIMP CanInPlaceActivate() override { return c->canActivate; }
        STDMETHODIMP OnInPlaceActivate() override {
            c->log.push_back("in-place activate");
            return S_OK;
        }
        STDMETHODIMP OnUIActivate() override {
            c->log.push_back("ui activate");
            return S_OK;
        }
        // Called during activation to tell the object where it will live. The null document window
        // means the frame is the only place for tools, and the clip rectangle is the whole
        // document area.
        STDMETHODIMP GetWindowContext(IOleInPlaceFrame** f, IOleInPlaceUIWindow** d, LPRECT p,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
            *f = &c->frameObject;
            *d = nullptr;
            *p = c->pos;
            GetClientRect(c->area, clip);
            info->fMDIApp = FALSE;
            info->hwndFrame = c->frame;
            // No accelerators of the container's own, so the table is null and its count 0.
            info->haccel = nullptr;
            info->cAccelEntries = 0;
            return S_OK;
        }
        STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
        STDMETHODIMP OnUIDeactivate(BOOL) override {
            c->log.push_back("ui deactivate");
            return S_OK;
        }
        STDMETHODIMP OnInPlaceDeactivate() override {
            c->log.push_back("in-place deactivate");
            return S_OK;
        }
        STDMETHODIMP DiscardUndoState() override { return S_OK; }
        STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
        // The container takes the object's wish as it stands.
        STDMETHODIMP OnPosRectChange(LPCRECT r) override {
            c->log.push_back("position " + Rect(*r));
            c->pos = *r;
            RECT clip;
            GetClientRect(c->area, &clip);
            // Agreeing is not enough: the object moves its windows only when SetObjectRects is
            // called with the accepted rectangle.
            return c->object ? c->object->SetObjectRects(r, &clip) : E_UNEXPECTED;
        }
    } site;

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
        // Offers the frame's entire client area as the rectangle in which tools may be placed.
        STDMETHODIMP GetBorder(LPRECT r) override {
            GetClientRect(c->frame, r);
            return S_OK;
        }
        // Merely answers the question. The layout does not change until SetBorderSpace is called.
        STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS w) override {
            c->log.push_back("request border " + Rect(*w));
            return c->borderAnswer;
        }
        // The document area gives way to the object's tools.
        STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS w) override {
            // Null widths and four zeros both give the document area the full client rectangle,
            // but they are logged differently, as "none" and "0,0,0,0".
            c->log.push_back("set border " + (w ? Rect(*w) : std::string("none")));
            RECT r;
            GetClientRect(c->frame, &r);
            if (w)
                r = RECT{r.left + w->left, r.top + w->top, r.right - w->right,
                         r.bottom - w->bottom};
            // With widths 0,h,0,0 the area starts h pixels down and loses h pixels of height,
            // which leaves a strip for the tool bar above it.
            MoveWindow(c->area, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            return S_OK;
        }
        STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* a, LPCOLESTR) override {
            c->log.push_back(a ? "active object" : "no active object");
            // The new object is referenced before the old one is released, so setting the same
            // object again cannot drop its count to zero in between.
            if (a) a->AddRef();
            if (c->active) c->active->Release();
            c->active = a;
            return S_OK;
        }
        // A shared menu has six groups, and the container fills in the widths of groups 0, 2 and
        // 4. Here that is one popup, none and one popup; the object then fits its own menus around
        // them, which gives File, Edit, View, Window, Help.
        STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override {
            c->log.push_back("insert menus");
            InsertMenuA(shared, 0, MF_BYPOSITION | MF_POPUP,
                        reinterpret_cast<UINT_PTR>(c->filePopup), "&File");
            InsertMenuA(shared, 1, MF_BYPOSITION | MF_POPUP,
                        reinterpret_cast<UINT_PTR>(c->windowPopup), "&Window");
            widths->width[0] = 1;
            widths->width[2] = 0;
            widths->width[4] = 1;
            return S_OK;
        }
        STDMETHODIMP SetMenu(HMENU shared, HOLEMENU ole, HWND object) override {
            c->log.push_back(shared ? "set menu" : "restore menu");
            ::SetMenu(c->frame, shared ? shared : c->own);
            // The descriptor makes OLE route commands from the object's menu groups to the
            // object's window. Restoring the container's menu passes null, which takes that
            // routing away again.
            return OleSetMenuDescriptor(shared ? ole : nullptr, c->frame, object, this, c->active);
        }
        STDMETHODIMP RemoveMenus(HMENU shared) override {
            c->log.push_back("remove menus");
            // Runs backwards because a removal shifts the positions after it. Popups are
            // recognized by handle, and RemoveMenu detaches them without destroying them, as the
            // container's own menu still uses both.
            for (int i = GetMenuItemCount(shared) - 1; i >= 0; i--) {
                HMENU sub = GetSubMenu(shared, i);
                if (sub == c->filePopup || sub == c->windowPopup)
                    RemoveMenu(shared, UINT(i), MF_BYPOSITION);
            }
            return S_OK;
        }
        STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
        STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
        // S_FALSE tells the object that the container has no use for the key.
        STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
    } frameObject;

    Container() {
        // The nested objects reach the container through these pointers, so they are set before
        // any window or object can call in.
        site.c = this;
        frameObject.c = this;
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        // The background is the system window colour, which the picture test expects wherever
        // nothing was drawn.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "InPlaceTestContainer";
        // The class stays registered for the process, so later containers fail here and use the
        // existing class. The result is ignored for that reason.
        RegisterClassA(&wc);
        filePopup = CreatePopupMenu();
        AppendMenuA(filePopup, MF_STRING, 100, "&New");
        // Both popups are also attached to the shared menu during activation, so their handles are
        // kept.
        windowPopup = CreatePopupMenu();
        AppendMenuA(windowPopup, MF_STRING, 101, "&Cascade");
        own = CreateMenu();
        AppendMenuA(own, MF_POPUP, reinterpret_cast<UINT_PTR>(filePopup), "&File");
        AppendMenuA(own, MF_POPUP, reinterpret_cast<UINT_PTR>(windowPopup), "&Window");
        frame = CreateWindowExA(0, "InPlaceTestContainer", "container",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 420, 320, nullptr, own,
                                wc.hInstance, nullptr);
        RECT client;
        GetClientRect(frame, &client);
        area = CreateWindowExA(0, "InPlaceTestContainer", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                               client.bottom, frame, nullptr, wc.hInstance, nullptr);
    }
    ~Container() {
        if (active) active->Release();
        DestroyWindow(frame);
        DestroyMenu(own);
    }
    // Reads whichever menu the frame shows at the moment, the container's own or the merged one.
    std::vector<std::string> MenuBar() const {
        std::vector<std::string> names;
        HMENU bar = GetMenu(frame);
        for (int i = 0; i < GetMenuItemCount(bar); i++) {
            char text[32] = {};
            GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
            names.push_back(text);
        }
        return names;
    }
};

// Converts screen coordinates to client coordinates of the parent. The rectangle is passed as two
// points, its upper left and lower right corners.
RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class OleInPlace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(AfxOleInit());
        // Seven fields separated by line breaks: an empty window title, the document name, the
        // name for new files, two empty filter fields, the registered type id and the type name.
        // They are set by hand because the fixture never loads the template's resources.
        tmpl.m_strDocStrings = "\nSound\nSound\n\n\nZel.InPlaceDoc\nZel In-Place Document";
        // The 0 means there is no menu for a document opened in its own window; 4 names the
        // resources for in-place editing.
        tmpl.SetServerInfo(0, 4, RUNTIME_CLASS(InPlaceFrame));
        server.ConnectTemplate(kClsid, &tmpl, FALSE);
        // Registers the class factory, so that CoCreateInstance in Create is answered by this same
        // process.
        ASSERT_TRUE(COleTemplateServer::RegisterAll());
    }
    // Takes the template's first document as the one just created, which holds only if no earlier
    // document is left. The tests check for that at their end. The returned reference belongs to
    // the caller.
    IOleObject* Create(InPlaceDoc** doc) {
        IOleObject* ole = nullptr;
        EXPECT_EQ(S_OK, CoCreateInstance(kClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOleObject,
                                         reinterpret_cast<void**>(&ole)));
        POSITION pos = tmpl.GetFirstDocPosition();
        *doc = static_cast<InPlaceDoc*>(tmpl.GetNextDoc(pos));
        return ole;
    }
    // The null is the frame class: these documents can be shown in place but have no window of
    // their own to open in.
    CMultiDocTemplate tmpl{121, RUNTIME_CLASS(InPlaceDoc), nullptr, RUNTIME_CLASS(InPlaceView)};
    // Declared after the template it points to, so it is destroyed first.
    COleTemplateServer server;
};

TEST_F(OleInPlace, ObjectIsEditedInTheContainerWindowAndGivesEverythingBack) {
    Container c;
    InPlaceDoc* doc = nullptr;
    IOleObject* ole = Create(&doc);
    ASSERT_NE(nullptr, ole);
    ASSERT_EQ(S_OK,
              ole->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&c.object)));
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_PRIMARY, nullptr, &c.site, -1, c.area, &c.pos));
    ui::PumpUntilIdle();
    HWND bar = GetDlgItem(c.frame, AFX_IDW_TOOLBAR);
    ASSERT_NE(nullptr, bar);
    // Measured instead of written down, because the height follows from the dialog resource and
    // its font.
    const int barHeight = ChildRect(bar).bottom - ChildRect(bar).top;
    ASSERT_GT(barHeight, 0);
    const std::string widths = "0," + std::to_string(barHeight) + ",0,0";
    // Activation runs in a fixed order: the site is told first, then menus are merged, and border
    // space is negotiated last. The space is requested before it is set, with equal widths since
    // the container agreed.
    EXPECT_EQ((std::vector<std::string>{"in-place activate", "show object", "ui activate",
                                        "insert menus", "set menu", "active object",
                                        "request border " + widths, "set border " + widths}),
              c.log);

    // The in-place frame is a child of the container's document area; its view covers the
    // object's rectangle and the resize border lies around it.
    HWND ip = nullptr;
    ASSERT_EQ(S_OK, c.object->GetWindow(&ip));
    EXPECT_EQ(c.area, GetParent(ip));
    EXPECT_TRUE(GetWindowLongA(ip, GWL_STYLE) & WS_CHILD);
    // The resize border is 4 pixels wide on each side: the rectangle 20,30,220,130 grows to
    // 16,26,224,134.
    EXPECT_EQ("16,26,224,134", Rect(ChildRect(ip)));
    HWND resize = GetDlgItem(ip, AFX_IDW_RESIZE_BAR);
    HWND view = GetDlgItem(ip, AFX_IDW_PANE_FIRST);
    ASSERT_TRUE(resize && view);
    // In the frame's own coordinates the bar fills 224 - 16 = 208 by 134 - 26 = 108. The view is
    // inset by 4 and keeps the object's size of 200 by 100.
    EXPECT_EQ("0,0,208,108", Rect(ChildRect(resize)));
    EXPECT_EQ("4,4,204,104", Rect(ChildRect(view)));
    EXPECT_TRUE(doc->IsInPlaceActive());
    EXPECT_EQ(doc->GetEmbeddedItem(), doc->GetInPlaceActiveItem());
    EXPECT_EQ(CWnd::FromHandlePermanent(ip), AfxGetMainWnd());

    // The tool bar sits at the top of the container's frame, above the document area.
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(0, ChildRect(bar).top);
    EXPECT_EQ(barHeight, ChildRect(c.area).top);

    // The menus are merged group by group; the object's commands reach the document, from the
    // merged menu and from the tool bar.
    EXPECT_EQ((std::vector<std::string>{"&File", "&Edit", "&View", "&Window", "&Help"}),
              c.MenuBar());
    ASSERT_NE(nullptr, c.active);
    // PlainProc does nothing with this command, so the count can rise only if the menu descriptor
    // sends it on to the object.
    SendMessageA(c.frame, WM_COMMAND, MAKEWPARAM(kPlay, 0), 0);
    SendMessageA(bar, WM_COMMAND, MAKEWPARAM(kPlay, BN_CLICKED), 0);
    EXPECT_EQ(2, doc->played);
    // The container's message loop offers keys to the object: its accelerators run its commands.
    MSG key{c.frame, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
    // S_OK means the object used the key, and the container must not process it further. F6 is not
    // in the object's table, so S_FALSE leaves it to the container.
    EXPECT_EQ(S_OK, c.active->TranslateAccelerator(&key));
    EXPECT_EQ(3, doc->played);
    key.wParam = VK_F6;
    EXPECT_EQ(S_FALSE, c.active->TranslateAccelerator(&key));
    HWND activeWnd = nullptr;
    EXPECT_EQ(S_OK, c.active->GetWindow(&activeWnd));
    EXPECT_EQ(ip, activeWnd);
    EXPECT_EQ(RGB(0, 128, 0), ui::PixelAt(view, 10, 10));

    // Dragging the resize border's lower right corner asks the container for a larger object,
    // which the frame then takes.
    c.log.clear();
    // The point 206,106 lies in the lower right handle of the 208 by 108 bar. Releasing at 226,116
    // adds 20 to the width and 10 to the height.
    ui::Mouse(resize, WM_LBUTTONDOWN, 206, 106, MK_LBUTTON);
    ui::PumpUntilIdle();
    ui::Mouse(resize, WM_LBUTTONUP, 226, 116, 0);
    ui::PumpUntilIdle();
    // 220 + 20 and 130 + 10 give the new corner 240,140. OnPosRectChange answers with
    // SetObjectRects, and the frame follows with its 4 pixels added: 244,144.
    EXPECT_EQ(std::vector<std::string>{"position 20,30,240,140"}, c.log);
    EXPECT_EQ("16,26,244,144", Rect(ChildRect(ip)));
    EXPECT_EQ("4,4,224,114", Rect(ChildRect(view)));

    // The container's border changes: the bar is placed again and its space asked anew.
    c.log.clear();
    // Narrower than the real client area, so the bar's right edge at 300 shows that the rectangle
    // passed in was used.
    RECT border{0, 0, 300, 200};
    ASSERT_EQ(S_OK, c.active->ResizeBorder(&border, &c.frameObject, TRUE));
    EXPECT_EQ((std::vector<std::string>{"request border " + widths, "set border " + widths}),
              c.log);
    EXPECT_EQ(300, ChildRect(bar).right);

    c.log.clear();
    // Gives back the shared parts of the interface while the in-place window stays. The menu
    // leaves the frame before its popups are taken out, and the site is told last.
    ASSERT_EQ(S_OK, c.object->UIDeactivate());
    EXPECT_EQ((std::vector<std::string>{"no active object", "restore menu", "remove menus",
                                        "ui deactivate"}),
              c.log);
    EXPECT_EQ(c.own, GetMenu(c.frame));
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_TRUE(IsWindow(ip));

    c.log.clear();
    // The second stage destroys the windows, both the in-place frame and the hidden bar in the
    // container's frame.
    ASSERT_EQ(S_OK, c.object->InPlaceDeactivate());
    EXPECT_EQ(std::vector<std::string>{"in-place deactivate"}, c.log);
    EXPECT_FALSE(IsWindow(ip));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_FALSE(doc->IsInPlaceActive());
    // The application had no main window before the activation, so null is what it returns to.
    EXPECT_EQ(nullptr, AfxGetMainWnd());
    POSITION first = tmpl.GetFirstDocPosition();
    EXPECT_EQ(doc, tmpl.GetNextDoc(first));  // the object stays with the container

    // Activated again, then closed by the container: deactivation comes first.
    c.log.clear();
    // This verb stops short of UI activation: the log shows no menus, no active object and no
    // border space.
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &c.site, -1, c.area, &c.pos));
    EXPECT_EQ((std::vector<std::string>{"in-place activate", "show object"}), c.log);
    ASSERT_EQ(S_OK, c.object->GetWindow(&ip));
    EXPECT_EQ(S_OK, ole->Close(OLECLOSE_NOSAVE));
    EXPECT_FALSE(IsWindow(ip));
    EXPECT_EQ("in-place deactivate", c.log.back());

    c.object->Release();
    // The site is part of the local container, so the object must forget it before the container
    // is destroyed.
    ole->SetClientSite(nullptr);
    ole->Release();
    // Releasing the last outside reference also ended the document.
    EXPECT_EQ(nullptr, tmpl.GetFirstDocPosition());
}

TEST_F(OleInPlace, ContainersThatCannotHoldTheObjectOrItsToolsAreRespected) {
    // In the first case the refused activation makes the verb try a separate window, which this
    // template cannot provide, hence E_FAIL. In the second the object is still activated and goes
    // without its tool bar.
    struct Case {
        const char* what;
        HRESULT canActivate, borderAnswer;
        HRESULT verbResult;
        bool inPlace, barShown;
    } cases[] = {
        {"site refuses in-place activation", S_FALSE, S_OK, E_FAIL, false, false},
        {"container has no room for tools", S_OK, INPLACE_E_NOTOOLSPACE, S_OK, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Container c;
        c.canActivate = k.canActivate;
        c.borderAnswer = k.borderAnswer;
        InPlaceDoc* doc = nullptr;
        IOleObject* ole = Create(&doc);
        ASSERT_NE(nullptr, ole);
        // Without a frame class of its own the template cannot open the document in a window.
        EXPECT_EQ(k.verbResult,
                  ole->DoVerb(OLEIVERB_PRIMARY, nullptr, &c.site, -1, c.area, &c.pos));
        EXPECT_EQ(k.inPlace, bool(doc->IsInPlaceActive()));
        HWND bar = GetDlgItem(c.frame, AFX_IDW_TOOLBAR);
        // A bar that was never created and one that is hidden both count as not shown.
        EXPECT_EQ(k.barShown, bar && IsWindowVisible(bar));
        if (k.inPlace) {
            // After the refusal the object sets zero widths, so the document area keeps the full
            // height and starts at 0.
            EXPECT_EQ("set border 0,0,0,0", c.log.back());
            EXPECT_EQ(0, ChildRect(c.area).top);
        } else {
            EXPECT_EQ(c.log.end(), std::find(c.log.begin(), c.log.end(), "in-place activate"));
        }
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
        ole->Release();
        EXPECT_EQ(nullptr, tmpl.GetFirstDocPosition());
    }
}

TEST_F(OleInPlace, ContainerPlaysTheItemsPictureBack) {
    Container c;
    InPlaceDoc* doc = nullptr;
    IOleObject* ole = Create(&doc);
    ASSERT_NE(nullptr, ole);
    IDataObject* data = nullptr;
    ASSERT_EQ(S_OK, ole->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)));
    FORMATETC fe{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(S_OK, data->QueryGetData(&fe));
    STGMEDIUM m{};
    ASSERT_EQ(S_OK, data->GetData(&fe, &m));
    ASSERT_EQ(DWORD(TYMED_MFPICT), m.tymed);
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(m.hMetaFilePict));
    ASSERT_NE(nullptr, pict);
    EXPECT_EQ(MM_ANISOTROPIC, pict->mm);
    EXPECT_EQ(3000, pict->xExt);
    EXPECT_EQ(3000, pict->yExt);

    // The container draws the picture stretched over the object's rectangle in its window.
    HDC dc = GetDC(c.area);
    // Playing the metafile changes the mapping mode and window of this device context, so its
    // state is saved and restored around the drawing.
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, c.pos.left, c.pos.top, nullptr);
    // The item's 100 by 100 window maps onto 200 by 100 pixels at 20,30: x doubles, y stays.
    SetViewportExtEx(dc, 200, 100, nullptr);
    EXPECT_TRUE(PlayMetaFile(dc, pict->hMF));
    RestoreDC(dc, -1);
    ReleaseDC(c.area, dc);
    GlobalUnlock(m.hMetaFilePict);
    // Frees both the metafile and the block that describes it, so pict must not be used
    // afterwards.
    ReleaseStgMedium(&m);
    // Offset 50,20 is point 25,20 of the item, in the red half. Offset 150,50 is 75,50, on the
    // blue line. Offset 150,20 is 75,20, where nothing is drawn, and offset 210 lies beyond the
    // 200 pixel width.
    EXPECT_EQ(RGB(255, 0, 0), ui::PixelAt(c.area, 20 + 50, 30 + 20));
    EXPECT_EQ(RGB(0, 0, 255), ui::PixelAt(c.area, 20 + 150, 30 + 50));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), ui::PixelAt(c.area, 20 + 150, 30 + 20));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), ui::PixelAt(c.area, 20 + 210, 30 + 20));

    // A container that keeps the picture current gets a new one when the document changes.
    struct PictureSink : IAdviseSink {
        int pictures = 0;
        STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP_(void) OnDataChange(FORMATETC* f, STGMEDIUM* medium) override {
            // Counts a notification only if it brings an actual metafile in the requested medium.
            if (f->cfFormat == CF_METAFILEPICT && medium->tymed == TYMED_MFPICT &&
                medium->hMetaFilePict)
                ++pictures;
        }
        STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
        STDMETHODIMP_(void) OnRename(IMoniker*) override {}
        STDMETHODIMP_(void) OnSave() override {}
        STDMETHODIMP_(void) OnClose() override {}
    } sink;
    DWORD connection = 0;
    ASSERT_EQ(S_OK, data->DAdvise(&fe, 0, &sink, &connection));
    doc->UpdateAllItems(nullptr);
    doc->UpdateAllItems(doc->GetEmbeddedItem());  // the sender itself is not told
    // A null sender tells every item, which brings one picture. Naming the embedded item as sender
    // skips it, so the second call adds none.
    EXPECT_EQ(1, sink.pictures);
    // The sink is a local variable, so the connection has to end before the test returns.
    EXPECT_EQ(S_OK, data->DUnadvise(connection));

    fe.tymed = TYMED_HGLOBAL;
    // The two errors differ: a known format in an unsupported medium gives DV_E_TYMED, while an
    // aspect that is not offered gives DV_E_FORMATETC.
    EXPECT_EQ(DV_E_TYMED, data->GetData(&fe, &m));
    fe = FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    EXPECT_EQ(DV_E_FORMATETC, data->GetData(&fe, &m));
    data->Release();
    ole->Release();
    EXPECT_EQ(nullptr, tmpl.GetFirstDocPosition());
}

TEST_F(OleInPlace, ContainerWindowClosingUnderAnActiveObjectEndsTheActivation) {
    InPlaceDoc* doc = nullptr;
    IOleObject* ole = Create(&doc);
    ASSERT_NE(nullptr, ole);
    // Declared outside the block because the last entry is checked after the container is gone.
    std::vector<std::string> log;
    {
        Container c;
        ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &c.site, -1, c.area, &c.pos));
        ASSERT_TRUE(doc->IsInPlaceActive());
        // Destroying the frame also destroys its child windows, the document area and the in-place
        // frame inside it. The object has to notice that by itself.
        DestroyWindow(c.frame);  // the container goes without deactivating the object first
        log = c.log;
        // Cleared so that the destructor does not destroy the same window a second time.
        c.frame = nullptr;
        // Done while the container still exists, since the object may call its site until then.
        ole->SetClientSite(nullptr);
    }
    EXPECT_FALSE(doc->IsInPlaceActive());
    EXPECT_EQ("in-place deactivate", log.back());
    POSITION first = tmpl.GetFirstDocPosition();
    EXPECT_EQ(doc, tmpl.GetNextDoc(first));  // the object stays until the container lets go
    ole->Release();
    EXPECT_EQ(nullptr, tmpl.GetFirstDocPosition());
}

TEST_F(OleInPlace, DocumentOpenedInItsOwnWindowShowsTheEmbeddingMenu) {
    // {5A1E0C10-7B2D-4E55-9A11-3C2B1D0E0F03}
    const CLSID opened = {
        0x5A1E0C10, 0x7B2D, 0x4E55, {0x9A, 0x11, 0x3C, 0x2B, 0x1D, 0x0E, 0x0F, 0x03}};
    // Unlike the fixture's template, this one has a frame class, so its documents can be opened in
    // a window of the program.
    CMultiDocTemplate docs(121, RUNTIME_CLASS(InPlaceDoc), RUNTIME_CLASS(CMDIChildWnd),
                           RUNTIME_CLASS(InPlaceView));
    // Loads the menus named in the resources; the expected embedding menu is compared by handle
    // below.
    docs.LoadTemplate();
    docs.SetServerInfo(5, 4, RUNTIME_CLASS(InPlaceFrame));
    COleTemplateServer openedServer;
    openedServer.ConnectTemplate(opened, &docs, FALSE);
    ASSERT_TRUE(openedServer.Register());
    // A frame window deletes itself when its window is destroyed, so the test ends it with
    // DestroyWindow and not with delete.
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(128));
    // The MDI child needs this main window as its parent, and its menu appears there.
    theApp.m_pMainWnd = main;

    IOleObject* ole = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(opened, nullptr, CLSCTX_LOCAL_SERVER, IID_IOleObject,
                                     reinterpret_cast<void**>(&ole)));
    Container c;
    // The open verb asks for a separate window even though the site given here would allow
    // in-place editing.
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_OPEN, nullptr, &c.site, -1, c.area, &c.pos));
    ui::PumpUntilIdle();
    EXPECT_EQ(docs.m_hMenuEmbedding, GetMenu(main->m_hWnd));
    EXPECT_EQ(nullptr, GetDlgItem(c.area, AFX_IDW_PANE_FIRST));  // not in the container's window

    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
    ole->Release();
    EXPECT_EQ(nullptr, docs.GetFirstDocPosition());
    // The application object must not keep a pointer to the frame, which is gone after the next
    // call.
    theApp.m_pMainWnd = nullptr;
    main->DestroyWindow();
}

}  // namespace
