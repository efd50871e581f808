// The patch editor's application object, its main dialog (the hub every page and dialog
// reaches through the application) and the property sheet that fills the dialog.
#pragma once
#include <afxdlgs.h>
#include <afxwin.h>
#include <zelcom32.h>

// The editor's classes and hub values are used by the program and by the tests.
#define ZELEDIT_API __attribute__((visibility("default")))

class CZelProgram;
class CZelKeymap;
class CZelSampleHdr;

// The common base of the main sheet's four pages.
class ZELEDIT_API CZelPropertyPage : public CPropertyPage {
  public:
    explicit CZelPropertyPage(UINT templateId) : CPropertyPage(templateId) {}
};

// The four pages, each declared in its own header under pages/.
class CZelBankPage;
class CZelPatchPage;
class CZelLayerPage;
class CZelKeymapPage;

class ZELEDIT_API CZelPropSheet : public CPropertySheet {
  public:
    explicit CZelPropSheet(CWnd* parent);
    ~CZelPropSheet() override;
    BOOL DestroyWindow() override;
    BOOL OnInitDialog() override;

    CZelBankPage* m_bankPage = nullptr;
    CZelPatchPage* m_patchPage = nullptr;
    CZelLayerPage* m_layerPage = nullptr;
    CZelKeymapPage* m_keymapPage = nullptr;

  private:
    void DeletePages();
};

class ZELEDIT_API CZelEditDlg : public CDialog {
  public:
    CZelEditDlg();
    ~CZelEditDlg() override;

    void UpdateStatusLine();
    void ShowResultError(DWORD code);
    void ApplySavedSynthSettings();
    bool SelectSynth(DWORD index);
    void QuitEditor();
    void ShowWavError(DWORD code);
    // The Bank page fills both of its lists again.
    void RefreshBankLists();

    DWORD m_synthId = 0;
    DWORD m_scratchId = 0;
    HWND m_ownWindow = nullptr;
    HWND m_lastPageWindow = nullptr;
    VersionInfo m_version{};
    DWORD m_sampleMemory = 0;
    HMIDIOUT m_midiOut = nullptr;
    DWORD m_helpContext = 0;
    DWORD m_auditionEnabled = 0;
    DWORD m_auditionInput = 0;
    DWORD m_starting = 1;
    DWORD m_synthCount = 0;
    char m_bankFolder[MAX_PATH] = {};
    CMenu m_synthMenu;
    CZelPropSheet* m_sheet = nullptr;
    DWORD m_layerReload = 1;
    CZelProgram* m_program = nullptr;
    CZelKeymap* m_keymap = nullptr;
    CZelSampleHdr* m_sampleHdr = nullptr;
    int m_currentLayer = 0;
    HICON m_icon = nullptr;

    BOOL OnInitDialog() override;

  protected:
    bool StartSynthApi();
    void FitAroundSheet();
    afx_msg LRESULT OnZelcomStatus(WPARAM, LPARAM);
    afx_msg LRESULT OnZelcomProgress(WPARAM, LPARAM);
    afx_msg LRESULT OnZelcomUpdateRam(WPARAM, LPARAM);
    afx_msg void OnActivateApp(BOOL active, DWORD thread);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    afx_msg void OnOpenBank();
    afx_msg void OnSaveBank();
    afx_msg void OnAudition();
    afx_msg void OnTuning();
    afx_msg void OnPreferences();
    afx_msg void OnAbout();
    afx_msg void OnGetSynthState();
    afx_msg void OnRefreshWaves();
    afx_msg void OnQuietSynth();
    afx_msg void OnHelpContents();
    afx_msg void OnContextHelp();
    afx_msg void OnShowData(UINT id);
    afx_msg void OnRename(UINT id);
    afx_msg void OnQuickSampleLoad();
    afx_msg void OnLoadWavFile();
    afx_msg void OnSysExDump();
    afx_msg void OnCopyLayer(UINT id);
    afx_msg void OnKeymapOption(UINT id);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    // The WAV dialog and checks shared by the two sample loads; false when the load ends.
    bool AskWavFile(CStringA& path, BOOL* hasLoop, int* channels);
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    void OnOK() override {}
    void OnCancel() override {}

    UINT m_lastMenuItem = 0;
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelEditApp : public CWinApp {
  public:
    CZelEditApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL ProcessMessageFilter(int code, LPMSG msg) override;

    CZelEditDlg* m_mainDialog = nullptr;
    HMODULE m_controlLibrary = nullptr;
    bool m_quit = false;
    bool m_closing = false;
    HACCEL m_accelerators = nullptr;
    char m_profilePath[252] = {};

  protected:
    void LoadStartupBank();
    // The framework's help command: help on the dialog that is open now.
    afx_msg void OnEditorHelp();
    DECLARE_MESSAGE_MAP()
};

// The running editor's application object.
ZELEDIT_API CZelEditApp* ZelEditApp();

// The full path of zelcom.ini, built at start-up. Values of the library are reached through
// functions: a program that linked them as data would hold copies of its own.
ZELEDIT_API const char* ZelcomIniPath();
// 512 sample slots, or 1024 when the synthesizer's configuration reports more than 100000.
ZELEDIT_API UINT SampleSlotLimit();
