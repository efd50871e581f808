// The preferences sheet and its three pages.
#include "prefs.h"

#include <cstdlib>

#include "vsettings.h"

namespace {

// Lets the user change the editor's stored settings on three property pages. ShowPreferences
// builds the sheet and pages and runs them modally; each page loads its controls from
// VSectionDefault in OnInitDialog, turns on Apply from OnCommand and writes back in OnOK. Texts
// come from PrefsResourceModule, while a page's template may come from the editor's own module
// instead. Saving also reaches outside the sheet: the recent-file list is rebuilt and open views
// are redrawn, in each case after the new settings are stored.
CString LoadText(UINT id) {
    char text[512];
    int n = LoadStringA(PrefsResourceModule(), id, text, sizeof text);
    return n > 0 ? CString(text, n) : CString();
}

// A missing control yields an empty text, which ItemNumber then turns into 0.
CString ItemText(CWnd* page, UINT id) {
    CString text;
    if (CWnd* item = page->GetDlgItem(int(id))) item->GetWindowText(text);
    return text;
}

// Numbers are taken as typed: a leading signed whole number, 0 when there is none.
LONG ItemNumber(CWnd* page, UINT id) {
    return std::atol(ItemText(page, id));
}

void SetItemNumber(CWnd* page, UINT id, LONG value) {
    CString text;
    text.Format("%ld", long(value));
    page->SetDlgItemText(int(id), text);
}

// The module holding a page's template: the resource module when it has one, else the editor.
HINSTANCE TemplateModule(UINT id) {
    HINSTANCE res = PrefsResourceModule();
    if (FindResourceA(res, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */)) return res;
    return KmResourceModule();
}

// Every view of every open document draws again, reading colours and the ruler format anew.
void RedrawAllViews() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // The GetNext calls move the position on before the body uses the item, so the three loop
    // headers need no step of their own.
    for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
            CDocument* doc = tmpl->GetNextDoc(d);
            for (POSITION v = doc->GetFirstViewPosition(); v;) doc->GetNextView(v)->Invalidate();
        }
    }
}

// The recent-file list saved, dropped and read again with the new size, so the File menu
// shows the new number of entries at once.
void RebuildRecentFiles(LONG size) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pRecentFileList) return;
    CRecentFileList* old = app->m_pRecentFileList;
    // The new list gets its entries from the stored copy, so files opened since the last save
    // would be lost without this write. Going from 9 entries to 4 keeps the first four.
    old->WriteList();
    // The old list supplies the start number, section and entry format, so it can be deleted only
    // after this. A negative size counts as 0.
    CRecentFileList* fresh = new CRecentFileList(old->m_nStart, old->m_strSectionName,
                                                 old->m_strEntryFormat, size > 0 ? int(size) : 0);
    delete old;
    // The application owns the list from here on and deletes it when it ends.
    app->m_pRecentFileList = fresh;
    fresh->ReadList();
}

}  // namespace

// A resource handle that the application has set to some module other than the program itself
// wins; with no handle, or the program's own, the editor's module is used.
HINSTANCE PrefsResourceModule() {
    HINSTANCE res = AfxGetResourceHandle();
    return res && res != GetModuleHandleA(nullptr) ? res : KmResourceModule();
}

// A control's id doubles as the id of its string. Controls without a matching string keep the text
// of the template, and so does the caption. Just the direct children of the window are visited.
void LocalizeDialog(HWND wnd, UINT captionId) {
    HINSTANCE module = PrefsResourceModule();
    char text[512];
    for (HWND child = GetWindow(wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        // String ids have 16 bits, so ids outside 1 to 65535 cannot name one.
        if (id > 0 && id <= 0xFFFF && LoadStringA(module, UINT(id), text, sizeof text) > 0)
            SetWindowTextA(child, text);
    }
    if (LoadStringA(module, captionId, text, sizeof text) > 0) SetWindowTextA(wnd, text);
}

// ---- General ----

IMPLEMENT_DYNCREATE(VUserGeneralPrefs, CPropertyPage)
BEGIN_MESSAGE_MAP(VUserGeneralPrefs, CPropertyPage)
END_MESSAGE_MAP()

VUserGeneralPrefs::VUserGeneralPrefs(LONG layout)
    : CPropertyPage(IDD_PREFS_GENERAL), m_layout(layout) {
    // Set before the sheet creates the page, because the template is looked up in this module.
    m_psp.hInstance = TemplateModule(IDD_PREFS_GENERAL);
}
VUserGeneralPrefs::~VUserGeneralPrefs() = default;

void VUserGeneralPrefs::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, 1109, m_mruSpin);
    DDX_Control(dx, 1113, m_maxApp);
    DDX_Control(dx, 1114, m_maxView);
}

BOOL VUserGeneralPrefs::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the spin and check box members; they
    // cannot be used before it returns.
    CPropertyPage::OnInitDialog();
    // Comes before the values are filled in, as it would overwrite the text of a control whose id
    // also names a string.
    LocalizeDialog(m_hWnd, IDD_PREFS_GENERAL);
    VSectionDefault settings;
    m_mixer.Attach(this, 1106);
    m_mixer.SetWindowText(settings.GetMixer());
    m_mixer.SetFilter(LoadText(IDS_PROGRAM_FILTER));
    // In this layout the mixer edit is hidden but still holds its path, so OnOK writes the same
    // value back.
    if (m_layout == 4) {
        m_mixer.Show(FALSE);
        if (CWnd* label = GetDlgItem(1110)) label->ShowWindow(SW_HIDE);
    }
    m_mruSpin.SetRange(1, 9);
    SetItemNumber(this, 1108, settings.GetMRUSize());
    m_maxApp.SetCheck(settings.GetAutoMaxApp() ? BST_CHECKED : BST_UNCHECKED);
    m_maxView.SetCheck(settings.GetAutoMaxView() ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL VUserGeneralPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && (id == 1113 || id == 1114)) SetModified(TRUE);
    // Order matters: the file dialog opens just for the browse button's own click, and the page
    // counts as modified only when a file was picked.
    if (code == BN_CLICKED && id == m_mixer.GetButtonId() && m_mixer.Browse()) SetModified(TRUE);
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The framework calls this for Apply as well as for OK, so it can run more than once while the
// sheet is open.
void VUserGeneralPrefs::OnOK() {
    VSectionDefault settings;
    CString mixer;
    m_mixer.GetWindowText(mixer);
    settings.SetMixer(mixer);
    settings.SetAutoMaxApp(m_maxApp.GetCheck() == BST_CHECKED);
    settings.SetAutoMaxView(m_maxView.GetCheck() == BST_CHECKED);
    LONG size = ItemNumber(this, 1108);
    settings.SetMRUSize(size);
    RebuildRecentFiles(size);
    CPropertyPage::OnOK();
}

// ---- Edit ----

void (*VUserEditPrefs::s_refreshDiskSpace)() = nullptr;

IMPLEMENT_DYNCREATE(VUserEditPrefs, CPropertyPage)
BEGIN_MESSAGE_MAP(VUserEditPrefs, CPropertyPage)
END_MESSAGE_MAP()

VUserEditPrefs::VUserEditPrefs()
    : CPropertyPage(IDD_PREFS_EDIT), m_snapToZero(VSectionDefault().GetSnapToZero()) {
    m_psp.hInstance = TemplateModule(IDD_PREFS_EDIT);
}
VUserEditPrefs::~VUserEditPrefs() = default;

void VUserEditPrefs::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, 1100, m_undoSpin);
    DDX_Control(dx, 1099, m_snap);
    DDX_Control(dx, 1104, m_lowDiskSpin);
}

BOOL VUserEditPrefs::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    LocalizeDialog(m_hWnd, IDD_PREFS_EDIT);
    VSectionDefault settings;
    m_temp.Attach(this, 1098);
    m_temp.SetWindowText(settings.GetTempPath());
    m_undoSpin.SetRange(1, 99);
    SetItemNumber(this, 1101, settings.GetUndoSize());
    m_lowDiskSpin.SetRange(1, 1000);
    SetItemNumber(this, 1103, settings.GetLowDiskSize());
    // The state comes from the member read in the constructor, which OnOK keeps in step with the
    // stored setting.
    m_snap.SetCheck(m_snapToZero ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL VUserEditPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if ((code == EN_CHANGE && (id == 1098 || id == 1101 || id == 1103)) ||
        (code == BN_CLICKED && id == 1099))
        SetModified(TRUE);
    if (code == BN_CLICKED && id == m_temp.GetButtonId() && m_temp.Browse()) SetModified(TRUE);
    return CPropertyPage::OnCommand(wParam, lParam);
}

void VUserEditPrefs::OnOK() {
    VSectionDefault settings;
    CString temp;
    m_temp.GetWindowText(temp);
    settings.SetTempPath(temp);
    settings.SetUndoSize(ItemNumber(this, 1101));
    settings.SetLowDiskSize(ItemNumber(this, 1103));
    RedrawAllViews();
    // The hook is optional and null by default. It runs after the temp path and low disk size are
    // stored, so it can read the new values.
    if (s_refreshDiskSpace) s_refreshDiskSpace();
    m_snapToZero = m_snap.GetCheck() == BST_CHECKED;
    settings.SetSnapToZero(m_snapToZero);
    CPropertyPage::OnOK();
}

// ---- View ----

IMPLEMENT_DYNCREATE(VUserViewPrefs, CPropertyPage)
BEGIN_MESSAGE_MAP(VUserViewPrefs, CPropertyPage)
ON_MESSAGE(KitWellButton::kColorChanged, OnColorChanged)
END_MESSAGE_MAP()

VUserViewPrefs::VKitWellButton::~VKitWellButton() = default;
DWORD VUserViewPrefs::VKitWellButton::GetColorDialogFlags() {
    // Without CC_FULLOPEN the dialog opens with its custom colour part folded away.
    return CC_RGBINIT;
}

VUserViewPrefs::VUserViewPrefs() : CPropertyPage(IDD_PREFS_VIEW) {
    m_psp.hInstance = TemplateModule(IDD_PREFS_VIEW);
    CString format = VSectionDefault().GetRulerFormat();
    // Any other stored text, including an empty one, falls back to Samples.
    m_rulerFormat = format == "Time" ? Time : format == "Seconds" ? Seconds : Samples;
}
VUserViewPrefs::~VUserViewPrefs() = default;

void VUserViewPrefs::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
}

BOOL VUserViewPrefs::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    LocalizeDialog(m_hWnd, IDD_PREFS_VIEW);
    VSectionDefault settings;
    // The order ties each colour to its well: background is control 1089, foreground 1090, peak
    // 1091 and loop boundary 1092. OnOK reads the wells by the same indexes.
    const COLORREF colors[4] = {settings.GetBackgroundColor(), settings.GetForegroundColor(),
                                settings.GetPeakColor(), settings.GetLoopBoundaryColor()};
    for (int i = 0; i < 4; ++i) {
        m_wells[i].Attach(this, UINT(1089 + i));
        m_wells[i].SetColor(colors[i]);
    }
    // The three radio buttons follow the order of kFormats in OnOK, so a format of 1 checks button
    // 1105.
    CheckRadioButton(1104, 1106, 1104 + int(m_rulerFormat));
    return TRUE;
}

BOOL VUserViewPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id >= 1104 && id <= 1106) {
        // Button 1105 gives 1, which OnOK stores as "Time". Renumbering the buttons means changing
        // this, the check in OnInitDialog and kFormats together.
        m_rulerFormat = LONG(id - 1104);
        SetModified(TRUE);
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

LRESULT VUserViewPrefs::OnColorChanged(WPARAM, LPARAM) {
    // The new colour stays in the well until OnOK stores it, so cancelling drops it.
    SetModified(TRUE);
    return 0;
}

void VUserViewPrefs::OnOK() {
    VSectionDefault settings;
    settings.SetForegroundColor(m_wells[1].GetColor());
    settings.SetBackgroundColor(m_wells[0].GetColor());
    settings.SetPeakColor(m_wells[2].GetColor());
    settings.SetLoopBoundaryColor(m_wells[3].GetColor());
    static const char* const kFormats[] = {"Samples", "Time", "Seconds"};
    // An index outside 0 to 2 is stored as "Samples" rather than read past the table.
    settings.SetRulerFormat(kFormats[m_rulerFormat >= 0 && m_rulerFormat <= 2 ? m_rulerFormat : 0]);
    // Must follow the setters, because the views read the colours and the ruler format again when
    // they draw.
    RedrawAllViews();
    CPropertyPage::OnOK();
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(VUserPrefs, CPropertySheet)
BEGIN_MESSAGE_MAP(VUserPrefs, CPropertySheet)
END_MESSAGE_MAP()

VUserPrefs::VUserPrefs(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(LoadText(captionId), parent, selectPage) {}
VUserPrefs::~VUserPrefs() = default;

// Returns once the sheet is closed. The result of DoModal is not needed, since the pages do their
// own saving.
void ShowPreferences(CWnd* frame, LONG layout) {
    VUserPrefs sheet(IDS_PREFERENCES, frame, 0);
    VUserGeneralPrefs general(layout);
    VUserEditPrefs edit;
    VUserViewPrefs view;
    // The sheet keeps pointers to the pages, so they must live until DoModal returns; as locals
    // declared after the sheet they are also destroyed before it.
    sheet.AddPage(&general);
    sheet.AddPage(&edit);
    sheet.AddPage(&view);
    sheet.DoModal();
}
