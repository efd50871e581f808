/*
 * Shows the editor's stored settings on three property pages and writes them back when the sheet
 * is accepted. Each page reads its settings in OnInitDialog and stores them in OnOK, so Cancel
 * writes nothing itself. The two pages that name a file check it in OnKillActive, which the
 * framework calls before it leaves the page or applies the sheet; FALSE keeps the user there. On
 * those pages m_state holds back SetModified while the fields are filled, because setting an
 * edit's text raises the same EN_CHANGE as typing.
 */
#include "prefs.h"

#include <stdlib.h>

#include "dialogsrc.h"
#include "helpers.h"
#include "settings.h"
#include "zeleditrc.h"

namespace {

CStringA ItemText(CWnd* page, int id) {
    CStringA text;
    CWnd* item = page->GetDlgItem(id);
    if (item) {
        int length = item->GetWindowTextLength();
        // The extra character is for the terminating null, from which ReleaseBuffer then finds the
        // string's length. A control that does not exist gives an empty string.
        char* buffer = text.GetBuffer(length + 1);
        item->GetWindowText(buffer, length + 1);
        text.ReleaseBuffer();
    }
    return text;
}

// A file named on a page that does not open is only reported: the user may keep it.
bool KeepMissingFile(CWnd* page, const CStringA& path) {
    CStringA text, tail, caption;
    text.LoadString(IDS_FILE_NOT_FOUND);
    text.Replace("%1", path);
    tail.LoadString(IDS_CONTINUE);
    caption.LoadString(IDS_ERROR_CAPTION);
    text += "\n\n" + tail;
    return page->MessageBox(text, caption, MB_YESNO) == IDYES;
}

// An open-file dialog for an existing file that starts in the folder of `current`.
bool BrowseFile(CWnd* page, LPCSTR extension, LPCSTR filter, const CStringA& current,
                CStringA* chosen) {
    CFileDialog dialog(TRUE, extension, nullptr,
                       OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_SHOWHELP | OFN_HIDEREADONLY, filter,
                       page);
    // Keeps the path up to its last backslash: "C:\Banks\a.zbf" gives "C:\Banks\". Without a
    // backslash ReverseFind returns -1, so the folder is empty and the dialog chooses where to
    // start. The dialog holds only a pointer to this text, so the string must live until DoModal
    // returns.
    CStringA folder = current.Left(current.ReverseFind('\\') + 1);
    dialog.m_ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.GetString();
    if (dialog.DoModal() != IDOK) return false;
    *chosen = dialog.PathName();
    return true;
}

}  // namespace

// ---- Start-up ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VPrefStartupPage, CPropertyPage)
ON_BN_CLICKED(IDC_LOAD_SYNTH_STATE, OnLoadSynthState)
ON_BN_CLICKED(IDC_SEND_DEFAULT_BANK, OnSendDefaultBank)
ON_BN_CLICKED(IDC_BROWSE_BANK, OnBrowse)
ON_EN_CHANGE(IDC_DEFAULT_BANK, OnBankChange)
END_MESSAGE_MAP()

VPrefStartupPage::VPrefStartupPage() : CPropertyPage(IDD_PREF_STARTUP) {}

BOOL VPrefStartupPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_state = 1;
    // When both settings are stored as on, the default bank wins and the other box stays clear.
    if (GetLoadDefaultBank(0)) {
        CheckDlgButton(IDC_SEND_DEFAULT_BANK, BST_CHECKED);
        // CheckDlgButton sends no click notification, so the handler is called directly to enable
        // the bank field and its Browse button.
        OnSendDefaultBank();
    } else if (GetGetSynthState(1)) {
        CheckDlgButton(IDC_LOAD_SYNTH_STATE, BST_CHECKED);
        OnLoadSynthState();
    }
    CStringA bank;
    GetDefaultBank(bank);
    SetDlgItemText(IDC_DEFAULT_BANK, bank);
    m_state = 2;
    return TRUE;
}

// The two ways of starting exclude each other; neither is allowed too.
void VPrefStartupPage::OnLoadSynthState() {
    if (IsDlgButtonChecked(IDC_LOAD_SYNTH_STATE) && IsDlgButtonChecked(IDC_SEND_DEFAULT_BANK)) {
        // The other box is cleared before its handler runs. That handler then finds its own box
        // unchecked and does not call back, which ends the mutual calls; it still runs so that the
        // bank field is disabled.
        CheckDlgButton(IDC_SEND_DEFAULT_BANK, BST_UNCHECKED);
        OnSendDefaultBank();
    }
    if (m_state == 2) SetModified();
}

void VPrefStartupPage::OnSendDefaultBank() {
    bool send = IsDlgButtonChecked(IDC_SEND_DEFAULT_BANK) == BST_CHECKED;
    if (send && IsDlgButtonChecked(IDC_LOAD_SYNTH_STATE)) {
        CheckDlgButton(IDC_LOAD_SYNTH_STATE, BST_UNCHECKED);
        OnLoadSynthState();
    }
    GetDlgItem(IDC_DEFAULT_BANK)->EnableWindow(send);
    GetDlgItem(IDC_BROWSE_BANK)->EnableWindow(send);
    if (m_state == 2) SetModified();
}

void VPrefStartupPage::OnBrowse() {
    CStringA path;
    if (!BrowseFile(this, "zbf", "Zelvanor bank file (*.zbf)|*.zbf||",
                    ItemText(this, IDC_DEFAULT_BANK), &path))
        return;
    SetDlgItemText(IDC_DEFAULT_BANK, path);
    SetModified();
}

void VPrefStartupPage::OnBankChange() {
    if (m_state == 2) SetModified();
}

BOOL VPrefStartupPage::OnKillActive() {
    // The path matters only while the default bank is to be sent; otherwise the page can be left
    // with any text in the field.
    if (IsDlgButtonChecked(IDC_SEND_DEFAULT_BANK)) {
        CStringA path = ItemText(this, IDC_DEFAULT_BANK);
        if (!FileExists(path) && !KeepMissingFile(this, path)) return FALSE;
    }
    return CPropertyPage::OnKillActive();
}

void VPrefStartupPage::OnOK() {
    SetLoadDefaultBank(IsDlgButtonChecked(IDC_SEND_DEFAULT_BANK) == BST_CHECKED);
    SetGetSynthState(IsDlgButtonChecked(IDC_LOAD_SYNTH_STATE) == BST_CHECKED);
    // Stored even when the box is clear, so the path is still there when the option is turned on
    // again.
    SetDefaultBank(ItemText(this, IDC_DEFAULT_BANK));
    CPropertyPage::OnOK();
}

// ---- Audio ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VPrefWavePage, CPropertyPage)
ON_BN_CLICKED(IDC_BROWSE_EDITOR, OnBrowse)
ON_EN_CHANGE(IDC_WAVE_EDITOR, OnEditorChange)
END_MESSAGE_MAP()

VPrefWavePage::VPrefWavePage() : CPropertyPage(IDD_PREF_AUDIO) {}

BOOL VPrefWavePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_state = 1;
    CStringA editor;
    GetWaveEditor(editor);
    SetDlgItemText(IDC_WAVE_EDITOR, editor);
    m_state = 2;
    return TRUE;
}

void VPrefWavePage::OnBrowse() {
    CStringA path;
    if (!BrowseFile(this, "exe", "Program files (*.exe)|*.exe|All files (*.*)|*.*||",
                    ItemText(this, IDC_WAVE_EDITOR), &path))
        return;
    SetDlgItemText(IDC_WAVE_EDITOR, path);
    SetModified();
}

void VPrefWavePage::OnEditorChange() {
    if (m_state == 2) SetModified();
}

// An empty field means the default editor and is accepted at once.
BOOL VPrefWavePage::OnKillActive() {
    CStringA path = ItemText(this, IDC_WAVE_EDITOR);
    if (!path.IsEmpty() && !FileExists(path) && !KeepMissingFile(this, path)) return FALSE;
    return CPropertyPage::OnKillActive();
}

void VPrefWavePage::OnOK() {
    SetWaveEditor(ItemText(this, IDC_WAVE_EDITOR));
    CPropertyPage::OnOK();
}

// ---- Defaults ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VPrefDefaultPage, CPropertyPage)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

VPrefDefaultPage::VPrefDefaultPage() : CPropertyPage(IDD_PREF_DEFAULTS) {}

BOOL VPrefDefaultPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Ties each spin member to its control, lowest value and stored setting. The members are held
    // by reference because the loop attaches the controls to the page's own objects, which OnOK
    // reads later.
    struct {
        VSpinCtrl& spin;
        int id, minimum, value;
    } spins[] = {
        {m_ram, IDC_RAM_ADJUST_SPIN, -127, GetRAMAmpAdjust(0)},
        {m_rom, IDC_ROM_ADJUST_SPIN, -127, GetROMAmpAdjust(0)},
        {m_sampleHdr, IDC_HDR_ADJUST_SPIN, -127, GetSmpHdrAmpAdjust(-12)},
        {m_layerLevel, IDC_LAYER_LEVEL_SPIN, 0, GetLayerLevel(64)},
    };
    for (auto& s : spins) {
        s.spin.SubclassDlgItem(static_cast<UINT>(s.id), this);
        s.spin.SetRange(s.minimum, 127, false);
        // The sample header's adjustment counts half decibels: its text is the page's own.
        if (&s.spin == &m_sampleHdr)
            s.spin.SetStyle(true, true, false);
        else
            s.spin.SetStyle(false, false, true);
        s.spin.SetPos(s.value, false);
    }
    return TRUE;
}

// Converts the sample header's value both ways, writing the answer into the sender's structure.
// Position -12 is shown as "-6.0", and "2.5" is read as 5. The cast drops what is finer than half
// a decibel, so "1.3" becomes 2.6 and then 2; text that does not start with a number gives 0.
LRESULT VPrefDefaultPage::OnSpinFormat(WPARAM id, LPARAM lParam) {
    if (id != IDC_HDR_ADJUST_SPIN) return 0;
    SpinText* text = reinterpret_cast<SpinText*>(lParam);
    if (text->kind == SPIN_FORMAT)
        text->text.Format("%1.1f", text->value / 2.0);
    else
        text->value = static_cast<int>(atof(CStringA(text->text)) * 2.0);
    return 0;
}

// Nothing is stored while a spin moves; OnOK reads the final positions.
LRESULT VPrefDefaultPage::OnSpinChanged(WPARAM, LPARAM) {
    return 0;
}

void VPrefDefaultPage::OnOK() {
    SetROMAmpAdjust(m_rom.GetPos());
    SetRAMAmpAdjust(m_ram.GetPos());
    // The position is stored as whole half decibels, the same unit OnInitDialog loads.
    SetSmpHdrAmpAdjust(m_sampleHdr.GetPos());
    SetLayerLevel(m_layerLevel.GetPos());
    CPropertyPage::OnOK();
}

// ---- The sheet --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VPreferenceSheet, CPropertySheet)
ON_WM_DESTROY()
END_MESSAGE_MAP()

VPreferenceSheet::VPreferenceSheet(UINT captionId, CWnd* parent)
    : CPropertySheet(captionId, parent) {}

INT_PTR VPreferenceSheet::DoModal() {
    CPropertyPage* pages[3] = {};
    try {
        pages[0] = new VPrefStartupPage;
        pages[1] = new VPrefWavePage;
        pages[2] = new VPrefDefaultPage;
    } catch (...) {
        // Pages not yet made are still null, which delete ignores. None has been added to the
        // sheet at this point, so nothing else refers to them.
        for (CPropertyPage* made : pages) delete made;
        return 3;
    }
    for (CPropertyPage* page : pages) AddPage(page);
    return CPropertySheet::DoModal();
}

// The pages belong to the sheet: they go with its window, the last first.
void VPreferenceSheet::OnDestroy() {
    // Counting down keeps the remaining indices valid as pages are removed. Each page leaves the
    // sheet's list before it is deleted, so the list never holds a dangling pointer.
    for (int i = GetPageCount() - 1; i >= 0; --i) {
        CPropertyPage* page = GetPage(i);
        RemovePage(i);
        delete page;
    }
    CPropertySheet::OnDestroy();
}

// The result is not needed, since the pages store their own settings.
void CZelEditDlg::OnPreferences() {
    VPreferenceSheet sheet(IDS_PREFERENCES, this);
    sheet.DoModal();
}
