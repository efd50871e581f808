/*
 * The editor's numeric fields: VSpinCtrl, an up-down control that keeps its own 32-bit value
 * and range and lets its parent format the value, and VNumEdit, its buddy edit, which filters
 * typed characters and commits the value on Return or when the focus leaves.
 */
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

/* To the spin's parent, wParam = the spin's id: lParam a SpinText to format (kind 1) or to
   parse (kind 0). */
#define WM_SPIN_FORMAT 0x480
/* To the spin's parent, wParam = the spin's id, lParam = the new value. */
#define WM_SPIN_CHANGED 0x481

#define SPIN_PARSE 0
#define SPIN_FORMAT 1

struct SpinText {
    CString text;
    int value;
    int kind;
};

/* Accepted characters of the buddy edit. */
#define SPIN_ACCEPT_ALL 0xFFFF
#define SPIN_ACCEPT_DIGITS 0x0001
#define SPIN_ACCEPT_SIGN 0x0002
#define SPIN_ACCEPT_POINT 0x0004

class VNumEdit;

class VSpinCtrl : public CSpinButtonCtrl {
  public:
    VSpinCtrl();
    ~VSpinCtrl() override;

    void SetRange(int minimum, int maximum, bool notify);
    void SetPos(int value, bool force);
    int GetPos() const { return m_value; }
    void SetStyle(bool sign, bool point, bool plain);
    void Show(bool notify);
    void Commit();
    void PreSubclassWindow() override;

    int m_min;
    int m_max;
    int m_value;
    WORD m_accepted;
    WORD m_textMode;
    VNumEdit* m_buddy;

  protected:
    afx_msg void OnDeltaPos(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void Notify();
};

class VNumEdit : public CEdit {
  public:
    explicit VNumEdit(VSpinCtrl* owner);
    /* Commits a changed text; true when there was one (the Return key is then consumed). */
    virtual BOOL OnReturn();

    VSpinCtrl* m_owner;

  protected:
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
