// The framework's wrappers of the common controls: up-down, trackbar, progress bar, tab control,
// tool tips, status window, list view and image lists.
#pragma once
#include <afxwin.h>
#include <commctrl.h>

// The framework's windows and controls declare Create with parameters of their own, hiding
// the base class's virtual Create, as the framework does on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

class AFX_API CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
  public:
    // The qualified CWnd::Create is needed because this Create hides the base one. The null is the
    // window text, which an up-down control has no use for.
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(UPDOWN_CLASSA, nullptr, style, r, parent, id); }
    // The lower bound travels as an unsigned WPARAM and is read back as an int, so a negative one
    // survives: -5 arrives as -5. An upper bound below the lower one is allowed and makes the up
    // arrow count down.
    void SetRange(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void SetRange32(int lower, int upper) { SetRange(lower, upper); }
    // The control writes both ends straight through these pointers before the call returns.
    void GetRange(int& lower, int& upper) const {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    int SetPos(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS32)); }
    // The result is the previous buddy, not the one just set. A null argument sends a null handle.
    CWnd* SetBuddy(CWnd* buddy) { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr)))); }
    CWnd* GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
    // accel points to count entries, which the control expects in ascending order of nSec.
    BOOL SetAccel(int count, UDACCEL* accel) { return static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel))); }
};

class AFX_API CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(TRACKBAR_CLASSA, nullptr, style, r, parent, id); }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // TRUE moves the thumb on screen at once. The control sends the parent no scroll message for a
    // position set this way, so a caller that depends on its scroll handler must run that work
    // itself.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    // Two messages carry full 32-bit bounds, where the single TBM_SETRANGE packs both into 16-bit
    // halves and could not hold 0 to 100000. The first never redraws, so the control repaints at
    // most once, with both ends in place.
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE) {
        SendMessage(TBM_SETRANGEMIN, FALSE, minPos);
        SendMessage(TBM_SETRANGEMAX, redraw, maxPos);
    }
    void GetRange(int& minPos, int& maxPos) const {
        minPos = static_cast<int>(SendMessage(TBM_GETRANGEMIN));
        maxPos = static_cast<int>(SendMessage(TBM_GETRANGEMAX));
    }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    // Takes effect only on a trackbar created with TBS_AUTOTICKS. A frequency of 10 over 0 to 100
    // puts a tick at every tenth position.
    void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
};

class AFX_API CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(PROGRESS_CLASSA, nullptr, style, r, parent, id); }
    // Goes through the 32-bit message although the bounds are shorts, so a negative bound keeps
    // its sign.
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    // Returns the position before the change. A value outside the range is moved to the nearer
    // end.
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Moves by the amount given to SetStep, and starts over from the beginning once the maximum is
    // passed. Returns the old position.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class AFX_API CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(WC_TABCONTROLA, nullptr, style, r, parent, id); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previously selected index, or -1 if there was none. The control sends no
    // TCN_SELCHANGE for a selection made by message, so the caller must switch the visible page
    // itself.
    int SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item))); }
    LONG InsertItem(int item, LPCSTR text) {
        TCITEMA tc{};
        tc.mask = TCIF_TEXT;
        // The same structure also serves for reading text, so its pointer is not const; on
        // insertion the control only reads the string.
        tc.pszText = const_cast<LPSTR>(text);
        return static_cast<LONG>(SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&tc)));
    }
    BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(item))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
};

class AFX_API CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
  public:
    BOOL Create(CWnd* parent, DWORD style = 0) {
        // With WS_POPUP the parent's handle becomes the owner, not a containing window. Position
        // and size stay at their defaults because the tip places and sizes itself when it shows.
        return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr);
    }
    // A tool for a child window (id 0) or a rectangle of the window with an id.
    BOOL AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        // TTF_SUBCLASS lets the tip watch the tool's mouse messages itself, so these tools need no
        // RelayEvent. TTF_IDISHWND tells it to read uId as a window handle.
        ti.uFlags = TTF_SUBCLASS | (rect ? 0 : TTF_IDISHWND);
        // A rectangle belongs to wnd itself, while a whole-window tool belongs to wnd's parent.
        // For a button without a rectangle, hwnd is the button's parent and uId the button's
        // handle; for a view with a rectangle and id 7, hwnd is the view and uId is 7. wnd must be
        // non-null and already created.
        ti.hwnd = rect ? wnd->m_hWnd : ::GetParent(wnd->m_hWnd);
        ti.uId = rect ? id : reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
        // A copy in client coordinates of wnd; it does not follow later layout changes.
        if (rect) ti.rect = *rect;
        ti.lpszText = const_cast<LPSTR>(text);
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, on); }
    void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

class AFX_API CStatusBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CStatusBarCtrl)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(STATUSCLASSNAMEA, nullptr, style, r, parent, id); }
    BOOL SetText(LPCSTR text, int pane, int type) {
        // The pane index sits in the low byte and the drawing type in the bits above it: pane 1
        // with SBT_NOBORDERS is 0x0101.
        return static_cast<BOOL>(SendMessage(SB_SETTEXTA, static_cast<WPARAM>(pane | type), reinterpret_cast<LPARAM>(text)));
    }
    // Each entry is the right edge of a part in client coordinates, and -1 runs to the window's
    // border. {100, 200, -1} gives parts 0 to 100, 100 to 200, and the rest.
    BOOL SetParts(int count, int* widths) {
        return static_cast<BOOL>(SendMessage(SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(widths)));
    }
};

// Owns its image list handle: the destructor destroys whatever is still held, so a handle that
// must outlive the object has to be taken out with Detach.
class AFX_API CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
  public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        return Attach(::ImageList_Create(cx, cy, flags, initial, grow));
    }
    // Takes over ownership. A null handle returns FALSE and changes nothing, which is how Create
    // reports failure. Call it on an empty object, since the stored handle is replaced without
    // being destroyed.
    BOOL Attach(HIMAGELIST h) {
        if (!h) return FALSE;
        m_hImageList = h;
        return TRUE;
    }
    HIMAGELIST Detach() {
        HIMAGELIST h = m_hImageList;
        m_hImageList = nullptr;
        return h;
    }
    // Detach clears the member before the list is destroyed, so a repeated call, or the destructor
    // after an explicit one, finds null and returns FALSE.
    BOOL DeleteImageList() { return m_hImageList ? ::ImageList_Destroy(Detach()) : FALSE; }
    int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
    // The number of images follows from the bitmap's width: a 64-pixel strip in a list 16 wide
    // adds four. The result is the index of the first, or -1 on failure. The pixels are copied, so
    // the caller keeps both bitmaps.
    int Add(CBitmap* bitmap, CBitmap* mask) {
        return ::ImageList_Add(m_hImageList, bitmap ? HBITMAP(*bitmap) : nullptr, mask ? HBITMAP(*mask) : nullptr);
    }
    int Add(CBitmap* bitmap, COLORREF mask) { return ::ImageList_AddMasked(m_hImageList, bitmap ? HBITMAP(*bitmap) : nullptr, mask); }
    BOOL Draw(CDC* dc, int image, POINT p, UINT style) { return ::ImageList_Draw(m_hImageList, image, dc->m_hDC, p.x, p.y, style); }
};

class AFX_API CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(WC_LISTVIEWA, nullptr, style, r, parent, id); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int InsertColumn(int col, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1) {
        LVCOLUMNA c{};
        // A negative width leaves out LVCF_WIDTH, so the control ignores the -1 stored in cx
        // below. A width of 0 is passed on and gives a column of no width.
        c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
        c.fmt = format;
        c.cx = width;
        c.pszText = const_cast<LPSTR>(heading);
        return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
    }
    // Returns the index the row really got, or -1. In a sorting list it can differ from item, so
    // use the result for later SetItemText calls.
    int InsertItem(int item, LPCSTR text) {
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        it.iItem = item;
        it.pszText = const_cast<LPSTR>(text);
        return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    }
    BOOL SetItemText(int item, int sub, LPCSTR text) {
        LVITEMA it{};
        // The row goes in WPARAM, so only the column is set here; column 0 is the item's own
        // label.
        it.iSubItem = sub;
        it.pszText = const_cast<LPSTR>(text);
        return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
    }
    CString GetItemText(int item, int sub) const {
        // Zero-filled, so a failed read returns an empty string. The terminator takes one place,
        // which cuts texts longer than 511 characters.
        char text[512] = {};
        LVITEMA it{};
        it.iSubItem = sub;
        it.pszText = text;
        it.cchTextMax = 512;
        SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
        return CString(text);
    }
    // Rows after this one move up by one index, so delete several from the highest index down.
    BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    // The search begins after start, so -1 includes the first row. Feeding each result back in
    // visits every match until -1 comes back.
    int GetNextItem(int start, int flags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags)); }
    // Changes only the bits in mask: state 0 with mask LVIS_SELECTED deselects and leaves the
    // focus alone. An item of -1 applies to all rows.
    BOOL SetItemState(int item, UINT state, UINT mask) {
        LVITEMA it{};
        it.stateMask = mask;
        it.state = state;
        return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
    }
    UINT GetItemState(int item, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask)); }
};

#pragma GCC diagnostic pop
