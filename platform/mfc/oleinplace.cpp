// A server document edited in place inside its container's window: activation through the
// client site, the menus merged into the container's, the tool bars in the border space of the
// container's frame, and deactivation giving everything back.
#include <afxole.h>

#include <vector>

#include "zel/afx_app.h"

namespace {

// The framework's stand-in for a container window: a frame object on the handle, never
// subclassed, so the container's own window procedure keeps running.
CFrameWnd* ContainerFrame(HWND hwnd, BOOL* owned) {
    *owned = FALSE;
    // No window gives no frame, and the caller's flag is already FALSE, so nothing will be deleted
    // later.
    if (!hwnd) return nullptr;
    // A container window that already has a framework frame in this process is used as it stands.
    // The flag stays FALSE, which tells PostNcDestroy of the in-place frame to leave that object
    // alone.
    if (auto* existing = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(hwnd))) return existing;
    auto* frame = new CFrameWnd;
    if (!frame->Attach(hwnd)) {
        delete frame;
        return nullptr;
    }
    *owned = TRUE;
    return frame;
}

// A snapshot of the bars on a frame. ActivateInPlace takes one before OnCreateControlBars, and
// AdoptBars compares the list with it afterwards to find the bars the object added.
std::vector<CControlBar*> BarsOf(CFrameWnd* frame) {
    std::vector<CControlBar*> bars;
    if (!frame) return bars;
    for (POSITION pos = frame->m_listControlBars.GetHeadPosition(); pos;)
        bars.push_back(static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos)));
    return bars;
}

// Releases and clears in one step, so a second pass over the same member finds null and does
// nothing.
template <class T>
void ReleaseInto(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// Brings the document to the in-place state without its menus and tools, which ActivateUI adds.
// The members are filled near the end, once nothing can fail any more; until then the locals own
// the interfaces and the failure branch gives them all back.
BOOL COleServerDoc::ActivateInPlace() {
    // Already in place: what is left to do is the user interface, if it is not up yet.
    if (m_pInPlaceFrame) return m_bUIActive || ActivateUI();
    if (!m_lpClientSite || !m_pDocTemplate || !m_pDocTemplate->m_pOleFrameClass) return FALSE;
    IOleInPlaceSite* site = nullptr;
    if (FAILED(
            m_lpClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site))) ||
        !site)
        return FALSE;
    // CanInPlaceActivate refuses with S_FALSE, which is a success code, so it is compared with
    // S_OK. Once OnInPlaceActivate has succeeded, each failure below must be answered with
    // OnInPlaceDeactivate.
    if (site->CanInPlaceActivate() != S_OK || FAILED(site->OnInPlaceActivate())) {
        site->Release();
        return FALSE;
    }
    HWND parent = nullptr;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* doc = nullptr;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    HWND frameWnd = nullptr, docWnd = nullptr;
    bool context = SUCCEEDED(site->GetWindow(&parent)) && parent &&
                   SUCCEEDED(site->GetWindowContext(&frame, &doc, &pos, &clip, &info)) && frame &&
                   SUCCEEDED(frame->GetWindow(&frameWnd)) && frameWnd;
    // The container may have no separate document window. A missing one is no failure: the object
    // then works with the frame window alone.
    if (context && doc && FAILED(doc->GetWindow(&docWnd))) docWnd = nullptr;
    COleIPFrameWnd* ip = nullptr;
    if (context) {
        BOOL autoDelete = m_bAutoDelete;
        m_bAutoDelete = FALSE;  // a frame that fails must not take the document with it
        ip = dynamic_cast<COleIPFrameWnd*>(
            m_pDocTemplate->CreateOleFrame(CWnd::FromHandle(parent), this, TRUE));
        m_bAutoDelete = autoDelete;
    }
    if (ip) {
        ip->m_pMainFrame = ContainerFrame(frameWnd, &ip->m_bOwnMainFrame);
        // Some containers name the same window twice. It gets one frame object, so the bars are
        // not negotiated twice for it.
        if (docWnd && docWnd != frameWnd)
            ip->m_pDocFrame = ContainerFrame(docWnd, &ip->m_bOwnDocFrame);
        std::vector<CControlBar*> mainBefore = BarsOf(ip->m_pMainFrame),
                                  docBefore = BarsOf(ip->m_pDocFrame);
        if (!ip->m_pMainFrame || !ip->OnCreateControlBars(ip->m_pMainFrame, ip->m_pDocFrame)) {
            // The bars made before the failure are adopted too: the frame destroys its adopted
            // bars in OnDestroy, so none stay behind on the container's windows.
            ip->AdoptBars(ip->m_pMainFrame, mainBefore);
            ip->AdoptBars(ip->m_pDocFrame, docBefore);
            // Destroying the frame removes its view from the document. The flag makes
            // OnChangedViewList ignore that, since a document left without views would otherwise
            // be closed.
            m_bDeactivating = TRUE;
            ip->DestroyWindow();
            m_bDeactivating = FALSE;
            ip = nullptr;
        } else {
            ip->AdoptBars(ip->m_pMainFrame, mainBefore);
            ip->AdoptBars(ip->m_pDocFrame, docBefore);
            // The bars stay hidden until the object is active in the user interface.
            for (CControlBar* bar : ip->m_bars) bar->ShowWindow(SW_HIDE);
        }
    }
    // Undoes the steps taken so far: the interfaces from GetWindowContext are released, and the
    // site hears OnInPlaceDeactivate to match its OnInPlaceActivate.
    if (!ip) {
        ReleaseInto(frame);
        ReleaseInto(doc);
        site->OnInPlaceDeactivate();
        site->Release();
        return FALSE;
    }
    // From here the document owns the site and both window interfaces; OnDeactivate releases them.
    m_pInPlaceFrame = ip;
    ip->m_pServerDoc = this;
    m_lpInPlaceSite = site;
    m_lpFrame = frame;
    m_lpDocFrame = doc;
    // While the document is active in place, its in-place frame is the program's main window.
    if (CWinApp* app = AfxGetApp()) {
        // Kept so that OnDeactivate can put the former main window back.
        m_pSavedMainWnd = app->m_pMainWnd;
        app->m_pMainWnd = ip;
    }
    // The frame gets its place before the views have their initial update, and is shown last, so
    // it does not appear at an empty size.
    ip->RepositionFrame(&pos, &clip);
    m_pDocTemplate->InitialUpdateFrame(ip, this, FALSE);
    ip->ShowWindow(SW_SHOW);
    return TRUE;
}

// Adds menus, tools and focus to a document that is already in place. Returns TRUE when they are
// already there and FALSE when the document is not in place or the site refuses.
BOOL COleServerDoc::ActivateUI() {
    if (!m_pInPlaceFrame || m_bUIActive) return m_bUIActive;
    if (FAILED(m_lpInPlaceSite->OnUIActivate())) return FALSE;
    // Set before the calls into the container: OnResizeBorder and OnDocWindowActivate do nothing
    // while it is FALSE, and the container may call them from within the calls below.
    m_bUIActive = TRUE;
    BuildSharedMenu();
    // The wide copy of the title must live until both SetActiveObject calls are done, since the
    // pointer refers to its buffer.
    CStringW name(m_strTitle);
    LPCOLESTR title = reinterpret_cast<LPCOLESTR>(name.GetString());
    m_lpFrame->SetActiveObject(&m_xOleInPlaceActiveObject, title);
    if (m_lpDocFrame) m_lpDocFrame->SetActiveObject(&m_xOleInPlaceActiveObject, title);
    // The bars are shown before the border is negotiated, because NegotiateBorder passes over
    // hidden bars and would ask for no space.
    OnShowControlBars(m_pInPlaceFrame->m_pMainFrame, TRUE);
    if (m_pInPlaceFrame->m_pDocFrame) OnShowControlBars(m_pInPlaceFrame->m_pDocFrame, TRUE);
    NegotiateBorder(m_lpFrame, m_pInPlaceFrame->m_pMainFrame, nullptr);
    if (m_lpDocFrame && m_pInPlaceFrame->m_pDocFrame)
        NegotiateBorder(m_lpDocFrame, m_pInPlaceFrame->m_pDocFrame, nullptr);
    m_pInPlaceFrame->RecalcLayout();
    if (CView* view = m_pInPlaceFrame->GetActiveView())
        view->SetFocus();
    else
        m_pInPlaceFrame->SetFocus();
    return TRUE;
}

// The container's menu groups (File, Container, Window) come from the container; the object's
// groups (Edit, Object, Help) are the pop-ups of the in-place menu, in that order, separated by
// separators at its top level.
void COleServerDoc::BuildSharedMenu() {
    // Without an in-place menu the container keeps its own, and m_hSharedMenu stays null, so
    // DestroySharedMenu has nothing to undo.
    HMENU server = m_pDocTemplate->m_hMenuInPlaceServer;
    if (!server || !m_lpFrame) return;
    HMENU shared = ::CreateMenu();
    OLEMENUGROUPWIDTHS widths{};
    if (FAILED(m_lpFrame->InsertMenus(shared, &widths))) {
        // Whatever the container put in is its own: taken out before the menu goes.
        while (::GetMenuItemCount(shared) > 0) ::RemoveMenu(shared, 0, MF_BYPOSITION);
        ::DestroyMenu(shared);
        return;
    }
    widths.width[1] = widths.width[3] = widths.width[5] =
        0;  // the object's groups are counted here
    // The object's groups have the odd indexes 1, 3 and 5, the container's the even ones 0, 2 and
    // 4. Each separator in the in-place menu moves on by two, and anything after the third group
    // is left out.
    int group = 1;
    int n = ::GetMenuItemCount(server);
    for (int i = 0; i < n && group <= 5; i++) {
        HMENU sub = ::GetSubMenu(server, i);
        if (!sub) {
            if (::GetMenuState(server, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
                group += 2;
            continue;
        }
        // The pop-up goes after all earlier groups and after those already put in its own. With
        // container widths 1, 0, 1, 0, 1, 0 and one pop-up per object group, the positions are 1,
        // then 3, then 5: File, Edit, Container, Object, Window, Help.
        int at = 0;
        for (int g = 0; g <= group; g++) at += static_cast<int>(widths.width[g]);
        char text[128] = {};
        ::GetMenuStringA(server, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        ::InsertMenuA(shared, static_cast<UINT>(at), MF_BYPOSITION | MF_POPUP,
                      reinterpret_cast<UINT_PTR>(sub), text);
        widths.width[group]++;
    }
    m_hSharedMenu = shared;
    // The descriptor carries the final widths, from which OLE knows whose pop-up was opened and
    // which window gets its messages. It must be made after the last pop-up is counted.
    m_hOleMenu = ::OleCreateMenuDescriptor(shared, &widths);
    m_lpFrame->SetMenu(shared, m_hOleMenu, m_pInPlaceFrame->m_hWnd);
}

void COleServerDoc::DestroySharedMenu() {
    if (!m_hSharedMenu) return;
    // The container drops the shared menu before it is taken apart, so it never shows a menu whose
    // handle is gone.
    m_lpFrame->SetMenu(nullptr, nullptr, nullptr);
    // The object's pop-ups belong to the template's menu: they are taken out, not destroyed.
    HMENU server = m_pDocTemplate ? m_pDocTemplate->m_hMenuInPlaceServer : nullptr;
    // Runs from the end, so that a removal does not shift the entries still to be looked at.
    for (int i = ::GetMenuItemCount(m_hSharedMenu) - 1; i >= 0; i--) {
        HMENU sub = ::GetSubMenu(m_hSharedMenu, i);
        if (!sub || !server) continue;
        // Pop-ups are matched by handle. One that is not in the in-place menu is the container's
        // and stays for RemoveMenus; one left in place would be destroyed together with the shared
        // menu.
        for (int j = 0, n = ::GetMenuItemCount(server); j < n; j++)
            if (::GetSubMenu(server, j) == sub) {
                ::RemoveMenu(m_hSharedMenu, static_cast<UINT>(i), MF_BYPOSITION);
                break;
            }
    }
    m_lpFrame->RemoveMenus(m_hSharedMenu);
    ::DestroyMenu(m_hSharedMenu);
    ::OleDestroyMenuDescriptor(m_hOleMenu);
    m_hSharedMenu = nullptr;
    m_hOleMenu = nullptr;
}

// The bars take their edges inside the window's border rectangle; the space they need is asked
// for and, when granted, set. A container that grants nothing gets no bars.
void COleServerDoc::NegotiateBorder(IOleInPlaceUIWindow* window, CFrameWnd* site, LPCRECT given) {
    // Called with a given rectangle when the container has resized its border, and with null when
    // the window is to be asked for it.
    if (!window || !site || !m_pInPlaceFrame) return;
    RECT border{};
    if (given)
        border = *given;
    else if (FAILED(window->GetBorder(&border)))
        return;
    // Each bar answers WM_SIZEPARENT by cutting its strip from layout.rect, so the next bar sees
    // what the former ones left.
    AFX_SIZEPARENTPARAMS layout{};
    layout.rect = border;
    layout.bStretch = TRUE;
    bool any = false;
    for (CControlBar* bar : m_pInPlaceFrame->m_bars) {
        // The list holds the bars of both container windows; those on the other window or hidden
        // take no space here.
        if (!bar->m_hWnd || bar->GetParent() != site || !(bar->GetStyle() & WS_VISIBLE)) continue;
        bar->SendMessage(WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
        any = true;
    }
    // The widths are what the bars took from each side. A border of 0, 0, 800, 600 with a bar 28
    // high at the top leaves 0, 28, 800, 600, so the request is 0, 28, 0, 0.
    BORDERWIDTHS widths{layout.rect.left - border.left, layout.rect.top - border.top,
                        border.right - layout.rect.right, border.bottom - layout.rect.bottom};
    if (!any) {
        window->SetBorderSpace(&widths);  // all zero: the object needs no tools
        return;
    }
    if (window->RequestBorderSpace(&widths) == S_OK && SUCCEEDED(window->SetBorderSpace(&widths)))
        return;
    // The space was refused: the bars are hidden again and zero widths are set, so they do not
    // cover the container's own contents.
    for (CControlBar* bar : m_pInPlaceFrame->m_bars)
        if (bar->m_hWnd && bar->GetParent() == site) bar->ShowWindow(SW_HIDE);
    BORDERWIDTHS none{};
    window->SetBorderSpace(&none);
}

// Shows or hides the object's bars on one container window. SW_SHOWNA leaves the activation where
// it is.
void COleServerDoc::OnShowControlBars(CFrameWnd* pFrameWnd, BOOL bShow) {
    if (!m_pInPlaceFrame || !pFrameWnd) return;
    for (CControlBar* bar : m_pInPlaceFrame->m_bars)
        if (bar->m_hWnd && bar->GetParent() == pFrameWnd)
            bar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
}

void COleServerDoc::OnResizeBorder(LPCRECT lpRectBorder, LPOLEINPLACEUIWINDOW lpUIWindow,
                                   BOOL bFrame) {
    if (!m_pInPlaceFrame || !m_bUIActive || !lpUIWindow) return;
    // The flag tells which of the container's windows changed. NegotiateBorder returns at once if
    // the object has no frame for it.
    CFrameWnd* site = bFrame ? m_pInPlaceFrame->m_pMainFrame : m_pInPlaceFrame->m_pDocFrame;
    NegotiateBorder(lpUIWindow, site, lpRectBorder);
}

// Nothing changes with the activation of the container's frame; menus and bars follow its document
// window, in OnDocWindowActivate.
void COleServerDoc::OnFrameWindowActivate(BOOL) {}

// The document window of an MDI container lost or won the activation: the object's tools and
// menus go away with it and come back with it.
void COleServerDoc::OnDocWindowActivate(BOOL bActivate) {
    // Only an object with its user interface up has something to bring back or take away. The
    // shared menu is kept while the document window is inactive, so it is set again, not rebuilt.
    if (!m_pInPlaceFrame || !m_bUIActive) return;
    if (bActivate) {
        CStringW name(m_strTitle);
        m_lpFrame->SetActiveObject(&m_xOleInPlaceActiveObject,
                                   reinterpret_cast<LPCOLESTR>(name.GetString()));
        m_lpFrame->SetMenu(m_hSharedMenu, m_hOleMenu, m_pInPlaceFrame->m_hWnd);
        OnShowControlBars(m_pInPlaceFrame->m_pMainFrame, TRUE);
        NegotiateBorder(m_lpFrame, m_pInPlaceFrame->m_pMainFrame, nullptr);
    } else {
        OnShowControlBars(m_pInPlaceFrame->m_pMainFrame, FALSE);
        m_lpFrame->SetActiveObject(nullptr, nullptr);
        m_lpFrame->SetMenu(nullptr, nullptr, nullptr);
    }
}

void COleServerDoc::OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect) {
    if (m_pInPlaceFrame) m_pInPlaceFrame->RepositionFrame(lpPosRect, lpClipRect);
}

// TRUE means that the site took the call, not that the object has moved: the new place arrives
// through OnSetItemRects.
BOOL COleServerDoc::RequestPositionChange(LPCRECT lpPosRect) {
    if (!m_lpInPlaceSite || !lpPosRect) return FALSE;
    return SUCCEEDED(m_lpInPlaceSite->OnPosRectChange(lpPosRect));
}

// Undoes ActivateUI and leaves the document in place. The flag is cleared first, so a call back
// from the container finds the work done and returns. OnUIDeactivate comes last, when the object's
// menus and bars are gone and the container can restore its own.
void COleServerDoc::OnDeactivateUI(BOOL bUndoable) {
    if (!m_bUIActive) return;
    m_bUIActive = FALSE;
    if (m_pInPlaceFrame) {
        OnShowControlBars(m_pInPlaceFrame->m_pMainFrame, FALSE);
        if (m_pInPlaceFrame->m_pDocFrame) OnShowControlBars(m_pInPlaceFrame->m_pDocFrame, FALSE);
    }
    if (m_lpFrame) m_lpFrame->SetActiveObject(nullptr, nullptr);
    if (m_lpDocFrame) m_lpDocFrame->SetActiveObject(nullptr, nullptr);
    DestroySharedMenu();
    if (m_lpInPlaceSite) m_lpInPlaceSite->OnUIDeactivate(bUndoable);
}

// Ends the in-place state from whichever side it comes: the container, a verb, closing, the
// destructor or the frame's own destruction. A second call finds no frame and returns.
void COleServerDoc::OnDeactivate() {
    if (!m_pInPlaceFrame) return;
    // Must run while m_pInPlaceFrame and m_lpFrame are still set, as it needs them to hide the
    // bars and take the menu down.
    OnDeactivateUI(FALSE);
    COleIPFrameWnd* ip = m_pInPlaceFrame;
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == ip) app->m_pMainWnd = m_pSavedMainWnd;
    m_pSavedMainWnd = nullptr;
    // The frame takes its view with it; the document stays with the container. A frame that
    // is already going (with its container's window) finishes on its own.
    m_pInPlaceFrame = nullptr;
    m_bDeactivating = TRUE;
    // With the member already null, OnDestroy of the frame does not call back here. For a frame
    // that is already going, m_bDeactivating stays TRUE until its PostNcDestroy clears it.
    if (!ip->m_bGoing) {
        ip->DestroyWindow();
        m_bDeactivating = FALSE;
    }
    ReleaseInto(m_lpFrame);
    ReleaseInto(m_lpDocFrame);
    // The member is cleared before the site is called, so code reached from OnInPlaceDeactivate no
    // longer finds a site.
    IOleInPlaceSite* site = m_lpInPlaceSite;
    m_lpInPlaceSite = nullptr;
    if (site) {
        site->OnInPlaceDeactivate();
        site->Release();
    }
}

void COleServerDoc::OnChangedViewList() {
    if (m_bDeactivating) return;  // the in-place view went, the object did not
    CDocument::OnChangedViewList();
}

// ---- IOleInPlaceObject -------------------------------------------------------------------

STDMETHODIMP COleServerDoc::XOleInPlaceObject::QueryInterface(REFIID riid, void** ppv) {
    // The interface objects have no identity or count of their own: queries and references all go
    // to the document.
    return self->QueryDocInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) COleServerDoc::XOleInPlaceObject::AddRef() {
    return self->InternalAddRef();
}
STDMETHODIMP_(ULONG) COleServerDoc::XOleInPlaceObject::Release() {
    return self->InternalRelease();
}

// Fails with a null handle while the document is not in place.
STDMETHODIMP COleServerDoc::XOleInPlaceObject::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = self->m_pInPlaceFrame ? self->m_pInPlaceFrame->m_hWnd : nullptr;
    return *phwnd ? S_OK : E_FAIL;
}
STDMETHODIMP COleServerDoc::XOleInPlaceObject::ContextSensitiveHelp(BOOL fEnterMode) {
    return fEnterMode ? E_NOTIMPL : S_OK;
}

// A C++ exception must not leave a COM method. The pair turns it into the method's result, and an
// exception that carries a success code becomes E_FAIL, so the caller never takes it for success.
#define IP_TRY try {
#define IP_CATCH                                    \
    }                                               \
    catch (CException * e) {                        \
        HRESULT hr = zel::afx::TakeOleException(e); \
        return FAILED(hr) ? hr : E_FAIL;            \
    }

STDMETHODIMP COleServerDoc::XOleInPlaceObject::InPlaceDeactivate() {
    IP_TRY
    self->InternalAddRef();  // the site's calls during deactivation must not end the object
    self->OnDeactivate();
    // This may be the last reference, which closes and can delete an embedded document; nothing
    // after it may use self.
    self->InternalRelease();
    return S_OK;
    IP_CATCH
}
STDMETHODIMP COleServerDoc::XOleInPlaceObject::UIDeactivate() {
    IP_TRY
    self->InternalAddRef();
    // No undo state is kept, hence FALSE here and the refusal in ReactivateAndUndo.
    self->OnDeactivateUI(FALSE);
    self->InternalRelease();
    return S_OK;
    IP_CATCH
}
STDMETHODIMP COleServerDoc::XOleInPlaceObject::SetObjectRects(LPCRECT lprcPosRect,
                                                              LPCRECT lprcClipRect) {
    if (!lprcPosRect) return E_INVALIDARG;
    IP_TRY
    self->OnSetItemRects(lprcPosRect, lprcClipRect);
    return S_OK;
    IP_CATCH
}
STDMETHODIMP COleServerDoc::XOleInPlaceObject::ReactivateAndUndo() {
    return INPLACE_E_NOTUNDOABLE;
}

// ---- IOleInPlaceActiveObject -------------------------------------------------------------

STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::QueryInterface(REFIID riid, void** ppv) {
    return self->QueryDocInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) COleServerDoc::XOleInPlaceActiveObject::AddRef() {
    return self->InternalAddRef();
}
STDMETHODIMP_(ULONG) COleServerDoc::XOleInPlaceActiveObject::Release() {
    return self->InternalRelease();
}
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::GetWindow(HWND* phwnd) {
    // Both in-place interfaces answer with the same window.
    return self->m_xOleInPlaceObject.GetWindow(phwnd);
}
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::ContextSensitiveHelp(BOOL fEnterMode) {
    return fEnterMode ? E_NOTIMPL : S_OK;
}
// The container's message loop offers the object its accelerators first.
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::TranslateAccelerator(LPMSG lpmsg) {
    if (!lpmsg) return E_INVALIDARG;
    COleIPFrameWnd* ip = self->m_pInPlaceFrame;
    if (!ip || !ip->m_hWnd) return S_FALSE;
    // The frame's own table wins; the template's in-place table serves a frame that loaded none.
    // S_FALSE hands the message back to the container's loop, S_OK says that it was used up.
    HACCEL accel = ip->m_hAccelTable;
    if (!accel && self->m_pDocTemplate) accel = self->m_pDocTemplate->m_hAccelInPlaceServer;
    return accel && ::TranslateAcceleratorA(ip->m_hWnd, accel, lpmsg) ? S_OK : S_FALSE;
}
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::OnFrameWindowActivate(BOOL fActivate) {
    IP_TRY
    self->OnFrameWindowActivate(fActivate);
    return S_OK;
    IP_CATCH
}
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::OnDocWindowActivate(BOOL fActivate) {
    IP_TRY
    self->OnDocWindowActivate(fActivate);
    return S_OK;
    IP_CATCH
}
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::ResizeBorder(LPCRECT prcBorder,
                                                                  IOleInPlaceUIWindow* pUIWindow,
                                                                  BOOL fFrameWindow) {
    if (!prcBorder || !pUIWindow) return E_INVALIDARG;
    IP_TRY
    self->OnResizeBorder(prcBorder, pUIWindow, fFrameWindow);
    return S_OK;
    IP_CATCH
}
STDMETHODIMP COleServerDoc::XOleInPlaceActiveObject::EnableModeless(BOOL fEnable) {
    // The container switches the object's window off while it shows a modal dialog, and on again
    // after it.
    if (self->m_pInPlaceFrame && self->m_pInPlaceFrame->m_hWnd)
        self->m_pInPlaceFrame->EnableWindow(fEnable);
    return S_OK;
}
