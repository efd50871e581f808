// The preferences: a modal property sheet with the General, Edit and View pages, each showing
// settings of the DEFAULT section (and the mixer program of the application's profile) and
// writing them back when the sheet is confirmed after the page was shown.
#pragma once
#include <afxcmn.h>
#include <afxdlgs.h>

#include "kmapi.h"

// Resource ids of the preferences.
#define IDD_PREFS_GENERAL 129
#define IDD_PREFS_VIEW 130
#define IDD_PREFS_EDIT 131
#define IDS_PROGRAM_FILTER 103
#define IDS_PREFERENCES 61216

// Fills a dialog's placeholder texts: every child whose id has a string in the current resource
// module gets that string, then the window gets the caption string.
KM_API void LocalizeDialog(HWND wnd, UINT captionId);
// The module whose strings and page templates the preferences use: the language library when
// the application made it the resource module, else the editor's own library.
KM_API HINSTANCE PrefsResourceModule();

// A button that shows a colour and lets the user choose another with the standard colour
// dialog; a change is reported to the parent with message 0x465 (wParam the button's id).
class KM_API KitWellButton : public CButton {
  public:
    static constexpr UINT kColorChanged = WM_USER + 101;
    KitWellButton() = default;
    ~KitWellButton() override;
    BOOL Attach(CWnd* parent, UINT id);
    COLORREF GetColor() const { return m_color; }
    void SetColor(COLORREF color);
    // The colour dialog's flags: start from the current colour, custom colours shown.
    virtual DWORD GetColorDialogFlags();
    // Opens the colour dialog; true when the user chose a colour.
    BOOL ChooseNewColor();
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    afx_msg BOOL OnClicked();
    DECLARE_MESSAGE_MAP()
  public:
    COLORREF m_color = 0;
    COLORREF m_custom[16] = {};
};

// An edit with a browse button beside it: for a folder, or for a file with a filter.
class KM_API VBrowseEdit : public CEdit {
  public:
    enum Kind { Folder, File };
    explicit VBrowseEdit(Kind kind) : m_kind(kind) {}
    BOOL Attach(CWnd* parent, UINT id);
    void SetFilter(LPCSTR filter) { m_filter = filter; }
    // Asks the user for a folder or file; the choice replaces the text.
    BOOL Browse();
    UINT GetButtonId() const { return m_buttonId; }
    void Show(BOOL show);

    Kind m_kind;
    CString m_filter;  // "Description|pattern||"
    CButton m_button;
    UINT m_buttonId = 0;
};

class KM_API VUserGeneralPrefs : public CPropertyPage {
    DECLARE_DYNCREATE(VUserGeneralPrefs)
  public:
    explicit VUserGeneralPrefs(LONG layout = 1);
    ~VUserGeneralPrefs() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
  public:
    CSpinButtonCtrl m_mruSpin;
    CButton m_maxApp;
    CButton m_maxView;
    LONG m_layout;
    VBrowseEdit m_mixer{VBrowseEdit::File};
};

class KM_API VUserEditPrefs : public CPropertyPage {
    DECLARE_DYNCREATE(VUserEditPrefs)
  public:
    VUserEditPrefs();
    ~VUserEditPrefs() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
  public:
    BOOL IsSnapToZero() const { return m_snapToZero; }

    // Set by the application: shows the free space of the temporary folder's drive again.
    static void (*s_refreshDiskSpace)();

    CSpinButtonCtrl m_undoSpin;
    CButton m_snap;
    CSpinButtonCtrl m_lowDiskSpin;
    BOOL m_snapToZero;
    VBrowseEdit m_temp{VBrowseEdit::Folder};
};

class KM_API VUserViewPrefs : public CPropertyPage {
    DECLARE_DYNCREATE(VUserViewPrefs)
  public:
    // The well of the view page: starts the colour dialog from the current colour only.
    class VKitWellButton : public KitWellButton {
      public:
        ~VKitWellButton() override;
        DWORD GetColorDialogFlags() override;
    };
    enum RulerFormat { Samples = 0, Time = 1, Seconds = 2 };

    VUserViewPrefs();
    ~VUserViewPrefs() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnColorChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
  public:
    LONG GetRulerFormat() const { return m_rulerFormat; }

    LONG m_rulerFormat;
    VKitWellButton m_wells[4];  // background, wave, peak, loop
};

class KM_API VUserPrefs : public CPropertySheet {
    DECLARE_DYNAMIC(VUserPrefs)
  public:
    VUserPrefs(UINT captionId, CWnd* parent, UINT selectPage = 0);
    ~VUserPrefs() override;
    DECLARE_MESSAGE_MAP()
  public:
};

// What the main frame's command 32826 does: the sheet with its three pages, run modally.
KM_API void ShowPreferences(CWnd* frame, LONG layout);
