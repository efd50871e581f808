// The editor's tool bar: a control bar drawn entirely from skin images. Its spots are the
// transport, file, edit and effect buttons, the mixer launcher, the time display, two level
// meters, a logo and a drag icon; a click goes straight to the active document's operations or
// to a frame command.
#pragma once
#include <afxext.h>

#include <atomic>
#include <mutex>

#include "holder.h"
#include "kmapi.h"
#include "wavdoc.h"

// Spot ids; each is also the string holding the spot's tool tip after a line break, and the
// help context of its What's This entry.
enum : WORD {
    IDS_TB_FADE_OUT = 119,
    IDS_TB_PLAY = 1022,
    IDS_TB_START = 1023,
    IDS_TB_STOP = 1024,
    IDS_TB_RECORD = 1025,
    IDS_TB_PAUSE = 1026,
    IDS_TB_END = 1027,
    IDS_TB_NEW = 1028,
    IDS_TB_OPEN = 1029,
    IDS_TB_SAVE = 1030,
    IDS_TB_CUT = 1031,
    IDS_TB_COPY = 1032,
    IDS_TB_PASTE = 1033,
    IDS_TB_MIX_PASTE = 1034,
    IDS_TB_PLAY_CLIPBOARD = 1035,
    IDS_TB_ERASE = 1036,
    IDS_TB_DELETE = 1037,
    IDS_TB_CROP = 1038,
    IDS_TB_UNDO = 1039,
    IDS_TB_REDO = 1040,
    IDS_TB_SCALE = 1041,
    IDS_TB_ECHO = 1042,
    IDS_TB_GATE = 1043,
    IDS_TB_NORMALIZE = 1044,
    IDS_TB_FADE_IN = 1045,
    IDS_TB_REVERSE = 1046,
    IDS_TB_DC_OFFSET = 1047,
    IDS_TB_MIXER = 1048,
    IDS_TB_TIME_FRAME = 1049,
    IDS_TB_TIME = 1050,
    IDS_TB_LOGO = 1051,
    IDS_TB_METER_FRAME = 1052,
    IDS_TB_LEFT_METER = 1053,
    IDS_TB_RIGHT_METER = 1054,
    IDS_TB_DRAG = 1055,
    IDS_TB_PLAY_PAUSE = 1081,
    IDS_TB_STATE = 1082,
};

// Resources and commands the bar uses.
#define IDS_TB_NO_WAVE_IN 146
#define IDR_TB_MENU 284
#define IDR_TB_MIXER_MENU 286
#define ID_TB_WHATS_THIS 32811
#define ID_TB_SET_MIXER_APP 32822
#define ID_TB_PLAY_CLIPBOARD 32796
#define TB_HELP_BAR 5000

// The time display's text without a document.
#define TB_NO_TIME "   :  :   "

class KM_API SpottedToolBar : public CControlBarSpotHolder, public VToolBarSite {
    DECLARE_DYNAMIC(SpottedToolBar)
  public:
    SpottedToolBar();
    ~SpottedToolBar() override;

    // Creates the bar window as a child of the frame: the control-bar style from `style`
    // (hidden while a document is active in place when id is the frame's tool-bar id), the
    // window style from its upper 16 bits.
    BOOL CreateToolBar(CWnd* parent, DWORD style, UINT id);
    // The bar of the application's main window; none when it has none.
    static SpottedToolBar* GetFrameToolBar();

    // The bar is exactly as large as its background.
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    void OnSpotNotify(CSpot* spot, UINT code, UINT zero, LPARAM extra) override;
    UINT GetBackgroundImageId() override;
    BOOL CreateSpots() override;

    // Button states; a document of none means the active one.
    void UpdateAllButtons(CWavorin32Doc* document) override;
    void UpdateTransportButtons();
    void UpdateSelectionButtons(CWavorin32Doc* document) override;
    void UpdatePasteButtons(CWavorin32Doc* document) override;
    void UpdateUndoButtons(CWavorin32Doc* document) override;
    void UpdateEffectButtons(CWavorin32Doc* document) override;
    void EnableSaveButton(BOOL enable) override;

    // Displays. Callable from any thread: off the bar's own thread the value is handed to it
    // and only the latest one is shown.
    void ShowTime(DWORD sample, CWavorin32Doc* document) override;
    void ShowLevels(LONG left, LONG right) override;
    void ShowLevels(LONG left, LONG right, CWavorin32Doc* document);
    void SetLevelsAlways(BOOL on) override { m_levelsAlways = on; }
    // The time text of a sample position at a rate.
    static CString FormatTime(DWORD sample, DWORD samplesPerSecond);

    void TogglePlayStop() override;
    void PlayActive();
    void LaunchMixer();

    // The first "logo.*" with a "bmp" or "bmz" extension in the folder; empty when none.
    static CString FindLogoFile(LPCSTR folder);
    // The logo spot shows the folder's logo file, else the built-in logo.
    void ShowLogo(LPCSTR folder);

    LONG GetLayout() const { return m_layout; }
    // Hands the documents' tool-bar site back to the bar that had it before this one, when that
    // bar still exists.
    void LeaveSite();
    CBlinker& GetBlinker() { return m_blinker; }

    afx_msg void OnRButtonDown(UINT keys, CPoint pt);
    afx_msg LRESULT OnDisplayUpdate(WPARAM, LPARAM);
    afx_msg void OnDestroy();

  protected:
    void BuildStandardLayout();
    void BuildCompactLayout();
    void StandbyRecord();
    void SetSpotValue(WORD id, LONG value);
    void EnableSpot(WORD id, BOOL enable);
    BOOL OnUiThread();
    // Sets the displays on the bar's thread (no hand-over).
    void ApplyTime(DWORD sample, CWavorin32Doc* document);
    void ApplyLevels(LONG left, LONG right, BOOL always);
    void PostDisplayUpdate();

    std::atomic<BOOL> m_levelsAlways{FALSE};
    CBlinker m_blinker;
    LONG m_layout = 1;
    VToolBarSite* m_previousSite = nullptr;

    // Values handed over from other threads; only the latest counts.
    std::mutex m_pendingLock;
    BOOL m_timePending = FALSE;
    CString m_pendingTime;
    BOOL m_levelsPending = FALSE;
    LONG m_pendingLeft = 0, m_pendingRight = 0;
    BOOL m_pendingAlways = FALSE;
    BOOL m_updatePosted = FALSE;

    DECLARE_MESSAGE_MAP()
};

// The shell's "open" of a file with the show-default state; keeps the shell's result.
class KM_API VShellExecuteOpen {
  public:
    BOOL Execute(HWND owner, LPCSTR file, LPCSTR parameters, LPCSTR folder, int show);
    INT_PTR m_result = 0;
};

// The system's message text for an error number; empty when the system has none.
KM_API CString SystemErrorText(DWORD number);
