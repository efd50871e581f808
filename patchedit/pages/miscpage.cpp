// The Miscellaneous page: flags and head values of the current layer.
#include "miscpage.h"

#include <stdlib.h>

#include "layerhub.h"
#include "layerpagerc.h"
#include "program.h"

namespace {

// The flag bit of each check box; "Natural Envelope On" shows its bit inverted.
WORD FlagBit(UINT id) {
    switch (id) {
        case IDC_MISC_IGNORE_NOTE_OFF:
            return LAYER_IGNORE_NOTE_OFF;
        case IDC_MISC_INVERT_XFADE:
            return LAYER_INVERT_XFADE;
        case IDC_MISC_NATURAL_ENV:
            return LAYER_NATURAL_ENV_OFF;
        default:
            // Ids not named above fall through to the noise bit, so callers must pass only ids
            // from IDC_MISC_IGNORE_NOTE_OFF to IDC_MISC_NOISE, as Refresh and the message map do.
            return LAYER_NOISE_ON;
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CZelMiscPage, CPropertyPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_MISC_PAN_FIXED, IDC_MISC_PAN_REVERSE, OnPan)
ON_CONTROL_RANGE(BN_CLICKED, IDC_MISC_IGNORE_NOTE_OFF, IDC_MISC_NOISE, OnFlag)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

CZelMiscPage::CZelMiscPage() : CPropertyPage(IDD_MISC_PAGE) {}

BOOL CZelMiscPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_timbre.SubclassDlgItem(IDC_MISC_TIMBRE_SPIN, this);
    m_delay.SubclassDlgItem(IDC_MISC_DELAY_SPIN, this);
    m_zone.SubclassDlgItem(IDC_MISC_ZONE_SPIN, this);
    m_timbre.SetRange(-128, 127, false);
    m_timbre.SetStyle(true, false, true);
    m_delay.SetRange(0, 65535, false);
    m_delay.SetStyle(false, false, true);
    m_zone.SetRange(0, 127, false);
    m_zone.SetStyle(false, false, true);
    for (VSpinCtrl* spin : {&m_timbre, &m_delay, &m_zone}) ShowSpinQuietly(*spin, 0);
    // Refresh and the edit handlers return early until this is set, because the sheet's RefreshAll
    // can reach a page whose window has not been created yet.
    m_ready = TRUE;
    return TRUE;
}

BOOL CZelMiscPage::OnSetActive() {
    Refresh();
    return CPropertyPage::OnSetActive();
}

void CZelMiscPage::Refresh() {
    if (!m_ready) return;
    const CZelLayer* layer = HubLayer();
    if (!layer) return;
    const LayerHead& head = layer->m_head;
    // Pan holds a mode as well as a position: 0-31 is automatic, 32-63 fixed, and 64 upwards
    // reverse. A stored 0x2A (42) therefore checks the fixed button.
    UINT pan = head.Pan < 32   ? IDC_MISC_PAN_AUTO
               : head.Pan < 64 ? IDC_MISC_PAN_FIXED
                               : IDC_MISC_PAN_REVERSE;
    for (UINT id : {IDC_MISC_PAN_AUTO, IDC_MISC_PAN_FIXED, IDC_MISC_PAN_REVERSE})
        CheckDlgButton(static_cast<int>(id), id == pan ? BST_CHECKED : BST_UNCHECKED);
    ShowSpinQuietly(m_zone, head.ExclusiveZone);
    ShowSpinQuietly(m_delay, head.LayerDelay);
    ShowSpinQuietly(m_timbre, head.TimbreShift);
    for (UINT id = IDC_MISC_IGNORE_NOTE_OFF; id <= IDC_MISC_NOISE; ++id) {
        bool set = (head.Flags & FlagBit(id)) != 0;
        // The box is checked while its "off" bit is clear; OnFlag applies the same inversion when
        // writing.
        if (id == IDC_MISC_NATURAL_ENV) set = !set;
        CheckDlgButton(static_cast<int>(id), set ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CZelMiscPage::OnPan(UINT id) {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer || IsDlgButtonChecked(static_cast<int>(id)) != BST_CHECKED) return;
    int mode = id == IDC_MISC_PAN_AUTO ? 0x00 : id == IDC_MISC_PAN_FIXED ? 0x20 : 0x40;
    // The low five bits keep the position and the mode is added on top. Choosing reverse for 0x2A
    // gives 0x0A + 0x40 = 0x4A. An unchanged result is not written.
    int pan = (layer->m_head.Pan & 0x1F) + mode;
    if (pan != layer->m_head.Pan)
        ReportResult(HubProgram()->SetLayerField(HubLayerIndex(), LAYER_PAN, pan));
}

void CZelMiscPage::OnFlag(UINT id) {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return;
    bool checked = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
    bool set = id == IDC_MISC_NATURAL_ENV ? !checked : checked;
    // Only this box's bit changes. The rest of the flags go back as they were, since SetLayerField
    // is given the whole field.
    int flags = set ? layer->m_head.Flags | FlagBit(id) : layer->m_head.Flags & ~FlagBit(id);
    if (flags != layer->m_head.Flags)
        ReportResult(HubProgram()->SetLayerField(HubLayerIndex(), LAYER_FLAGS, flags));
}

LRESULT CZelMiscPage::OnSpinFormat(WPARAM, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    // When parsing, the typed text becomes the value first, then both kinds of request rewrite the
    // text from the value. So "12x" comes back as "12", and text without a leading number as "0".
    if (t->kind == SPIN_PARSE) t->value = atoi(t->text);
    t->text.Format("%d", t->value);
    return 0;
}

// A value equal to the stored one is dropped, so only a real change reaches the program.
LRESULT CZelMiscPage::OnSpinChanged(WPARAM id, LPARAM value) {
    const CZelLayer* layer = HubLayer();
    if (!m_ready || !layer) return 0;
    int v = static_cast<int>(value);
    const LayerHead& head = layer->m_head;
    if (id == IDC_MISC_ZONE_SPIN && v != head.ExclusiveZone)
        ReportResult(HubProgram()->SetLayerField(HubLayerIndex(), LAYER_EXCLUSIVE_ZONE, v));
    else if (id == IDC_MISC_DELAY_SPIN && v != head.LayerDelay)
        ReportResult(HubProgram()->SetLayerField(HubLayerIndex(), LAYER_DELAY, v));
    else if (id == IDC_MISC_TIMBRE_SPIN && v != head.TimbreShift)
        ReportResult(HubProgram()->SetLayerField(HubLayerIndex(), LAYER_TIMBRE_SHIFT, v));
    return 0;
}
