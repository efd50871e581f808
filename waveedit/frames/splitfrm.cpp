// The document frame and its splitter: overview strip over waveform pane, a fixed bar between
// them that carries the pane's ruler, and zoom buttons at the end of the scroll bar.
#include "splitfrm.h"

#include "audiostream.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavview.h"

namespace {
// OnCreateClient builds the window: it creates the splitter, puts the two panes into it, links
// them to each other and makes the waveform pane the active view. From then on the splitter
// corrects MFC's layout after each recalculation, and a click on a zoom button travels as
// WM_COMMAND from the splitter to the frame, which calls the pane in row 1. The frame also writes
// the main window's status bar, filling the format panes on focus and greying them when the last
// document window goes. Context menus leave through one process-wide handler pointer, which may be
// null.
KmPopupMenuHandler g_popupMenu = nullptr;
}  // namespace

void KmSetPopupMenuHandler(KmPopupMenuHandler handler) {
    g_popupMenu = handler;
}

void KmShowPopupMenu(UINT menuId, CPoint screen, UINT whatsThisId) {
    if (g_popupMenu) g_popupMenu(menuId, screen, whatsThisId);
}

namespace {
// These numbers serve as control ids, as command ids in the frame's message map and as what's-this
// help ids, so they must stay the same in all three uses.
constexpr UINT kZoomIn = 1020, kZoomOut = 1021;
constexpr UINT kFirstHScroll = AFX_IDW_HSCROLL_FIRST, kFirstVScroll = AFX_IDW_VSCROLL_FIRST;
}  // namespace

IMPLEMENT_DYNAMIC(VSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(VSplitter, CSplitterWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_PAINT()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

VSplitter::VSplitter() {
    // The bar between the rows is 16 pixels high to hold the ruler. GetSplitterBarRect uses the
    // same border, share and splitter sizes, so a change here moves its result too.
    m_cxSplitter = 7, m_cySplitter = 16;
    m_cxBorderShare = 0, m_cyBorderShare = 0;
    m_cxSplitterGap = 7, m_cySplitterGap = 16;
    m_cxBorder = 2, m_cyBorder = 2;
    // LoadIcon returns shared icons, which is why the destructor does not destroy them.
    zoomInIcon = ::LoadIconA(KmResourceModule(), MAKEINTRESOURCEA(152));
    zoomOutIcon = ::LoadIconA(KmResourceModule(), MAKEINTRESOURCEA(153));
}

// The buttons are owned here. They are still null if the horizontal scroll bar was never created,
// which delete accepts.
VSplitter::~VSplitter() {
    delete zoomInButton;
    delete zoomOutButton;
}

// MFC calls this while CreateStatic sets up the shared scroll bars. The bar starts at one pixel
// square and gets its real size in RecalcLayout.
BOOL VSplitter::CreateScrollBarCtrl(DWORD style, UINT id) {
    if (!::CreateWindowExA(0, "SCROLLBAR", nullptr, style | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
                           m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           AfxGetInstanceHandle(), nullptr))
        return FALSE;
    // The buttons belong to the first horizontal bar; a vertical bar is finished here.
    if (id != kFirstHScroll) return TRUE;
    CString in = KmLoadString(134), out = KmLoadString(135);
    // The pointers are stored before Create is tried, so after a failure the destructor still
    // frees both objects.
    zoomInButton = new CButton;
    zoomOutButton = new CButton;
    if (!zoomInButton->Create(in, WS_CHILD | WS_VISIBLE | BS_ICON, CRect(0, 0, 1, 1), this,
                              kZoomIn) ||
        !zoomOutButton->Create(out, WS_CHILD | WS_VISIBLE | BS_ICON, CRect(0, 0, 1, 1), this,
                               kZoomOut))
        return FALSE;
    if (zoomInIcon) zoomInButton->SetIcon(zoomInIcon);
    if (zoomOutIcon) zoomOutButton->SetIcon(zoomOutIcon);
    return TRUE;
}

// Commands of the zoom buttons and the panes go on to the document frame.
BOOL VSplitter::OnCommand(WPARAM wParam, LPARAM lParam) {
    // What the base class leaves unhandled goes to the frame, and the answer is TRUE whether or
    // not the frame had a handler for it.
    if (CSplitterWnd::OnCommand(wParam, lParam)) return TRUE;
    CWnd* frame = GetParentFrame();
    if (!frame) return FALSE;
    frame->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

// The bar was made with plain CreateWindowEx, so MFC has no CScrollBar object for it and
// GetDlgItem gives a temporary CWnd. Use the result at once and do not store it. It is null before
// the bar exists.
CScrollBar* VSplitter::GetHScrollBar() {
    return static_cast<CScrollBar*>(GetDlgItem(kFirstHScroll));
}

// Adds up the row heights down to the given row. With a first row 38 pixels high, row 0 gives top
// 2 + 38 = 40 and bottom 40 + 16 = 56; left and right stay those of the client area.
void VSplitter::GetSplitterBarRect(int row, CRect& rect) {
    GetClientRect(rect);
    rect.top += m_cyBorder;
    for (int r = 0; r <= row && r < m_nRows; ++r)
        rect.top += m_rows[size_t(r)].nCurSize + m_cyBorderShare;
    rect.bottom = rect.top + m_cySplitter;
}

void VSplitter::RecalcLayout() {
    // The base layout must run first: it gives the panes their normal size again, so the widening
    // below does not add up from one call to the next.
    CSplitterWnd::RecalcLayout();
    if (!m_hWnd || m_nRows == 0) return;
    int sbW = ::GetSystemMetrics(SM_CXVSCROLL), sbH = ::GetSystemMetrics(SM_CYHSCROLL);
    if (m_bHasVScroll) {
        // The vertical bars stay hidden; the panes take their room.
        for (int r = 0; r < m_nRows; ++r)
            if (CWnd* bar = GetDlgItem(kFirstVScroll + r)) bar->ShowWindow(SW_HIDE);
        for (int r = 0; r < m_nRows; ++r)
            for (int c = 0; c < m_nCols; ++c)
                if (CWnd* pane = GetPane(r, c)) {
                    CRect p;
                    pane->GetWindowRect(p);
                    ScreenToClient(p);
                    pane->SetWindowPos(nullptr, 0, 0, p.Width() + sbW, p.Height(),
                                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
    }
    CScrollBar* bar = GetHScrollBar();
    if (!bar || !zoomInButton || !zoomOutButton) return;
    CRect client;
    GetClientRect(client);
    CRect inside(client);
    // After this, inside ends where the scroll bars begin. A 600 by 400 client with 17-pixel bars
    // gives right 600 - 2 - 17 = 581 and bottom 400 - 2 - 17 = 381.
    inside.DeflateRect(m_cxBorder, m_cyBorder);
    if (m_bHasVScroll) inside.right -= sbW;
    if (m_bHasHScroll) inside.bottom -= sbH;
    CRect sb;
    bar->GetWindowRect(sb);
    ScreenToClient(sb);
    int size = sb.Height();
    // With those numbers and a bar 17 high, zoom out covers x 564 to 581 and zoom in 547 to 564.
    // Both start at y 382, one pixel down, and OnPaint fills that line.
    zoomOutButton->SetWindowPos(nullptr, inside.right - size, inside.bottom + 1, size, size - 1,
                                SWP_NOZORDER | SWP_NOACTIVATE);
    zoomInButton->SetWindowPos(nullptr, inside.right - 2 * size, inside.bottom + 1, size, size - 1,
                               SWP_NOZORDER | SWP_NOACTIVATE);
    // The bar is cut to end where zoom in begins: from x 2 it becomes 581 - 34 - 2 = 545 wide. In
    // a very narrow window the width stops at 0 instead of going negative.
    bar->SetWindowPos(nullptr, 0, 0, std::max(0, int(inside.right - 2 * size - sb.left)),
                      sb.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void VSplitter::OnPaint() {
    if (firstPaint) {
        firstPaint = FALSE;
        CWnd* frame = GetParent();
        if (frame && !frame->IsZoomed()) {
            // A client DC leaves the update region as it is, so the base class can still paint it
            // afterwards.
            CClientDC dc(this);
            CRect client;
            GetClientRect(client);
            dc.FillSolidRect(client, ::GetSysColor(COLOR_WINDOW));
        }
    }
    CSplitterWnd::OnPaint();
    if (zoomInButton && zoomInButton->m_hWnd) {
        CRect in, out;
        zoomInButton->GetWindowRect(in);
        zoomOutButton->GetWindowRect(out);
        ScreenToClient(in);
        ScreenToClient(out);
        CClientDC dc(this);
        dc.FillSolidRect(CRect(in.left, in.top - 1, out.right, in.top),
                         ::GetSysColor(COLOR_SCROLLBAR));
    }
}

void VSplitter::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
    // The base class draws the bar first, so the ruler lands on top of it. A null dc is MFC's
    // request to invalidate the rectangle, and there is nothing to draw on then.
    CSplitterWnd::OnDrawSplitter(dc, type, rect);
    if (!dc || type != splitBar) return;
    if (auto* pane = dynamic_cast<CWavorin32View*>(GetPane(1, 0)); pane && pane->ruler)
        pane->ruler->Draw(dc);
}

// A right click on a child window arrives here with that child as wnd. The two zoom buttons get a
// menu, with their own id as the help id; other windows get none.
void VSplitter::OnContextMenu(CWnd* wnd, CPoint point) {
    if (!wnd) return;
    UINT id = UINT(wnd->GetDlgCtrlID());
    if (id == kZoomIn || id == kZoomOut) KmShowPopupMenu(284, point, id);
}

IMPLEMENT_DYNCREATE(VSplitterFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(VSplitterFrame, CMDIChildWnd)
ON_COMMAND(kZoomIn, OnZoomIn)
ON_COMMAND(kZoomOut, OnZoomOut)
ON_WM_SETFOCUS()
ON_WM_GETMINMAXINFO()
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnActivationChange)
END_MESSAGE_MAP()

namespace {

constexpr UINT kFormatPanes[3] = {1, 2, 3};

CStatusBar* MainStatusBar() {
    CWnd* main = AfxGetMainWnd();
    return main ? dynamic_cast<CStatusBar*>(main->GetDescendantWindow(AFX_IDW_STATUS_BAR))
                : nullptr;
}

}  // namespace

BOOL VSplitterFrame::PreCreateWindow(CREATESTRUCTA& cs) {
    VSectionDefault section;
    if (section.GetAutoMaxView()) cs.style |= WS_MAXIMIZE;
    return CMDIChildWnd::PreCreateWindow(cs);
}

BOOL VSplitterFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    // The splitter must exist before CreateView can fill its cells. Returning FALSE at any step
    // makes the creation of the frame fail.
    if (!splitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL,
                               AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!splitter.CreateView(0, 0, RUNTIME_CLASS(VOverViewContainer), CSize(130, 38), context))
        return FALSE;
    // The document template's view class goes into row 1. It has to derive from VMainWaveView, or
    // the cast below gives null and the window is not created.
    if (!splitter.CreateView(1, 0,
                             context && context->m_pNewViewClass ? context->m_pNewViewClass
                                                                 : RUNTIME_CLASS(VMainWaveView),
                             CSize(0, 0), context))
        return FALSE;
    auto* container = dynamic_cast<VOverViewContainer*>(splitter.GetPane(0, 0));
    auto* pane = dynamic_cast<VMainWaveView*>(splitter.GetPane(1, 0));
    if (!container || !pane || !container->overviewPane) return FALSE;
    container->overviewPane->mainView = pane;
    pane->overview = container->overviewPane;
    // GetActiveDocument goes through the active view, so OnSetFocus relies on this to find the
    // document.
    SetActiveView(pane);
    VSectionDefault section;
    // This sets the style bit alone; it does not itself resize the window.
    if (section.GetAutoMaxView()) ModifyStyle(0, WS_MAXIMIZE);
    return TRUE;
}

void VSplitterFrame::OnZoomIn() {
    if (auto* pane = dynamic_cast<VMainWaveView*>(splitter.GetPane(1, 0))) pane->ZoomIn();
}

void VSplitterFrame::OnZoomOut() {
    if (auto* pane = dynamic_cast<VMainWaveView*>(splitter.GetPane(1, 0))) pane->ZoomOut();
}

// The status bar shows the focused document's rate, sample width and channels.
void VSplitterFrame::OnSetFocus(CWnd* old) {
    CMDIChildWnd::OnSetFocus(old);
    // Nothing is rewritten when the focus comes from no known window or from this frame itself.
    if (!old || old == this) return;
    auto* doc = dynamic_cast<CWavorin32Doc*>(GetActiveDocument());
    CStatusBar* status = MainStatusBar();
    // Four panes are needed because indexes 1 to 3 are written below.
    if (!doc || doc->IsEmbedded() || !status || status->GetCount() < 4) return;
    const VWaveFormat& format = doc->GetFormat();
    if (format.IsEmpty()) return;
    CString texts[3];
    texts[0].Format(KmLoadString(142), int(format->nSamplesPerSec));
    texts[1].Format(KmLoadString(143), int(format->wBitsPerSample));
    // Any channel count other than 1 or 2 leaves this text empty, and its pane then gets width 0.
    if (format->nChannels == 2) texts[2] = KmLoadString(1002);
    if (format->nChannels == 1) texts[2] = KmLoadString(1008);
    CClientDC dc(status);
    CFont* oldFont = dc.SelectObject(status->GetFont());
    for (int i = 0; i < 3; ++i) {
        UINT id = 0, style = 0;
        int width = 0;
        status->GetPaneInfo(int(kFormatPanes[i]), id, style, width);
        CSize extent = dc.GetTextExtent(texts[i]);
        // The disabled flag has to be cleared because OnDestroy sets it, and a disabled pane does
        // not draw its text.
        status->SetPaneInfo(int(kFormatPanes[i]), id, style & ~(SBPS_DISABLED | SBPS_NOBORDERS),
                            extent.cx);
        status->SetPaneText(int(kFormatPanes[i]), texts[i]);
    }
    dc.SelectObject(oldFont);
}

// The last document window greys the format panes out before it goes.
void VSplitterFrame::OnDestroy() {
    CWnd* client = GetParent();
    // This window is the last one if it is the MDI client's first child and has no siblings. The
    // test must come before the base class call, while the window is still in that list.
    if (client && client->GetWindow(GW_CHILD) == this && !GetWindow(GW_HWNDNEXT) &&
        !GetWindow(GW_HWNDPREV)) {
        if (CStatusBar* status = MainStatusBar(); status && status->GetCount() >= 4)
            for (UINT pane : kFormatPanes) {
                UINT id = 0, style = 0;
                int width = 0;
                status->GetPaneInfo(int(pane), id, style, width);
                status->SetPaneInfo(int(pane), id, SBPS_DISABLED, width);
            }
    }
    CMDIChildWnd::OnDestroy();
}

LRESULT VSplitterFrame::OnActivationChange(WPARAM wParam, LPARAM lParam) {
    // The activation is handled first and its result kept, so that the button update cannot change
    // what is returned.
    LRESULT result = OnMDIActivateMessage(wParam, lParam);
    if (VToolBarSite* tools = CWavorin32Doc::GetToolBarSite())
        tools->UpdateAllButtons(CWavorin32Doc::GetActiveWaveDoc());
    return result;
}

void VSplitterFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    CMDIChildWnd::OnGetMinMaxInfo(info);
    // The base class fills in the defaults first; the minimum height then replaces its value and
    // the minimum width stays.
    info->ptMinTrackSize.y = 150;
}
