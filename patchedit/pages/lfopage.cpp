// The LFO page and the common part of the modulator pages.
#include "lfopage.h"

#include <stdlib.h>

#include "helpers.h"
#include "layerhub.h"
#include "layerpagerc.h"
#include "modsheets.h"
#include "program.h"

// The caption comes from the slot and the local or global group alone, so m_segment can later be
// pointed at another segment without renaming the tab.
CZelModPage::CZelModPage(UINT templateId, UINT firstLocalCaption, UINT segment, UINT slot,
                         bool global)
    : CPropertyPage(templateId), m_segment(segment), m_slot(slot), m_global(global) {
    m_strCaption = ModPageCaption(firstLocalCaption, slot, global);
    // pszTitle borrows the buffer of m_strCaption, so the string has to stay unchanged while the
    // sheet may read the title. PSP_USETITLE makes the sheet take this title instead of the
    // template's.
    m_psp.pszTitle = m_strCaption;
    m_psp.dwFlags |= PSP_USETITLE;
}

namespace {
// Multiples of 22.5 degrees with the fraction dropped. The index, not the angle, is what the
// segment stores.
const int kPhaseDegrees[16] = {0,   22,  45,  67,  90,  112, 135, 157,
                               180, 202, 225, 247, 270, 292, 315, 337};
// Hz per rate step and its reciprocal, which must be changed together: the top step 255 shows as
// 25.00.
const double kRateHz = 0.098039;
const double kRateSteps = 10.200022440049368;
}  // namespace

BEGIN_MESSAGE_MAP(CZelLfoPage, CZelModPage)
ON_CBN_SELCHANGE(IDC_LFO_SHAPE, OnShapeOrPhase)
ON_CBN_SELCHANGE(IDC_LFO_PHASE, OnShapeOrPhase)
ON_CBN_SELCHANGE(IDC_LFO_RATE_SOURCE, OnRateSource)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

CZelLfoPage::CZelLfoPage(UINT segment, UINT slot, bool global)
    : CZelModPage(IDD_LFO_PAGE, IDS_LOCAL_LFO1, segment, slot, global) {}

// Points into the program's or layer's own array, so callers see current values. Null when there
// is no program or layer, the index is out of range, or the segment's first byte is zero, which
// marks it as unused.
BYTE* CZelLfoPage::Segment() const {
    CZelProgram* program = HubProgram();
    if (!program || m_segment >= (m_global ? GLOBAL_SLOTS : LOCAL_SLOTS)) return nullptr;
    if (m_global)
        return program->m_globalLfo[m_segment][0] ? program->m_globalLfo[m_segment] : nullptr;
    CZelLayer* layer = HubLayer();
    return layer && layer->m_lfo[m_segment][0] ? layer->m_lfo[m_segment] : nullptr;
}

// Without a program the result is 0, which ReportResult takes as nothing to report.
WORD CZelLfoPage::Set(int field, int value) {
    CZelProgram* program = HubProgram();
    if (!program) return 0;
    LfoField f = static_cast<LfoField>(field);
    return m_global ? program->SetGlobalLfoField(m_segment, f, value)
                    : program->SetLocalLfoField(HubLayerIndex(), m_segment, f, value);
}

BOOL CZelLfoPage::OnInitDialog() {
    CZelModPage::OnInitDialog();
    m_rateSource.SubclassDlgItem(IDC_LFO_RATE_SOURCE, this);
    m_graph.SubclassDlgItem(IDC_LFO_GRAPH, this);
    m_minRate.SubclassDlgItem(IDC_LFO_MIN_SPIN, this);
    m_maxRate.SubclassDlgItem(IDC_LFO_MAX_SPIN, this);
    CComboBox* shapes = static_cast<CComboBox*>(GetDlgItem(IDC_LFO_SHAPE));
    for (UINT i = 0; i < 4; ++i) shapes->AddString(ResText(IDS_LFO_SHAPE1 + i));
    CComboBox* phases = static_cast<CComboBox*>(GetDlgItem(IDC_LFO_PHASE));
    for (int degrees : kPhaseDegrees) {
        char text[8];
        snprintf(text, sizeof text, "%d", degrees);
        phases->AddString(text);
    }
    shapes->SetCurSel(0);
    phases->SetCurSel(0);
    for (VSpinCtrl* spin : {&m_minRate, &m_maxRate}) {
        spin->SetRange(0, 255, false);
        spin->SetStyle(true, true, false);
        ShowSpinQuietly(*spin, 0);
    }
    // Set once the controls are attached and filled; until then Refresh and the change handlers
    // return early.
    m_ready = TRUE;
    Refresh();
    return TRUE;
}

// m_segment may have changed since the page was last shown, so the values are read again on each
// activation.
BOOL CZelLfoPage::OnSetActive() {
    Refresh();
    return CZelModPage::OnSetActive();
}

void CZelLfoPage::Refresh() {
    if (!m_ready) return;
    const BYTE* seg = Segment();
    if (!seg) return;
    // A stored shape outside 1-4 is shown as the nearest one and kept until the user picks.
    int shape = seg[LFO_SHAPE_PHASE] & 0x0F;
    if (shape == 0) shape = 1;
    if (shape > 4) shape = 4;
    int phase = seg[LFO_SHAPE_PHASE] >> 4;
    static_cast<CComboBox*>(GetDlgItem(IDC_LFO_SHAPE))->SetCurSel(shape - 1);
    static_cast<CComboBox*>(GetDlgItem(IDC_LFO_PHASE))->SetCurSel(phase);
    m_graph.Draw(shape, phase);
    ShowSpinQuietly(m_minRate, seg[LFO_MIN_RATE]);
    ShowSpinQuietly(m_maxRate, seg[LFO_MAX_RATE]);
    m_rateSource.Build(IDC_LFO_RATE_SOURCE, IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
    m_rateSource.SetCode(seg[LFO_RATE_CONTROL]);
}

void CZelLfoPage::OnShapeOrPhase() {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return;
    int shape = static_cast<CComboBox*>(GetDlgItem(IDC_LFO_SHAPE))->GetCurSel();
    int phase = static_cast<CComboBox*>(GetDlgItem(IDC_LFO_PHASE))->GetCurSel();
    if (shape < 0 || phase < 0) return;
    // Phase index in the high four bits, shape 1-4 in the low four: phase 90 (index 4) with the
    // third shape gives 4 * 16 + 2 + 1 = 67. Changing only the phase also replaces an out-of-range
    // stored shape with the one shown.
    int value = phase * 16 + shape + 1;
    if (value == seg[LFO_SHAPE_PHASE]) return;
    WORD result = Set(LFO_SHAPE_PHASE, value);
    m_graph.Draw(shape + 1, phase);
    ReportResult(result);
}

void CZelLfoPage::OnRateSource() {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return;
    BYTE code = m_rateSource.GetCode();
    if (code != seg[LFO_RATE_CONTROL]) ReportResult(Set(LFO_RATE_CONTROL, code));
}

LRESULT CZelLfoPage::OnSpinFormat(WPARAM, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    // Parsing runs on into the formatting below, so typed text snaps to the nearest step: "2"
    // becomes step 20 and reads "1.96".
    if (t->kind == SPIN_PARSE) t->value = static_cast<int>(RoundHalfUp(atof(t->text) * kRateSteps));
    t->text.Format("%.2f", t->value * kRateHz);
    return 0;
}

LRESULT CZelLfoPage::OnSpinChanged(WPARAM id, LPARAM value) {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return 0;
    // Other control ids give -1 and are ignored; a value equal to the stored one is not written
    // again.
    int field = id == IDC_LFO_MIN_SPIN ? LFO_MIN_RATE : id == IDC_LFO_MAX_SPIN ? LFO_MAX_RATE : -1;
    if (field >= 0 && static_cast<int>(value) != seg[field])
        ReportResult(Set(field, static_cast<int>(value)));
    return 0;
}
