// Spots: windowless skin controls inside a holder window (holder.h). A spot draws itself from
// skin images or text and answers the mouse and key events its holder routes to it; clickable
// spots report presses and clicks through the holder's OnSpotNotify.
#pragma once
#include <afxwin.h>
#include <afxtempl.h>
#include <shellapi.h>

#include "image.h"

// Declares the controls that share one holder window in place of windows of their own. A spot
// combines a clamped value and a text from ValueHolder with a rectangle, an id and virtual event
// handlers from CSpot; pictures, slide shows, meters and clickable spots derive from it. HitTest
// decides whether a point belongs to a spot, the mouse and key handlers take the events, and Paint
// draws into the DC of the paint structure. State changes go through methods that take the holder,
// because only the holder knows the window to invalidate.
class CSpotHolder;

// Flag bits of a spot.
enum : DWORD {
    // Left wins when both alignment bits are set, as DrawSpotText tests it first.
    SPOT_TEXT_LEFT = 0x001,
    SPOT_TEXT_RIGHT = 0x002,  // with both clear the text is centred
    // Takes precedence over the other format bits: DrawSpotText then looks at neither alignment,
    // wrapping, clipping nor shortening.
    SPOT_TEXT_JUSTIFIED = 0x008,
    SPOT_TEXT_WRAP = 0x010,  // word-wrapped with an end ellipsis; else one centred line
    SPOT_FOCUSABLE = 0x020,
    SPOT_HIT_RECT = 0x080,  // a button is hit anywhere in its rectangle
    // When clear, the text is drawn with DT_NOCLIP and may run outside its rectangle.
    SPOT_TEXT_CLIP = 0x100,
    SPOT_TEXT_TIP = 0x200,    // a text wider than the spot is also its tip
    SPOT_TEXT_WHOLE = 0x400,  // never shortened with "..."
};

// Font codes of ValueHolder.
enum : INT_PTR { SPOT_FONT_LCD = -4, SPOT_FONT_SYSTEM = -1, SPOT_FONT_SYSTEM2 = -2 };

// Notification codes a spot sends its holder.
enum : UINT {
    SPN_CLICK = 1,
    SPN_TOGGLED = 3,
    SPN_PRESSED = 5,
    SPN_RELEASED = 6,
    SPN_LEFT = 7,
    SPN_BACK = 8,
    SPN_FRAME = 9,
    SPN_SETFOCUS = 12,
    SPN_KILLFOCUS = 13,
    SPN_DROPFILES = 25,
    SPN_RTOGGLED = 26,
    SPN_RPRESSED_TOGGLED = 27,
};

// The value, range, text and text format of a spot.
class ValueHolder {
  public:
    virtual ~ValueHolder() = default;
    virtual void SetRange(LONG minimum, LONG maximum);
    // Knows no window and so repaints nothing; the three-argument overload of CSpot adds the
    // repaint. Returns the previous value.
    LONG SetValue(LONG value);
    void SetMinimum(LONG minimum);
    // Never ends up below the minimum, so set the minimum first when both change.
    void SetMaximum(LONG maximum);
    // Repaints nothing. A font handle given as the code is only stored, and nothing in this class
    // deletes it.
    void SetTextFormat(INT_PTR fontCode, COLORREF color) {
        m_fontCode = fontCode;
        m_textColor = color;
    }

    DWORD m_flags = 0;
    LONG m_value = 0;
    LONG m_min = 0;
    // With the defaults each non-negative value is accepted and a negative one becomes 0.
    LONG m_max = 0x7FFFFFFF;
    COLORREF m_textColor = 0;
    // 0 draws with whatever font the DC has, the SPOT_FONT codes pick known fonts, and any other
    // number is used as a font handle.
    INT_PTR m_fontCode = 0;
    // Pixels added to the right and bottom of the text rectangle while drawing; hit tests and
    // repaints keep the spot's own size.
    LONG m_extRight = 0;
    LONG m_extDown = 0;
    // Emptied by each SetValue, so it holds a text only when one was set after the last value.
    CString m_text;

  protected:
    // Both ends belong to the range: for 0 to 100, -5 gives 0, 100 stays and 150 gives 100.
    LONG Clamp(LONG v) const { return v < m_min ? m_min : v > m_max ? m_max : v; }
};

// A concrete spot must supply HitShape and Paint; the rest has a default. CObject forbids copying,
// so spots are passed and stored by pointer. Positions are client coordinates of the holder's
// window.
class CSpot : public CObject, public ValueHolder {
    DECLARE_DYNAMIC(CSpot)
  public:
    CSpot(WORD id, int x, int y, int width, int height, DWORD flags);
    ~CSpot() override;

    // Refines a hit for shapes that do not fill their rectangle: it returns the spot that is hit,
    // or null. The base HitTest calls it only after its own rectangle check.
    virtual CSpot* HitShape(CPoint pt, int flag) = 0;
    virtual void OnLButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt);
    virtual void OnLButtonUp(CSpotHolder* holder, UINT keys, CPoint pt);
    virtual void OnRButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt);
    virtual void OnRButtonUp(CSpotHolder* holder, UINT keys, CPoint pt);
    virtual void OnLButtonDblClk(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt);
    virtual void OnMouseMove(CSpotHolder* holder, UINT keys, CPoint pt);
    virtual void OnDropFiles(CSpotHolder* holder, HDROP drop);
    virtual void OnTick(CSpotHolder* holder);
    virtual void OnSetFocus(CSpotHolder* holder, CSpot* previous);
    virtual void OnKillFocus(CSpotHolder* holder, CSpot* next);
    virtual BOOL OnKey(CSpotHolder* holder, UINT key, BOOL down, UINT repeat, UINT flags,
                       BOOL first);
    virtual BOOL OnChar(CSpotHolder* holder, UINT ch, UINT repeat, UINT flags);
    virtual void OnCreate(CSpotHolder* holder);
    virtual void DrawFocus(CSpotHolder* holder, PAINTSTRUCT* paint);
    // Virtual as well, so a class can replace the whole test; an override that does not call the
    // base has to check the flag and the rectangle itself.
    virtual CSpot* HitTest(CPoint pt, int flag);
    // The holder's window by default; a spot that wraps a real child window can return that one.
    virtual HWND GetFocusWindow(CSpotHolder* holder);
    virtual void SetText(CSpotHolder* holder, LPCSTR text, BOOL redraw);
    // Hides the one-argument overload of ValueHolder, which a using declaration below brings back.
    // That one is not virtual, so calling it skips the repaint and also the work of any class that
    // overrides this method.
    virtual LONG SetValue(CSpotHolder* holder, LONG value, BOOL redraw);
    // Virtual, so a derived class may report something other than m_value; callers should ask here
    // and not read the field.
    virtual LONG GetValue();
    virtual CString GetText();
    virtual void StoreText(LPCSTR text);
    virtual void SetRange(CSpotHolder* holder, LONG minimum, LONG maximum);
    virtual void SetPosition(CPoint pt, CSpotHolder* holder, BOOL redraw);
    virtual CString GetTipText();
    virtual CString GetStatusText();
    virtual BOOL IsEnabled();
    // Does nothing in the base, where IsEnabled always answers TRUE; a spot that can be disabled
    // overrides both.
    virtual void Enable(CSpotHolder* holder, BOOL enable);
    virtual void Paint(CSpotHolder* holder, PAINTSTRUCT* paint) = 0;

    using ValueHolder::SetRange;
    using ValueHolder::SetValue;

    void InvalidateSpot(CSpotHolder* holder, BOOL erase = TRUE);
    BOOL ContainsPoint(CPoint pt) const {
        // All four edges count as inside: with x = 10 and width 20, both 10 and 30 hit, so two
        // adjoining spots both contain their common edge.
        return pt.x >= m_x && pt.x <= m_x + m_width && pt.y >= m_y && pt.y <= m_y + m_height;
    }
    BOOL OverlapsPaint(const RECT& rc) const {
        // Touching edges count as overlap, so a spot may be painted once too often but is not
        // missed at a border.
        return m_x <= rc.right && m_x + m_width >= rc.left && m_y <= rc.bottom &&
               m_y + m_height >= rc.top;
    }
    // GDI leaves out the right and bottom edges of this rectangle, whereas ContainsPoint includes
    // them.
    CRect GetRect() const { return CRect(m_x, m_y, m_x + m_width, m_y + m_height); }
    // Draws the spot's text in the rectangle with its font, colour and flags.
    void DrawSpotText(CSpotHolder* holder, HDC dc, CRect rc);

    // Writing these directly leaves the old picture on screen; SetPosition invalidates both
    // places.
    int m_x, m_y, m_width, m_height;
    WORD m_id;
    // Also overwritten by SetText when SPOT_TEXT_TIP is set and the text is wider than the spot.
    CString m_tip;
    CString m_status;
};

// Text without any picture. It has no handlers of its own, so mouse events reach the empty
// defaults of CSpot.
class CVTextSpot : public CSpot {
    DECLARE_DYNAMIC(CVTextSpot)
  public:
    CVTextSpot(WORD id, int x, int y, int width, int height, DWORD flags);
    CSpot* HitShape(CPoint pt, int flag) override;
    void Paint(CSpotHolder* holder, PAINTSTRUCT* paint) override;
};

class CVPicture : public CSpot {
    DECLARE_DYNAMIC(CVPicture)
  public:
    CVPicture(WORD id, int x, int y, int width, int height, DWORD flags);
    ~CVPicture() override;
    virtual BOOL SetImage(WORD id);
    BOOL SetImageFromFile(LPCSTR path);
    CSpot* HitShape(CPoint pt, int flag) override;
    void Paint(CSpotHolder* holder, PAINTSTRUCT* paint) override;

    // Null until an image is set, so code using the picture has to allow for none.
    CImage* m_image = nullptr;

  protected:
    BOOL Adopt(CImage* image);
};

class CVHotPicture : public CVPicture {
    DECLARE_DYNAMIC(CVHotPicture)
  public:
    CVHotPicture(WORD id, int x, int y, int width, int height, DWORD flags);
    // Replaces the full hit test and not just the shape, so the flag and rectangle rules of CSpot
    // apply only as far as this override keeps them.
    CSpot* HitTest(CPoint pt, int flag) override;
    void OnLButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
};

class CVSlideShow : public CSpot {
    DECLARE_DYNAMIC(CVSlideShow)
  public:
    CVSlideShow(WORD id, int x, int y, int width, int height, DWORD flags);
    ~CVSlideShow() override;
    virtual LONG NextFrame();
    void AddFrame(CImage* image);
    BOOL AddFrame(WORD id);
    CSpot* HitShape(CPoint pt, int flag) override;
    void OnTick(CSpotHolder* holder) override;
    void Paint(CSpotHolder* holder, PAINTSTRUCT* paint) override;

    int m_targetX, m_targetY;
    int m_stepX = 0, m_stepY = 0;
    LONG m_loopFrame = 0;
    // The array holds bare pointers, and removing or destroying its elements does not release the
    // images behind them.
    CTypedPtrArray<CPtrArray, CImage*> m_frames;
};

// Named ahead because the meter stores pointers to lamps, while the full class needs CVBtn, which
// comes further down.
class CVLed;

class CVVu : public CSpot {
    DECLARE_DYNAMIC(CVVu)
  public:
    CVVu(WORD id, int x, int y, int width, int height, DWORD flags);
    ~CVVu() override;
    virtual void SetupSegments(int count, LONG minimum, LONG maximum, const WORD* onIds,
                               const WORD* offIds);
    void CreateSegments(CSpotHolder* holder, LONG minimum, LONG maximum, int count,
                        const WORD* onIds, const WORD* offIds, const SIZE* cell = nullptr);
    CSpot* HitShape(CPoint pt, int flag) override;
    // Callers holding a CSpot pointer reach this override through the three-argument form only;
    // the one-argument form changes the number and leaves the segments as they are.
    LONG SetValue(CSpotHolder* holder, LONG value, BOOL redraw) override;
    void Paint(CSpotHolder* holder, PAINTSTRUCT* paint) override;
    using CSpot::SetValue;

    // Destroying the array does not destroy the lamps it points to.
    CTypedPtrArray<CPtrArray, CVLed*> m_segments;
    int m_count = 0;
    // Bare pointers without a length, so an array stored here has to outlive its use by the meter.
    const WORD* m_onIds = nullptr;
    const WORD* m_offIds = nullptr;
};

// Adds no member functions or fields of its own beyond the runtime class, and takes over the
// constructors of CVVu.
class CVHorzVu : public CVVu {
    DECLARE_DYNAMIC(CVHorzVu)
  public:
    using CVVu::CVVu;
};

// The text as drawn in a width: unchanged when narrower, else its first characters and "..."
// (none of them when not even one fits).
CString FitSpotText(HDC dc, const CString& text, int width);

// A skin font, made by CreateSkinFont and deleted with the object.
class CVFont : public CFont {
  public:
    ~CVFont() override;
};

// Creates a skin font: size in points (or pixels with the flag), face and family, with the
// overrides the control library's profile "qctl.ini" gives.
HFONT CreateSkinFont(int size, LPCSTR name, int style, BYTE pitchAndFamily, BOOL pixelHeight);
// The shared font for those arguments, made on first use; names differing in case share one.
CVFont* GetSkinFont(int size, LPCSTR name, int style, BYTE pitchAndFamily, BOOL pixelHeight);

// ---- clickable spots ----

class CHotSpot : public CSpot {
    DECLARE_DYNAMIC(CHotSpot)
  public:
    CHotSpot(WORD id, int x, int y, int width, int height, DWORD flags);

    virtual void DoLButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt, BOOL notify);
    virtual void DoLButtonUp(CSpotHolder* holder, UINT keys, CPoint pt, BOOL notify);
    virtual void DoRButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt, BOOL notify);
    virtual void DoRButtonUp(CSpotHolder* holder, UINT keys, CPoint pt, BOOL notify);
    virtual void DoLButtonDblClk(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt, BOOL notify);
    virtual void OnPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt);
    virtual void OnReleased(CSpotHolder* holder, UINT keys, CPoint pt);
    virtual void OnDblPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt);
    virtual void OnRPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt);
    virtual void OnRReleased(CSpotHolder* holder, UINT keys, CPoint pt);
    virtual void OnCancel(CSpotHolder* holder);
    virtual void OnDragMove(CSpotHolder* holder, UINT keys, CPoint pt);
    virtual BOOL IsMouseIgnored();
    virtual void CancelPress(CSpotHolder* holder);
    virtual BOOL ReleasesOnLeave(CSpot* under);
    virtual void ShowPressed(CSpotHolder* holder, BOOL inside, CPoint pt);

    CSpot* HitShape(CPoint pt, int flag) override;
    // Overridden beside HitShape, so a change to the hit rules of clickable spots may have to be
    // made in both.
    CSpot* HitTest(CPoint pt, int flag) override;
    void OnLButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnLButtonUp(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void OnRButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnRButtonUp(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void OnLButtonDblClk(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnMouseMove(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void OnDropFiles(CSpotHolder* holder, HDROP drop) override;
    void OnKillFocus(CSpotHolder* holder, CSpot* next) override;

    CSpot* m_armed = nullptr;
    BOOL m_outside = TRUE;

  private:
    void Press(CSpotHolder* holder, CPoint pt, BOOL notify);
    void Release(CSpotHolder* holder, BOOL notify);
};

class CVBtn : public CHotSpot {
    DECLARE_DYNAMIC(CVBtn)
  public:
    CVBtn(WORD id, int x, int y, int width, int height, DWORD flags);
    ~CVBtn() override;
    virtual BOOL SetImages(WORD normal, WORD pressed);
    virtual BOOL IsPressed();
    virtual CImage* GetCurrentImage();

    CSpot* HitShape(CPoint pt, int flag) override;
    void OnPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnReleased(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void OnCancel(CSpotHolder* holder) override;
    void ShowPressed(CSpotHolder* holder, BOOL inside, CPoint pt) override;
    BOOL IsMouseIgnored() override;
    BOOL OnKey(CSpotHolder* holder, UINT key, BOOL down, UINT repeat, UINT flags,
               BOOL first) override;
    void DrawFocus(CSpotHolder* holder, PAINTSTRUCT* paint) override;
    void Paint(CSpotHolder* holder, PAINTSTRUCT* paint) override;

    // A second flag word. The SPOT_TEXT bits that drawing and SetText test are in the inherited
    // m_flags, so setting them here has no effect on the text.
    DWORD m_btnFlags;
    // Both images start as null; a button can exist and be asked to paint before SetImages has
    // run.
    CImage* m_normal = nullptr;
    CImage* m_pressed = nullptr;
    LONG m_state = 0;

  protected:
    static CImage* TryImage(WORD id);
    void ReleaseImages();
};

class CVBtnToggle : public CVBtn {
    DECLARE_DYNAMIC(CVBtnToggle)
  public:
    CVBtnToggle(WORD id, int x, int y, int width, int height, DWORD flags, LONG mode);
    ~CVBtnToggle() override;
    // Hides the two-image overload, which the using declaration brings back. That one has no
    // parameter for the latched image, so a toggle that needs all three must come through here.
    virtual BOOL SetImages(WORD normal, WORD pressed, WORD latched, CSpotHolder* holder);
    using CVBtn::SetImages;

    CImage* GetCurrentImage() override;
    LONG SetValue(CSpotHolder* holder, LONG value, BOOL redraw) override;
    // Overridden together with SetValue, so a toggle's value should be read through this method
    // and not from m_value.
    LONG GetValue() override;
    void OnPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnReleased(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void OnRPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnRReleased(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void ShowPressed(CSpotHolder* holder, BOOL inside, CPoint pt) override;
    void OnCancel(CSpotHolder* holder) override;
    using CSpot::SetValue;

    LONG m_mode;
    CImage* m_latched = nullptr;
    LONG m_prevState = 0;

  private:
    void Change(CSpotHolder* holder, LONG state, UINT code);
    void PressStep(CSpotHolder* holder, UINT code);
    void ReleaseStep(CSpotHolder* holder, UINT code);
};

class CVBtnDisabled : public CVBtn {
    DECLARE_DYNAMIC(CVBtnDisabled)
  public:
    CVBtnDisabled(WORD id, int x, int y, int width, int height, DWORD flags);
    ~CVBtnDisabled() override;
    // The third id belongs to the disabled look. As in the toggle, the inherited two-image
    // overload stays callable but cannot name that image.
    virtual BOOL SetImages(WORD normal, WORD pressed, WORD disabled);
    using CVBtn::SetImages;

    CImage* GetCurrentImage() override;
    // Together with Enable this gives real meaning to the pair that CSpot leaves fixed at TRUE.
    BOOL IsEnabled() override;
    void Enable(CSpotHolder* holder, BOOL enable) override;
    void OnPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) override;
    void OnReleased(CSpotHolder* holder, UINT keys, CPoint pt) override;
    void ShowPressed(CSpotHolder* holder, BOOL inside, CPoint pt) override;

    CImage* m_disabled = nullptr;
    // A new button starts enabled. Change it through Enable, which gets the holder and so has a
    // window to repaint; a bare write does not repaint.
    BOOL m_enabled = TRUE;
};

// A two-state lamp: a segment of the level meters.
class CVLed : public CVBtn {
    DECLARE_DYNAMIC(CVLed)
  public:
    CVLed(WORD id, int x, int y, int width, int height, DWORD flags);
    CSpot* HitShape(CPoint pt, int flag) override;
    // Overrides the form that takes a holder; the using declaration keeps the one-argument form
    // visible, which changes the value without a repaint.
    LONG SetValue(CSpotHolder* holder, LONG value, BOOL redraw) override;
    using CSpot::SetValue;
};
