// Pitch, Filter and Amp pages: base values, conversions and the modulator lists.
#include "ccdpages.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "helpers.h"
#include "layerhub.h"
#include "layerpagerc.h"
#include "modunits.h"
#include "program.h"
#include "zeleditrc.h"

// The spin's range must be set before this is called, since the value is held to it. A stored byte
// of 200 reads as -56; in a spin running from 0 to 127 it is shown as 0. Only the display is held
// to the range, the layer keeps its byte.
void ShowSpinQuietly(VSpinCtrl& spin, int value) {
    spin.m_value = std::clamp(value, spin.m_min, spin.m_max);
    spin.Show(false);
}

namespace {

int Rounded(double x) {
    return static_cast<int>(RoundHalfUp(x));
}

// The value a spin edits, as the layer stores it (signed bytes).
int Signed(BYTE b) {
    // 0x7F gives 127, 0x80 gives -128 and 0xFF gives -1.
    return static_cast<signed char>(b);
}

}  // namespace

// ---- Common part ------------------------------------------------------------------------------

CZelCcdPage::CZelCcdPage(UINT templateId, UINT listId, UINT addId, UINT pickerId)
    : CPropertyPage(templateId), m_listId(listId), m_addId(addId), m_pickerId(pickerId) {}

// Called from each page's OnInitDialog, once the controls exist. The picker is also the source of
// the controller names in the list, so both must be bound before RefreshList runs.
void CZelCcdPage::BindList() {
    m_list.SubclassDlgItem(static_cast<int>(m_listId), this);
    m_picker.SubclassDlgItem(static_cast<int>(m_pickerId), this);
    // The first argument is a mask: only the full-row bit is changed, other extended styles stay
    // as they are.
    m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// Builds all rows in memory first and then brings the control into line with them. What is
// specific to a page comes from ModCount, Mods and DepthText. Without a layer, or without
// modulators, one placeholder row is shown, so row 0 need not stand for a modulator.
void CZelCcdPage::RefreshList() {
    if (!m_ready) return;
    const CZelLayer* layer = HubLayer();
    // The count is held to MAX_MODULATORS so that a larger stored count cannot make the loop read
    // past that many entries.
    int count = layer ? std::min<int>(ModCount(*layer), MAX_MODULATORS) : 0;
    std::vector<std::array<CString, 4>> rows;
    if (count == 0) {
        CString dash = ResText(IDS_NO_VALUE);
        rows.push_back({ResText(IDS_NONE), dash, dash, dash});
    }
    for (int k = 0; k < count; ++k) {
        const Modulator& m = Mods(*layer)[k];
        rows.push_back({m_picker.NameOfCode(m.InputControl), DepthText(m.MinimumDepth),
                        DepthText(m.MaximumDepth), m_picker.NameOfCode(m.DepthControl)});
    }
    // A list with as many rows, none selected or focused and scrolled to its top, is what
    // emptying and filling it would leave once its texts are set: only changed cells are.
    bool inPlace = m_list.GetItemCount() == static_cast<int>(rows.size()) &&
                   m_list.GetNextItem(-1, LVNI_SELECTED) < 0 &&
                   m_list.GetNextItem(-1, LVNI_FOCUSED) < 0 &&
                   m_list.SendMessage(LVM_GETTOPINDEX) == 0;
    if (!inPlace) m_list.DeleteAllItems();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < 4; ++c) {
            const CString& text = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // In an emptied list the first column's text creates the row, and the other columns
            // can be set only after that. In place, a cell is written only if its text differs.
            if (!inPlace && c == 0)
                m_list.InsertItem(r, text);
            else if (!inPlace || m_list.GetItemText(r, c) != text)
                m_list.SetItemText(r, c, text);
        }
    }
    if (CWnd* add = GetDlgItem(static_cast<int>(m_addId)))
        add->EnableWindow(count < MAX_MODULATORS);
}

// Only the count is raised; the values of the new modulator are whatever the program gives it. A
// full list is left alone, though the button is normally greyed by then.
void CZelCcdPage::AddModulator() {
    const CZelLayer* layer = HubLayer();
    if (!layer) return;
    UINT count = ModCount(*layer);
    if (count + 1 <= MAX_MODULATORS) ReportResult(SetModCount(count + 1));
    RefreshList();
}

void CZelCcdPage::DeleteSelected() {
    if (m_list.SelectedCount() == 0) return;
    // Runs from the last row up so that row numbers keep matching modulator numbers. With rows 1
    // and 3 selected, 3 goes first and 1 is still 1; the other way round, the old row 3 would have
    // become 2.
    for (int r = m_list.GetItemCount() - 1; r >= 0; --r) {
        if (!(m_list.GetItemState(r, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        m_list.DeleteItem(r);
        ReportResult(DeleteMod(static_cast<UINT>(r)));
    }
    // Brings the placeholder row back if the last modulator went, and enables Add again.
    RefreshList();
}

void CZelCcdPage::EditModulator() {
    if (!m_ready || m_list.SelectedCount() == 0) return;
    // With several rows selected the lowest one on screen is edited. The search ends at row 1,
    // because if nothing above 0 is selected, row 0 must be.
    int r = 0;
    for (int i = m_list.GetItemCount() - 1; i >= 1; --i)
        if (m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) {
            r = i;
            break;
        }
    const CZelLayer* layer = HubLayer();
    if (!layer) return;
    int count = ModCount(*layer);
    // These values fill the dialog when the row is the placeholder and there is no modulator to
    // read. The struct is a copy, so the comparison after the dialog is made against what the user
    // was first shown.
    Modulator start{64, 0, 127, 64};
    if (r < count) start = Mods(*layer)[r];
    CZelModInputDlg dialog(this, start.InputControl, start.MinimumDepth, start.MaximumDepth,
                           start.DepthControl, ModKind());
    if (dialog.DoModal() == IDOK) {
        WORD result = 0;
        // Confirming the dialog on the placeholder row creates the first modulator. The count must
        // be raised before the fields are set, as SetMod addresses modulator r, which does not
        // exist until then.
        if (count == 0) {
            result = SetModCount(1);
            AfterFirstModulator();
        }
        const int fields[4] = {MOD_INPUT, MOD_MIN_DEPTH, MOD_MAX_DEPTH, MOD_DEPTH_CONTROL};
        const int before[4] = {start.InputControl, start.MinimumDepth, start.MaximumDepth,
                               start.DepthControl};
        const int after[4] = {dialog.m_input, dialog.m_min, dialog.m_max, dialog.m_depth};
        // Only changed fields are sent: if just the maximum was altered, there is a single SetMod
        // call. The first failing call ends the loop and its result is the one reported.
        for (int i = 0; i < 4 && result == 0; ++i)
            if (after[i] != before[i]) result = SetMod(static_cast<UINT>(r), fields[i], after[i]);
        ReportResult(result);
    }
    RefreshList();
}

// The Add button has a different id on each page, known only at run time, so it is matched here
// and not in a message map. A non-null lParam shows that the command comes from a control; menu
// commands carry 0 there, and their high word equals BN_CLICKED as well.
BOOL CZelCcdPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == m_addId && HIWORD(wParam) == BN_CLICKED && lParam) {
        AddModulator();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CZelCcdPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    // The list's double click carries id 0: it is known by its sender.
    if (m_list.m_hWnd && header->hwndFrom == m_list.m_hWnd) {
        switch (header->code) {
            case LVN_KEYDOWN: {
                WORD key = reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey;
                // Insert and Delete do the same as the Add button and a deletion of the selected
                // rows. Other keys change nothing here.
                if (key == VK_INSERT) AddModulator();
                if (key == VK_DELETE) DeleteSelected();
                *pResult = 0;
                return TRUE;
            }
            case NM_DBLCLK:
                EditModulator();
                *pResult = 0;
                return TRUE;
            case NM_RETURN:
                // Each page decides through EditsOnReturn whether Return opens the dialog; the
                // notification counts as handled either way.
                if (EditsOnReturn()) EditModulator();
                *pResult = 0;
                return TRUE;
            default:
                break;
        }
    }
    return CPropertyPage::OnNotify(wParam, lParam, pResult);
}

// ---- Pitch ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelPitchPage, CZelCcdPage)
ON_CBN_SELCHANGE(IDC_PITCH_DETUNE, OnDetune)
ON_CBN_SELCHANGE(IDC_PITCH_KEYMAP, OnKeymap)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

CZelPitchPage::CZelPitchPage()
    : CZelCcdPage(IDD_PITCH_PAGE, IDC_PITCH_LIST, IDC_PITCH_ADD, IDC_PITCH_DETUNE) {}

BOOL CZelPitchPage::OnInitDialog() {
    CZelCcdPage::OnInitDialog();
    BindList();
    m_coarse.SubclassDlgItem(IDC_PITCH_COARSE_SPIN, this);
    m_fine.SubclassDlgItem(IDC_PITCH_FINE_SPIN, this);
    m_list.SetupColumns(ResText(IDS_INPUT_CTRL), "Min (cts)", "Max (cts)", ResText(IDS_DEPTH_CTRL));
    m_coarse.SetRange(-128, 127, false);
    m_coarse.SetStyle(true, false, true);
    m_fine.SetRange(-128, 127, false);
    m_fine.SetStyle(true, true, false);
    // Set last: Refresh and the spin handler return early until then, so messages raised while the
    // controls are being set up cannot write to the layer.
    m_ready = TRUE;
    return TRUE;
}

// Fills every control from the current layer. Without a layer the spins show 0, and the list shows
// its placeholder row.
void CZelPitchPage::Refresh() {
    if (!m_ready) return;
    const CZelLayer* layer = HubLayer();
    m_picker.Build(IDC_PITCH_DETUNE, IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
    if (layer) m_picker.SetCode(layer->m_pitch[PITCH_DETUNE]);
    ShowSpinQuietly(m_coarse, layer ? Signed(layer->m_pitch[PITCH_COARSE]) : 0);
    ShowSpinQuietly(m_fine, layer ? Signed(layer->m_pitch[PITCH_FINE]) : 0);

    CComboBox* keymaps = static_cast<CComboBox*>(GetDlgItem(IDC_PITCH_KEYMAP));
    keymaps->ResetContent();
    m_keymapIds.clear();
    std::vector<NameAndId> list = ShownBankKeymaps();
    // The keymap number is stored in two bytes, low byte first: 0x2C followed by 0x01 gives 300.
    WORD number = layer ? static_cast<WORD>(layer->m_pitch[PITCH_KEYMAP] |
                                            layer->m_pitch[PITCH_KEYMAP + 1] << 8)
                        : 0;
    // Counts the shown keymaps whose id is below the layer's, which is the position of the layer's
    // own entry: for ids 1, 5 and 9 and number 5 the result is 1. This holds only while the list
    // comes in ascending order of id.
    int selected = 0;
    for (const NameAndId& keymap : list) {
        if (keymap.Id >= 512) continue;
        keymaps->AddString(KeymapEntryText(keymap));
        // Kept in step with the combo box, so that OnKeymap can turn a position into an id. An
        // entry skipped above must be missing from both.
        m_keymapIds.push_back(keymap.Id);
        if (keymap.Id < number) ++selected;
    }
    if (!m_keymapIds.empty()) keymaps->SetCurSel(selected);
    RefreshList();
}

void CZelPitchPage::OnDetune() {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return;
    BYTE code = m_picker.GetCode();
    // Choosing the entry that is already set sends nothing to the program.
    if (code != layer->m_pitch[PITCH_DETUNE])
        ReportResult(HubProgram()->SetPitchField(HubLayerIndex(), PITCH_DETUNE, code));
}

void CZelPitchPage::OnKeymap() {
    CZelProgram* program = HubProgram();
    if (!program) return;
    int k = static_cast<CComboBox*>(GetDlgItem(IDC_PITCH_KEYMAP))->GetCurSel();
    // No selection, or a position outside the id list, falls back to keymap 0.
    WORD id = k >= 0 && static_cast<size_t>(k) < m_keymapIds.size()
                  ? m_keymapIds[static_cast<size_t>(k)]
                  : 0;
    // The whole id is passed as one value, although the layer holds it in two bytes.
    ReportResult(program->SetPitchField(HubLayerIndex(), PITCH_KEYMAP, id));
}

// Called in two ways: for SPIN_PARSE the typed text is first turned into a value, and in both
// cases the text is then written from the value. What the user typed is thus replaced by the
// nearest setting that can be stored.
LRESULT CZelPitchPage::OnSpinFormat(WPARAM id, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    if (id == IDC_PITCH_FINE_SPIN) {
        // 128 steps make up 100 units: "50" becomes 64 and is shown as 50.00, while "10" becomes
        // 12.8, is rounded to 13 and shown as 10.16. 0.78125 is the inverse of 1.28.
        if (t->kind == SPIN_PARSE) t->value = Rounded(atof(t->text) * 1.28);
        t->text.Format("%.2f", t->value * 0.78125);
    } else {
        if (t->kind == SPIN_PARSE) t->value = atoi(t->text);
        t->text.Format("%d", t->value);
    }
    return 0;
}

LRESULT CZelPitchPage::OnSpinChanged(WPARAM id, LPARAM value) {
    if (!m_ready) return 0;
    if (id != IDC_PITCH_COARSE_SPIN && id != IDC_PITCH_FINE_SPIN) return 0;
    // The layer must be fetched after this call, as the call may be what brings it into being. The
    // Filter and Amp pages do without it and ignore spin changes when there is no layer.
    EnsureProgramWithLayer();
    const CZelLayer* layer = HubLayer();
    if (!layer) return 0;
    PitchField field = id == IDC_PITCH_COARSE_SPIN ? PITCH_COARSE : PITCH_FINE;
    // The stored byte has to be read as signed for this comparison: -1 is stored as 0xFF and would
    // otherwise always look changed.
    if (static_cast<int>(value) != Signed(layer->m_pitch[field]))
        ReportResult(HubProgram()->SetPitchField(HubLayerIndex(), field, static_cast<int>(value)));
    return 0;
}

// From here on, the page's answers to the common part: RefreshList, AddModulator, DeleteSelected
// and EditModulator reach the pitch modulators only through these methods.
BYTE CZelPitchPage::ModCount(const CZelLayer& layer) const {
    return layer.m_pitchModCount;
}
const Modulator* CZelPitchPage::Mods(const CZelLayer& layer) const {
    return layer.m_pitchMods;
}
WORD CZelPitchPage::SetModCount(UINT n) {
    return HubProgram()->SetPitchModCount(HubLayerIndex(), n);
}
WORD CZelPitchPage::DeleteMod(UINT k) {
    return HubProgram()->DeletePitchMod(HubLayerIndex(), k);
}
WORD CZelPitchPage::SetMod(UINT k, int field, int value) {
    return HubProgram()->SetPitchModulator(HubLayerIndex(), k, static_cast<ModulatorField>(field),
                                           value);
}
CString CZelPitchPage::DepthText(int depth) const {
    CString text;
    // One step of depth is 81.25 cents, and the cast drops the fraction: 1 is shown as 81 and 127
    // as 10318.
    text.Format("%d", static_cast<int>(depth * 81.25));
    return text;
}
int CZelPitchPage::ModKind() const {
    return MOD_KIND_PITCH;
}

// ---- Filter -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelFilterPage, CZelCcdPage)
ON_CBN_SELCHANGE(IDC_FILTER_TYPE, OnType)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

CZelFilterPage::CZelFilterPage(UINT filter)
    : CZelCcdPage(IDD_FILTER_PAGE, IDC_FILTER_LIST, IDC_FILTER_ADD, IDC_FILTER_NAMES),
      m_filter(filter) {
    // Both filter pages share one template, so the tab title is set here. The property sheet
    // structure keeps only a pointer to the text, which is why it is held in a member and not in a
    // local string. If the string cannot be loaded, the template's title stays.
    if (m_strCaption.LoadString(filter == 0 ? IDS_FILTER1 : IDS_FILTER2)) {
        m_psp.pszTitle = m_strCaption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

// The type is the low half of the configuration byte: 0x13 gives 3. Types above 7 have no entry in
// the combo box and count as 0, as does a missing layer.
int CZelFilterPage::Type() const {
    const CZelLayer* layer = HubLayer();
    int type = layer ? layer->m_filter[m_filter][2] & 0x0F : 0;
    return type > 7 ? 0 : type;
}

BOOL CZelFilterPage::OnInitDialog() {
    CZelCcdPage::OnInitDialog();
    BindList();
    m_coarse.SubclassDlgItem(IDC_FILTER_COARSE_SPIN, this);
    m_fine.SubclassDlgItem(IDC_FILTER_FINE_SPIN, this);
    m_velocity.SubclassDlgItem(IDC_FILTER_VELOCITY_SPIN, this);
    m_key.SubclassDlgItem(IDC_FILTER_KEY_SPIN, this);
    CComboBox* types = static_cast<CComboBox*>(GetDlgItem(IDC_FILTER_TYPE));
    // Added in order of type, so the position in the combo box is the type itself. Refresh and
    // OnType use it without a table.
    for (UINT i = 0; i < 8; ++i) types->AddString(ResText(IDS_FILTER_TYPE0 + i));
    m_list.SetupColumns(ResText(IDS_INPUT_CTRL), "Min (cts)", "Max (cts)", ResText(IDS_DEPTH_CTRL));
    // Only a starting range: Refresh sets the limits again to suit the filter type.
    m_coarse.SetRange(0, 127, false);
    m_coarse.SetStyle(true, false, false);
    m_fine.SetRange(-128, 127, false);
    m_fine.SetStyle(true, true, false);
    m_velocity.SetRange(-128, 127, false);
    m_velocity.SetStyle(true, false, false);
    m_key.SetRange(-128, 127, false);
    m_key.SetStyle(true, true, false);
    m_ready = TRUE;
    return TRUE;
}

BOOL CZelFilterPage::OnSetActive() {
    // The contents are read afresh each time the page comes to the front, so changes made
    // elsewhere in the meantime appear.
    Refresh();
    return CZelCcdPage::OnSetActive();
}

// The type decides labels, units, the coarse range and which controls are visible, so all of these
// are set before the values. OnType calls this again after a change for the same reason.
void CZelFilterPage::Refresh() {
    if (!m_ready) return;
    const CZelLayer* layer = HubLayer();
    int type = Type();
    static_cast<CComboBox*>(GetDlgItem(IDC_FILTER_TYPE))->SetCurSel(type);
    // Types 4 and 7 work on levels and not on frequencies: their coarse value may be negative and
    // their depths are shown unscaled.
    bool level = type == 4 || type == 7;
    const char* coarse = type == 7 ? "    Coarse:" : type == 4 ? "Coarse (dB):" : "Coarse (Hz):";
    const char* velocity = type == 7   ? "    Velocity:"
                           : type == 4 ? "Velocity (dB):"
                                       : "Velocity (cts):";
    const char* key = type == 7 ? "    Key:" : type == 4 ? "Key (dB):" : "Key (cts):";
    SetDlgItemText(IDC_FILTER_COARSE_LABEL, coarse);
    SetDlgItemText(IDC_FILTER_FINE_LABEL, type == 4 ? "Fine (dB):" : "Fine (Hz):");
    SetDlgItemText(IDC_FILTER_VELOCITY_LABEL, velocity);
    SetDlgItemText(IDC_FILTER_KEY_LABEL, key);
    // Must come before ShowSpinQuietly, which holds the value to these limits. With the minimum
    // left at 0, a stored -20 of type 4 would be shown as 0.
    m_coarse.m_min = level ? -128 : 0;
    m_coarse.m_max = 127;
    m_list.SetColumnTexts(ResText(IDS_INPUT_CTRL), level ? "Min (dB)" : "Min (cts)",
                          level ? "Max (dB)" : "Max (cts)", ResText(IDS_DEPTH_CTRL));
    const UINT shown[] = {
        IDC_FILTER_COARSE_EDIT,   IDC_FILTER_COARSE_SPIN,   IDC_FILTER_COARSE_LABEL,
        IDC_FILTER_VELOCITY_EDIT, IDC_FILTER_VELOCITY_SPIN, IDC_FILTER_VELOCITY_LABEL,
        IDC_FILTER_KEY_EDIT,      IDC_FILTER_KEY_SPIN,      IDC_FILTER_KEY_LABEL,
        IDC_FILTER_TRACKING,      IDC_FILTER_ADD,           IDC_FILTER_LIST};
    // Type 0 hides everything but the type itself, so a filter that is switched to it leaves no
    // settings to edit.
    for (UINT id : shown)
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->ShowWindow(type != 0 ? SW_SHOW : SW_HIDE);
    // The fine controls are hidden for type 7 as well, which has no fine setting on this page.
    for (UINT id : {IDC_FILTER_FINE_EDIT, IDC_FILTER_FINE_SPIN, IDC_FILTER_FINE_LABEL})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->ShowWindow(type != 0 && type != 7 ? SW_SHOW : SW_HIDE);
    const BYTE* ccd = layer ? layer->m_filter[m_filter] : nullptr;
    ShowSpinQuietly(m_coarse, ccd ? Signed(ccd[FILTER_COARSE]) : 0);
    ShowSpinQuietly(m_fine, ccd ? Signed(ccd[FILTER_FINE]) : 0);
    ShowSpinQuietly(m_velocity, ccd ? Signed(ccd[FILTER_VELOCITY_TRACK]) : 0);
    ShowSpinQuietly(m_key, ccd ? Signed(ccd[FILTER_KEY_TRACK]) : 0);
    // The picker is built ahead of RefreshList, which takes the controllers' names from it. No
    // code is set, since on this page it selects nothing of the layer's.
    m_picker.Build(IDC_FILTER_NAMES, IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
    RefreshList();
}

void CZelFilterPage::OnType() {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return;
    int k = static_cast<CComboBox*>(GetDlgItem(IDC_FILTER_TYPE))->GetCurSel();
    if (k < 0) return;
    // The filter's number goes into the high half and the type into the low half: type 3 of the
    // second filter gives 1 * 16 + 3 = 19. The whole byte is compared, so a byte with another high
    // half is rewritten even if the type is the same.
    BYTE config = static_cast<BYTE>(m_filter * 16 + static_cast<UINT>(k));
    if (config != layer->m_filter[m_filter][2])
        ReportResult(HubProgram()->SetFilterConfig(HubLayerIndex(), m_filter, config));
    Refresh();
}

// Converts between a spin's value and its text, for typed text as well as for display. The same
// stored byte has a different scale for each filter type, so the type is asked for on every call.
LRESULT CZelFilterPage::OnSpinFormat(WPARAM id, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    int type = Type();
    bool parse = t->kind == SPIN_PARSE;
    // Worked out in each case but used only when parsing; when the text is merely shown, t->value
    // is the input.
    double x = atof(t->text);
    if (id == IDC_FILTER_COARSE_SPIN) {
        if (type == 4) {
            // The 128 steps above zero span 15 dB, and 0 stands for 3 dB: "10.5" gives 7.5 / 15 *
            // 128 = 64, and 64 is shown as 10.50 again.
            if (parse) t->value = Rounded((x - 3) / 15 * 128);
            t->text.Format("%.2f", t->value * 15.0 / 128 + 3);
        } else if (type == 7) {
            // Here 128 steps make 1, so "0.5" is stored as 64 and shown as 0.500.
            if (parse) t->value = Rounded(x * 128);
            t->text.Format("%.3f", t->value / 128.0);
        } else if (parse) {
            // The frequency table is addressed 12 entries above the stored value, so value 0 is
            // entry 12. The typed frequency is replaced by that of the entry found, so the user
            // sees what is really set.
            int i = FilterIndexForHz(x);
            t->value = i - 12;
            t->text.Format("%.0f", FilterFrequency(i));
        } else {
            t->text.Format("%.0f", FilterFrequency(t->value + 12));
        }
    } else if (id == IDC_FILTER_FINE_SPIN) {
        if (type == 4) {
            // 256 steps make 1 dB: "0.25" is stored as 64.
            if (parse) t->value = Rounded(x * 256);
            t->text.Format(parse ? "%.2f" : "%.3f", t->value / 256.0);
        } else {
            // One step is 1.28 Hz, and 0.78125 is its inverse: "100" gives 78.125, is stored as 78
            // and shown as 99.84.
            if (parse) t->value = Rounded(x * 0.78125);
            t->text.Format("%.2f", t->value * 1.28);
        }
    } else if (id == IDC_FILTER_VELOCITY_SPIN || id == IDC_FILTER_KEY_SPIN) {
        if (type == 4 || type == 7) {
            // 64 steps make 1 for both tracking values: "1.5" is stored as 96.
            if (parse) t->value = Rounded(x * 64);
            t->text.Format(parse ? "%.2f" : "%.3f", t->value / 64.0);
        } else if (id == IDC_FILTER_VELOCITY_SPIN) {
            // Velocity moves in whole hundreds of cents, and the integer division drops the rest:
            // "250" is stored as 2 and shown as 200.
            if (parse) t->value = static_cast<int>(atol(t->text) / 100);
            t->text.Format("%d", t->value * 100);
        } else {
            // One step is 1.5625 cents: "100" is stored as 64 and shown as 100.00.
            if (parse) t->value = Rounded(x * 0.64);
            t->text.Format("%.2f", t->value * 1.5625);
        }
    }
    return 0;
}

// Turns the control's id into the field of the layer it edits. Unknown ids and a missing layer are
// ignored, and a value equal to the stored one is not sent.
LRESULT CZelFilterPage::OnSpinChanged(WPARAM id, LPARAM value) {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return 0;
    FilterField field;
    switch (id) {
        case IDC_FILTER_COARSE_SPIN:
            field = FILTER_COARSE;
            break;
        case IDC_FILTER_FINE_SPIN:
            field = FILTER_FINE;
            break;
        case IDC_FILTER_VELOCITY_SPIN:
            field = FILTER_VELOCITY_TRACK;
            break;
        case IDC_FILTER_KEY_SPIN:
            field = FILTER_KEY_TRACK;
            break;
        default:
            return 0;
    }
    if (static_cast<int>(value) != Signed(layer->m_filter[m_filter][field]))
        ReportResult(HubProgram()->SetFilterField(HubLayerIndex(), m_filter, field,
                                                  static_cast<int>(value)));
    return 0;
}

// m_filter selects this page's half of the layer's filter data here and in the methods below, so
// the two filter pages never touch each other's modulators.
BYTE CZelFilterPage::ModCount(const CZelLayer& layer) const {
    return layer.m_filterModCount[m_filter];
}
const Modulator* CZelFilterPage::Mods(const CZelLayer& layer) const {
    return layer.m_filterMods[m_filter];
}
WORD CZelFilterPage::SetModCount(UINT n) {
    return HubProgram()->SetFilterModCount(HubLayerIndex(), m_filter, n);
}
WORD CZelFilterPage::DeleteMod(UINT k) {
    return HubProgram()->DeleteFilterMod(HubLayerIndex(), m_filter, k);
}
WORD CZelFilterPage::SetMod(UINT k, int field, int value) {
    return HubProgram()->SetFilterModulator(HubLayerIndex(), m_filter, k,
                                            static_cast<ModulatorField>(field), value);
}
CString CZelFilterPage::DepthText(int depth) const {
    int type = Type();
    CString text;
    // Must agree with the column headings chosen in Refresh: for a depth of 12 a level type shows
    // 12 under dB, the others 1200 under cents.
    text.Format("%d", type == 4 || type == 7 ? depth : depth * 100);
    return text;
}
int CZelFilterPage::ModKind() const {
    // Relies on the second filter's kind directly following MOD_KIND_FILTER1.
    return static_cast<int>(MOD_KIND_FILTER1 + m_filter);
}

// ---- Amp --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelAmpPage, CZelCcdPage)
ON_CBN_SELCHANGE(IDC_AMP_XFADE, OnXFade)
ON_CBN_SELCHANGE(IDC_AMP_ATTEN1, OnAttenuation1)
ON_CBN_SELCHANGE(IDC_AMP_ATTEN2, OnAttenuation2)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

CZelAmpPage::CZelAmpPage() : CZelCcdPage(IDD_AMP_PAGE, IDC_AMP_LIST, IDC_AMP_ADD, IDC_AMP_XFADE) {}

BOOL CZelAmpPage::OnInitDialog() {
    CZelCcdPage::OnInitDialog();
    BindList();
    m_coarse.SubclassDlgItem(IDC_AMP_COARSE_SPIN, this);
    m_velocity.SubclassDlgItem(IDC_AMP_VELOCITY_SPIN, this);
    m_key.SubclassDlgItem(IDC_AMP_KEY_SPIN, this);
    for (UINT combo : {IDC_AMP_ATTEN1, IDC_AMP_ATTEN2}) {
        CComboBox* box = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(combo)));
        // Four entries per box, matching the two bits each attenuation has in the configuration
        // byte.
        for (UINT i = 0; i < 4; ++i) box->AddString(ResText(IDS_ATTEN0 + i));
    }
    m_list.SetupColumns(ResText(IDS_INPUT_CTRL), "Min (dB)", "Max (dB)", ResText(IDS_DEPTH_CTRL));
    // Coarse and velocity are whole numbers and share one set-up; the key value has a fraction and
    // is set up apart.
    for (VSpinCtrl* spin : {&m_coarse, &m_velocity}) {
        spin->SetRange(-128, 127, false);
        spin->SetStyle(true, false, true);
    }
    m_key.SetRange(-128, 127, false);
    m_key.SetStyle(true, true, false);
    m_ready = TRUE;
    return TRUE;
}

BOOL CZelAmpPage::OnSetActive() {
    Refresh();
    return CZelCcdPage::OnSetActive();
}

void CZelAmpPage::Refresh() {
    if (!m_ready) return;
    const CZelLayer* layer = HubLayer();
    const BYTE* ccd = layer ? layer->m_amp : nullptr;
    ShowSpinQuietly(m_coarse, ccd ? Signed(ccd[AMP_COARSE]) : 0);
    ShowSpinQuietly(m_velocity, ccd ? Signed(ccd[AMP_VELOCITY_TRACK]) : 0);
    ShowSpinQuietly(m_key, ccd ? Signed(ccd[AMP_KEY_TRACK]) : 0);
    m_picker.Build(IDC_AMP_XFADE, IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
    if (ccd) m_picker.SetCode(ccd[AMP_XFADE]);
    BYTE config = ccd ? ccd[AMP_CONFIG] : 0;
    // The byte holds two settings of two bits each: 0x06 selects entry 2 in the first box and
    // entry 1 in the second.
    static_cast<CComboBox*>(GetDlgItem(IDC_AMP_ATTEN1))->SetCurSel(config & 3);
    static_cast<CComboBox*>(GetDlgItem(IDC_AMP_ATTEN2))->SetCurSel((config >> 2) & 3);
    RefreshList();
}

void CZelAmpPage::OnXFade() {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return;
    BYTE code = m_picker.GetCode();
    if (code != layer->m_amp[AMP_XFADE])
        ReportResult(HubProgram()->SetAmpField(HubLayerIndex(), AMP_XFADE, code));
}

// Selecting an entry from code, as Refresh does, raises no CBN_SELCHANGE, so this runs for the
// user's choices and needs no guard against the page's own filling.
void CZelAmpPage::OnAttenuation1() {
    const CZelLayer* layer = HubLayer();
    int k = static_cast<CComboBox*>(GetDlgItem(IDC_AMP_ATTEN1))->GetCurSel();
    if (!layer || k < 0) return;
    // The mask clears the lowest two bits and keeps the second attenuation: 0x06 with entry 3
    // gives 0x04 + 3 = 0x07.
    int config = (layer->m_amp[AMP_CONFIG] & 0xFC) + k;
    if (config != layer->m_amp[AMP_CONFIG])
        ReportResult(HubProgram()->SetAmpField(HubLayerIndex(), AMP_CONFIG, config));
}

void CZelAmpPage::OnAttenuation2() {
    const CZelLayer* layer = HubLayer();
    int k = static_cast<CComboBox*>(GetDlgItem(IDC_AMP_ATTEN2))->GetCurSel();
    if (!layer || k < 0) return;
    // Clears bits 2 and 3 and puts the entry there: 0x06 with entry 3 gives 0x02 + 12 = 0x0E. The
    // first attenuation stays as it was.
    int config = (layer->m_amp[AMP_CONFIG] & 0xF3) + 4 * k;
    if (config != layer->m_amp[AMP_CONFIG])
        ReportResult(HubProgram()->SetAmpField(HubLayerIndex(), AMP_CONFIG, config));
}

LRESULT CZelAmpPage::OnSpinFormat(WPARAM id, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    if (id == IDC_AMP_KEY_SPIN) {
        // 64 steps make 1: "1.5" is stored as 96 and shown as 1.500. The other two spins hold
        // plain whole numbers, where a typed fraction is dropped by atoi.
        if (t->kind == SPIN_PARSE) t->value = Rounded(atof(t->text) * 64);
        t->text.Format("%.3f", t->value / 64.0);
    } else {
        if (t->kind == SPIN_PARSE) t->value = atoi(t->text);
        t->text.Format("%d", t->value);
    }
    return 0;
}

// Like the Filter page's handler: the id selects the field, and only a value that differs from the
// stored signed byte is passed on.
LRESULT CZelAmpPage::OnSpinChanged(WPARAM id, LPARAM value) {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return 0;
    AmpField field;
    switch (id) {
        case IDC_AMP_COARSE_SPIN:
            field = AMP_COARSE;
            break;
        case IDC_AMP_VELOCITY_SPIN:
            field = AMP_VELOCITY_TRACK;
            break;
        case IDC_AMP_KEY_SPIN:
            field = AMP_KEY_TRACK;
            break;
        default:
            return 0;
    }
    if (static_cast<int>(value) != Signed(layer->m_amp[field]))
        ReportResult(HubProgram()->SetAmpField(HubLayerIndex(), field, static_cast<int>(value)));
    return 0;
}

// The synthesizer is given a moment with the new modulator before its values follow; the pause
// waits on the machine's clock.
void CZelAmpPage::AfterFirstModulator() {
    // EditModulator calls this between creating the first modulator and setting its fields. The
    // pause holds up the window's thread, so it must stay short.
    Sleep(30);
}

// The amp versions of the accessors behind the common list code; results of the setters go back to
// it and are reported there.
BYTE CZelAmpPage::ModCount(const CZelLayer& layer) const {
    return layer.m_ampModCount;
}
const Modulator* CZelAmpPage::Mods(const CZelLayer& layer) const {
    return layer.m_ampMods;
}
WORD CZelAmpPage::SetModCount(UINT n) {
    return HubProgram()->SetAmpModCount(HubLayerIndex(), n);
}
WORD CZelAmpPage::DeleteMod(UINT k) {
    return HubProgram()->DeleteAmpMod(HubLayerIndex(), k);
}
WORD CZelAmpPage::SetMod(UINT k, int field, int value) {
    return HubProgram()->SetAmpModulator(HubLayerIndex(), k, static_cast<ModulatorField>(field),
                                         value);
}
CString CZelAmpPage::DepthText(int depth) const {
    CString text;
    // Amp depths are stored in the unit of the column headings, so no scaling is needed.
    text.Format("%d", depth);
    return text;
}
int CZelAmpPage::ModKind() const {
    return MOD_KIND_AMP;
}
