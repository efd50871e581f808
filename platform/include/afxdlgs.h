// The framework's property sheets and pages over the common controls' property sheet.
#pragma once
#include <afxwin.h>
#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>

// The framework's windows and controls declare Create with parameters of their own, hiding
// the base class's virtual Create, as the framework does on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

class CPropertySheet;

class AFX_API CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
  public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    explicit CPropertyPage(LPCSTR templateName, UINT captionId = 0);
    ~CPropertyPage() override;

    // Activation: true lets the page show. Deactivation: false keeps the page (its data did
    // not validate). Apply: true accepts the changes.
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    void OnOK() override;
    void OnCancel() override;
    void SetModified(BOOL changed = TRUE);
    void CancelToClose();
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    PROPSHEETPAGEA m_psp;
    CStringA m_strCaption;
    BOOL m_bFirstSetActive = TRUE;
};

class AFX_API CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
  public:
    CPropertySheet();
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    // Modal: IDOK when the user confirmed, IDCANCEL otherwise, -1 when the sheet failed.
    virtual INT_PTR DoModal();
    // Modeless; with WS_CHILD in the style, nested in the parent (a dialog) as a control.
    virtual BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
    virtual BOOL OnInitDialog();

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const {
        return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
    }
    int GetPageIndex(CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    void SetTitle(LPCSTR title, UINT style = 0);
    CWnd* GetTabControl() const;
    void PressButton(int button) { SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button)); }
    // False keeps the tabs in one row that scrolls sideways instead of stacking rows.
    void EnableStackedTabs(BOOL stacked) { m_bStacked = stacked; }
    void EndDialog(int result);

    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);

    PROPSHEETHEADERA m_psh;
    CStringA m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    UINT m_nStartPage = 0;
    DWORD m_dwStyle = 0, m_dwExStyle = 0;
    BOOL m_bModeless = FALSE;
    BOOL m_bStacked = TRUE;

  protected:
    std::vector<CPropertyPage*> m_pages;
    std::vector<PROPSHEETPAGEA> m_records;  // the pages' records handed to the sheet
    void BuildHeader(bool modeless);
    DECLARE_MESSAGE_MAP()
};

// The open and save dialogs of the common dialogs.
class AFX_API CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
  public:
    // The filter is "label|pattern|label|pattern||".
    explicit CFileDialog(BOOL open, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                         CWnd* parent = nullptr);
    ~CFileDialog() override;
    INT_PTR DoModal() override;
    // While the dialog shows, the name it holds now; afterwards the name chosen.
    CString GetPathName() const { return CString(PathName()); }
    CStringA PathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // The names chosen with OFN_ALLOWMULTISELECT, one after another.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // With a hook or a child template (m_ofn.lpTemplateName and OFN_ENABLETEMPLATE) the object
    // is attached to the child dialog: its controls, data exchange and these notifications.
    virtual BOOL OnFileNameOK();  // true refuses the chosen name
    virtual void OnTypeChange();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnInitDone();
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    OPENFILENAMEA m_ofn;
    BOOL m_bOpenFileDialog;

  protected:
    std::vector<char> m_file;    // the name buffer the dialog fills
    CStringA m_strFilter;        // with its "|" made zero characters
    CStringA m_strDefExt;
    CStringA m_strPath;
    std::vector<CStringA> m_paths;  // every chosen path, in order
    void Collect();
};

#pragma GCC diagnostic pop
