// The panes of a document window: the base view both share (visible range, zoom, selection,
// cursor, pixel and sample mapping, off-screen painting, edit commands), the waveform pane,
// and the overview strip with its ruler strip and container.
#pragma once
#include <afxext.h>
#include <afxmt.h>
#include <afxole.h>

#include "kmapi.h"
#include "ruler.h"
#include "wavdoc.h"

// Holds the window classes through which a document's samples are shown and picked with the mouse.
// One base class keeps the range, selection and position fields and answers the document through
// the VDocPane interface, so the waveform pane and the overview differ by what they override:
// range setting, ruler format, channel drawing and cursor drawing. Those two panes point at each
// other with plain pointers, and the container holds the overview together with its ruler strip.
// Input arrives through MFC message maps, while the document reaches a pane through the VDocPane
// overrides.
class VAudioStream;
class VOverView;
class VMainWaveView;

// Private message the views send to the main frame when one of them goes away.
constexpr UINT WM_KM_VIEWCLOSED = 0x465;

// CView has to stay the first base, because MFC's message maps and window casts need the CWnd part
// leftmost. The VDocPane part therefore sits at a different address, so convert between the two
// with real C++ casts and not by reinterpreting the pointer. CView deletes itself after its window
// is destroyed, so views must be created with new.
class KM_API CWavorin32View : public CView, public VDocPane {
    DECLARE_DYNAMIC(CWavorin32View)
  public:
    CWavorin32View();
    ~CWavorin32View() override;

    // The cast is unchecked, so this pane may be attached to a CWavorin32Doc only. Until a
    // document is attached the result is null.
    CWavorin32Doc* GetDocument() const { return static_cast<CWavorin32Doc*>(m_pDocument); }
    VAudioStream* GetStream() const;
    DWORD GetLength() const;

    // Added virtual operations; the base versions do nothing.
    virtual LONG SetVisibleRange(DWORD first, DWORD last, DWORD = 0, DWORD = 0);
    virtual void SetRulerFormat(int format);
    virtual void UpdateCompanionPane() {}
    virtual void DrawChannel(CDC* dc, const CRect& band, const CRect& clip, BOOL firstChannel);
    virtual void DrawCursor(CDC* dc);

    void OnDraw(CDC* dc) override;
    // The sender can be null: CView's own OnInitialUpdate calls this with a null sender, hint 0
    // and no hint object.
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

    // The document's side of a pane.
    BOOL IsMainPane() const override { return FALSE; }
    // Fills both references straight from the fields and returns 0 in every case, so the return
    // value carries no information about whether anything is selected.
    LONG GetSelection(DWORD& first, DWORD& last) const override {
        first = selStart, last = selEnd;
        return 0;
    }
    void SetSelection(DWORD first, DWORD last, int mode, DWORD extra1 = 0,
                      DWORD extra2 = 0) override;
    DWORD GetPaneStartPosition() const override { return startPosition; }
    void SetStartPosition(DWORD pos) override;
    DWORD GetPanePlayPosition() const override { return playPosition; }
    void SetPlayPosition(DWORD pos) override;
    void SetCursorPosition(DWORD pos);
    void RedrawCursor();
    // The column is signed because a captured mouse can report positions left of the client area,
    // such as -5, whereas the returned sample position is unsigned and cannot express them.
    DWORD PixelToSample(int x, BOOL clamp);
    int SampleToPixel(DWORD s);
    VRulerBase* CreateRuler(int format, int height, int top, int leftMargin, int rightMargin,
                            CWnd* target, int originX = 0, int originY = 0);
    void AttachRuler(VRulerBase* ruler);
    void ReadViewColors();
    static int ReadRulerPreference();
    // Inverts a rectangle on the screen at once and keeps a later paint from repeating it.
    void InvertAndValidate(CDC* dc, const CRect& rect);
    int ClientWidth();

    // Mouse and other messages.
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    // The mouse and size handlers are not virtual. A derived class that declares the same name
    // hides this one, and the message map search starts at the most derived class, so the base
    // handler then runs only if it is called explicitly.
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnKillFocus(CWnd* wnd);
    afx_msg void OnClose();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnDestroy();

    // Edit commands.
    afx_msg void OnEditCommand(UINT id);
    // MFC calls the update handlers when a menu opens and during idle time for toolbars, so they
    // need to stay quick and free of side effects.
    afx_msg void OnUpdateSelectionCommand(CCmdUI* ui);
    afx_msg void OnUpdatePaste(CCmdUI* ui);
    afx_msg void OnUpdateUndo(CCmdUI* ui);
    afx_msg void OnUpdateRedo(CCmdUI* ui);
    afx_msg void OnUpdateSave(CCmdUI* ui);
    afx_msg void OnUpdateRulers(CCmdUI* ui);
    afx_msg void OnRulers(UINT id);
    afx_msg void OnLoopToSelection();

    int rulerFormat = 0;
    // Positions are unsigned 32-bit values, so check the order before subtracting: with first 20
    // and last 10, last - first wraps to 4294967286 instead of giving -10.
    DWORD firstVisible = 0, lastVisible = 0;
    // A floating ratio, since a whole number would lose part of most zoom levels: 1000 samples
    // across 300 pixels is about 3.33. It starts at 0.0 and must not be used as a divisor before a
    // range has been set.
    double samplesPerPixel = 0.0;
    DWORD selStart = 0, selEnd = 0;
    DWORD playPosition = 0, startPosition = 0, cursorPosition = 0;
    BOOL cursorShown = FALSE;
    BOOL dragging = FALSE;
    CPoint anchorPoint{0, 0};
    COLORREF peakColor = 0, waveColor = 0, backgroundColor = 0, loopColor = 0;
    COLORREF centreLineColor = 0;
    // Starts at the largest DWORD while cursorPosition starts at 0, so the two differ until this
    // field is first assigned.
    DWORD drawnCursorPosition = 0xFFFFFFFF;
    VRulerBase* ruler = nullptr;
    BOOL painted = FALSE;
    BOOL ignoreNextClick = FALSE;
    // A CCriticalSection may be entered again by the thread that already owns it, but each entry
    // needs its own matching release.
    CCriticalSection paintLock;

  protected:
    BOOL IsStopped() const;
    DECLARE_MESSAGE_MAP()
};

class KM_API VMainWaveView : public CWavorin32View {
    DECLARE_DYNCREATE(VMainWaveView)
  public:
    VMainWaveView();
    ~VMainWaveView() override;

    LONG SetVisibleRange(DWORD first, DWORD last, DWORD = 0, DWORD = 0) override;
    void SetRulerFormat(int format) override;
    void UpdateCompanionPane() override;
    void DrawChannel(CDC* dc, const CRect& band, const CRect& clip, BOOL firstChannel) override;
    void DrawCursor(CDC* dc) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnInitialUpdate() override;
    // The ANSI structure matches CView's virtual function only in a build without UNICODE; in a
    // Unicode build the override keyword makes this line fail to compile.
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    void ZoomIn();
    void ZoomOut();
    // The one override that answers TRUE; the overview inherits FALSE from the base, which lets
    // the document tell the two apart through VDocPane.
    BOOL IsMainPane() const override { return TRUE; }
    void InvalidateLoopStartMarker(BOOL useStored) override;
    void InvalidateLoopEndMarker(BOOL useStored) override;

    // Windows delivers the thumb position in 16 bits, so pos cannot exceed 65535 and cannot carry
    // a large sample position directly.
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);

    // A plain pointer that does not follow the other view's lifetime. It is null until linked and
    // must be cleared when that view goes away, as must mainView on the other side.
    VOverView* overview = nullptr;
    double scrollFraction = 0.0;
    BOOL scrolling = FALSE;
    HCURSOR markerCursor = nullptr;
    HCURSOR arrowCursor = nullptr;
    LONG loopEndColumn = 0;
    LONG loopStartColumn = 0;
    BOOL draggingLoopEnd = FALSE;
    BOOL draggingLoopStart = FALSE;

  protected:
    CScrollBar* ScrollBar();
    CWnd* SplitterButton(UINT id);
    void UpdateScrollBar(DWORD first);
    BOOL LoopMarkersOn();
    BOOL LoopFields(LONG& start, LONG& end);
    HCURSOR currentCursor = nullptr;
    DECLARE_MESSAGE_MAP()
};

class KM_API VOverView : public CWavorin32View {
    DECLARE_DYNCREATE(VOverView)
  public:
    VOverView();
    ~VOverView() override;

    LONG SetVisibleRange(DWORD first, DWORD last, DWORD = 0, DWORD = 0) override;
    void SetRulerFormat(int format) override;
    void DrawChannel(CDC* dc, const CRect& band, const CRect& clip, BOOL firstChannel) override;
    void DrawCursor(CDC* dc) override;
    void OnDraw(CDC* dc) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    LONG SetVisibleBox(DWORD first, DWORD last, DWORD = 0, DWORD = 0);
    LONG SetMainRange(DWORD first, DWORD last, DWORD = 0, DWORD = 0);
    void MoveVisibleBox(DWORD s);
    void EndBoxDrag();

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCancelBoxDrag();
    // The empty body accepts the message's arguments and moves nothing.
    afx_msg void OnHScroll(UINT, UINT, CScrollBar*) {}
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);

    struct BoxGrab {
        DWORD first, grabbed;
    };
    VMainWaveView* mainView = nullptr;
    // Kept apart from the inherited firstVisible and lastVisible, so the box can change without
    // altering the range the overview itself displays.
    DWORD boxFirst = 0, boxLast = 0;
    // Null until a grab is allocated, so test it before reading either member.
    BoxGrab* boxGrab = nullptr;
    HCURSOR moveCursor = nullptr;
    HCURSOR arrowCursor = nullptr;

  protected:
    HCURSOR currentCursor = nullptr;
    DECLARE_MESSAGE_MAP()
};

// The thin strip above the overview that carries the overview's ruler; dragging across it
// zooms the waveform pane to the dragged stretch.
class KM_API VOverViewRuler : public CDialog {
  public:
    VOverViewRuler() = default;
    BOOL Create(CWnd* parent);
    VOverView* Overview();

    afx_msg void OnPaint();
    // Returning TRUE tells Windows the background is done, so OnPaint has to cover the whole
    // invalid area itself or old pixels remain.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // A window in a dialog gets arrow keys and similar input only if its answer here asks for
    // them; otherwise the dialog manager may consume them before OnKeyDown.
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    // CDialog's version ends the dialog, so without this empty override pressing Enter could hide
    // the strip.
    void OnOK() override {}
    void OnCancel() override;
    void EndBandDrag();

    // Starts at -1 because 0 is a valid client column and could not stand for an unset edge.
    int bandStart = -1, bandEnd = -1;
    DECLARE_MESSAGE_MAP()
};

class KM_API VOverViewContainer : public CView {
    DECLARE_DYNCREATE(VOverViewContainer)
  public:
    VOverViewContainer() = default;
    ~VOverViewContainer() override;
    // CView declares OnDraw pure virtual, so a body is required even though the container draws
    // nothing of its own; its child windows paint themselves.
    void OnDraw(CDC*) override {}
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);

    VOverView* overviewPane = nullptr;
    // Unlike a CView, this CDialog does not delete itself when its window is destroyed, so it has
    // to be freed explicitly.
    VOverViewRuler* rulerStrip = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Files dropped onto the main frame open as documents, in the order of the list. The drop is
// answered as a copy: the source keeps its files.
class KM_API VOleDropTarget : public COleDropTarget {
  public:
    // These callbacks arrive only after the target has been registered with a window, and the
    // object must outlive that registration.
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override;
    // OLE calls this only if the last drag-over answer was something other than DROPEFFECT_NONE.
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
};

// The waveform pane of the active document; none without an active document window.
KM_API VMainWaveView* GetActiveWaveView();
