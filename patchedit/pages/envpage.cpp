// The ENV page.
#include "envpage.h"

#include <stdlib.h>

#include <algorithm>

#include "helpers.h"
#include "layerhub.h"
#include "layerpagerc.h"
#include "modunits.h"
#include "program.h"

namespace {

// Index i means the same source here, in kSourceFields and in m_sources, so the three orders must
// stay in step.
const UINT kSources[4] = {IDC_ENV_TRIGGER, IDC_ENV_ATTACK_SOURCE, IDC_ENV_DECAY_SOURCE,
                          IDC_ENV_RELEASE_SOURCE};
// These values serve twice: as byte offsets into the segment when reading and as field codes for
// SetField when writing.
const int kSourceFields[4] = {ENV_TRIGGER, ENV_ATTACK_RATE, ENV_DECAY_RATE, ENV_RELEASE_RATE};
const UINT kCountSpins[3] = {IDC_ENV_ATTACK_SPIN, IDC_ENV_DECAY_SPIN, IDC_ENV_RELEASE_SPIN};

// Spin ids lie two apart. The id just below each spin belongs to a control that ShowColumns shows
// and hides together with it.
UINT TimeSpin(int column) {
    return IDC_ENV_TIME_SPIN0 + 2 * static_cast<UINT>(column);
}
UINT LevelSpin(int column) {
    return IDC_ENV_LEVEL_SPIN0 + 2 * static_cast<UINT>(column);
}

// Attack, decay and release counts of a Configuration byte.
int SectionCount(BYTE c, int section) {
    // Each count is stored less one: attack in bits 0-2, decay in bits 3-4, release in bits 5-6.
    // Bit 7 is the curve and is masked out here. For example 0x4A gives 3 attack, 2 decay and 3
    // release points. No count can be 0, and the total is at most 8 + 4 + 4 = 16.
    switch (section) {
        case 0:
            return (c & 7) + 1;
        case 1:
            return ((c >> 3) & 3) + 1;
        default:
            return ((c >> 5) & 3) + 1;
    }
}

}  // namespace

// Two ranges are needed because the four source ids do not follow the order of kSources. OnSource
// looks the id up there and ignores one it does not find.
BEGIN_MESSAGE_MAP(CZelEnvPage, CZelModPage)
ON_CBN_SELCHANGE(IDC_ENV_CURVE, OnCurve)
ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_ENV_RELEASE_SOURCE, IDC_ENV_DECAY_SOURCE, OnSource)
ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_ENV_TRIGGER, IDC_ENV_ATTACK_SOURCE, OnSource)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
ON_MESSAGE(WM_ENV_GRAPH_CHANGED, OnEnvelopeChanged)
END_MESSAGE_MAP()

CZelEnvPage::CZelEnvPage(UINT segment, UINT slot, bool global)
    : CZelModPage(IDD_ENV_PAGE, IDS_LOCAL_ENV1, segment, slot, global) {}

// Null means no program, no layer, a slot number out of range, or a segment whose first byte is 0.
// The page's methods test for it before they touch any byte. The pointer leads straight into the
// program's or layer's data, not to a copy, so writes must go through the setters below.
BYTE* CZelEnvPage::Segment() const {
    CZelProgram* program = HubProgram();
    if (!program || m_segment >= (m_global ? GLOBAL_SLOTS : LOCAL_SLOTS)) return nullptr;
    if (m_global)
        return program->m_globalEnv[m_segment][0] ? program->m_globalEnv[m_segment] : nullptr;
    CZelLayer* layer = HubLayer();
    return layer && layer->m_env[m_segment][0] ? layer->m_env[m_segment] : nullptr;
}

// Without a program this returns 0, the value OnEnvelopeChanged takes as success, so nothing is
// reported as an error.
WORD CZelEnvPage::SetField(int field, int value) {
    CZelProgram* program = HubProgram();
    if (!program) return 0;
    EnvField f = static_cast<EnvField>(field);
    return m_global ? program->SetGlobalEnvField(m_segment, f, value)
                    : program->SetLocalEnvField(HubLayerIndex(), m_segment, f, value);
}

// k counts through the whole envelope, attack points first, then decay, then release; it is not a
// position within a section.
WORD CZelEnvPage::SetPoint(UINT k, int field, int value) {
    CZelProgram* program = HubProgram();
    if (!program) return 0;
    EnvPointField f = static_cast<EnvPointField>(field);
    return m_global ? program->SetGlobalEnvPoint(m_segment, k, f, value)
                    : program->SetLocalEnvPoint(HubLayerIndex(), m_segment, k, f, value);
}

WORD CZelEnvPage::SetSection(int section, UINT n) {
    CZelProgram* program = HubProgram();
    if (!program) return 0;
    EnvSection s = static_cast<EnvSection>(section);
    return m_global ? program->SetGlobalEnvSectionCount(m_segment, s, n)
                    : program->SetEnvSectionCount(HubLayerIndex(), m_segment, s, n);
}

BOOL CZelEnvPage::OnInitDialog() {
    CZelModPage::OnInitDialog();
    CRect frame;
    // The graph has no control of its own in the dialog template; it takes over the placeholder's
    // rectangle, converted to the page's client coordinates.
    if (CWnd* placeholder = GetDlgItem(IDC_ENV_FRAME)) {
        placeholder->GetWindowRect(&frame);
        ScreenToClient(&frame);
    }
    m_graph.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW)), "",
                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP, frame, this,
                     IDC_ENV_GRAPH);
    CComboBox* curve = static_cast<CComboBox*>(GetDlgItem(IDC_ENV_CURVE));
    curve->AddString(ResText(IDS_CURVE_LOG));
    curve->AddString(ResText(IDS_CURVE_LINEAR));
    for (int i = 0; i < 4; ++i) m_sources[i].SubclassDlgItem(static_cast<int>(kSources[i]), this);
    for (int i = 0; i < 3; ++i) {
        m_counts[i].SubclassDlgItem(static_cast<int>(kCountSpins[i]), this);
        // The limits follow the bit fields of the Configuration byte: three bits hold up to 8
        // attack points, two bits up to 4 for decay and release.
        m_counts[i].SetRange(1, i == 0 ? 8 : 4, false);
        m_counts[i].SetStyle(false, false, true);
        ShowSpinQuietly(m_counts[i], 1);
    }
    m_start.SubclassDlgItem(IDC_ENV_START_SPIN, this);
    // Start and levels are signed bytes, shown by OnSpinFormat as 128ths, so -128 reads as -1.000.
    m_start.SetRange(-128, 127, false);
    m_start.SetStyle(true, true, false);
    for (int c = 0; c < 6; ++c) {
        m_times[c].SubclassDlgItem(static_cast<int>(TimeSpin(c)), this);
        m_times[c].SetRange(0, 255, false);
        m_times[c].SetStyle(false, true, false);
        m_levels[c].SubclassDlgItem(static_cast<int>(LevelSpin(c)), this);
        m_levels[c].SetRange(-128, 127, false);
        m_levels[c].SetStyle(true, true, false);
    }
    // Set only after all controls are attached: the change handlers and Refresh return at once
    // while it is FALSE. It must come before the Refresh call, which would otherwise do nothing.
    m_ready = TRUE;
    Refresh();
    return TRUE;
}

// Rereads the segment on each activation, so edits made elsewhere while another page was in front
// show up.
BOOL CZelEnvPage::OnSetActive() {
    Refresh();
    return CZelModPage::OnSetActive();
}

// Without a segment the controls keep their last contents. Spins are set through ShowSpinQuietly.
void CZelEnvPage::Refresh() {
    if (!m_ready) return;
    const BYTE* seg = Segment();
    if (!seg) return;
    BYTE c = seg[2];
    static_cast<CComboBox*>(GetDlgItem(IDC_ENV_CURVE))->SetCurSel(c & 0x80 ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        // The entries are built for the current program and layer before the stored code is
        // selected, as the selection needs its entry in the list.
        m_sources[i].Build(kSources[i], IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
        m_sources[i].SetCode(seg[kSourceFields[i]]);
    }
    for (int i = 0; i < 3; ++i) ShowSpinQuietly(m_counts[i], SectionCount(c, i));
    ShowSpinQuietly(m_start, static_cast<signed char>(seg[ENV_START_VALUE]));
    ShowColumns();
    CopyToGraph();
}

// The first two segments of each group, attack, decay and release, in the six columns.
void CZelEnvPage::ShowColumns() {
    // With counts 3, 1 and 2 the columns show points 0, 1, 3, 4 and 5: the third attack point has
    // no column, and the sixth column is hidden. m_columnPoint records this mapping for
    // OnSpinChanged, so it must be rebuilt whenever a count changes.
    const BYTE* seg = Segment();
    if (!seg) return;
    BYTE c = seg[2];
    int column = 0, first = 0;
    for (int section = 0; section < 3; ++section) {
        int count = SectionCount(c, section);
        for (int k = 0; k < std::min(count, 2) && column < 6; ++k, ++column) {
            int point = first + k;
            m_columnPoint[column] = point;
            // Point data starts at byte 8 of the segment, two bytes per point.
            ShowSpinQuietly(m_times[column], seg[8 + 2 * point + ENV_POINT_TIME]);
            ShowSpinQuietly(m_levels[column],
                            static_cast<signed char>(seg[8 + 2 * point + ENV_POINT_VALUE]));
        }
        // Advances by the full count, not by the columns used, so points without a column are
        // still skipped over.
        first += count;
    }
    for (int col = 0; col < 6; ++col) {
        // -1 keeps OnSpinChanged from writing through a hidden column to a point it showed
        // earlier.
        if (col >= column) m_columnPoint[col] = -1;
        int show = col < column ? SW_SHOW : SW_HIDE;
        for (UINT id : {TimeSpin(col), TimeSpin(col) - 1, LevelSpin(col), LevelSpin(col) - 1})
            if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(show);
    }
}

// Builds the graph's record afresh from the stored bytes, so after a refused write the graph falls
// back to what the segment really holds.
void CZelEnvPage::CopyToGraph() {
    const BYTE* seg = Segment();
    if (!seg) return;
    BYTE c = seg[2];
    EnvRecord record{};
    record.values[0] = static_cast<signed char>(seg[ENV_START_VALUE]);
    // Entry 0 holds the start level, entries 1 to 3 the attack, decay and release counts, as plain
    // numbers without the stored offset of one.
    for (int i = 0; i < 3; ++i) record.values[1 + i] = SectionCount(c, i);
    int n = std::min(record.Points(), 16);
    for (int k = 0; k < n; ++k) {
        record.Time(k) = seg[8 + 2 * k + ENV_POINT_TIME];
        record.Level(k) = static_cast<signed char>(seg[8 + 2 * k + ENV_POINT_VALUE]);
    }
    m_record = record;
    m_graph.SetData(n, record);
}

void CZelEnvPage::OnCurve() {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return;
    // Index 1 is linear, matching the order in which OnInitDialog adds the entries; no selection
    // counts as logarithmic.
    int linear = static_cast<CComboBox*>(GetDlgItem(IDC_ENV_CURVE))->GetCurSel() == 1 ? 1 : 0;
    if (linear != ((seg[2] & 0x80) ? 1 : 0)) ReportResult(SetField(ENV_CURVE, linear));
}

void CZelEnvPage::OnSource(UINT id) {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return;
    for (int i = 0; i < 4; ++i) {
        if (kSources[i] != id) continue;
        BYTE code = m_sources[i].GetCode();
        // Picking the entry already stored writes nothing, so the program is not changed
        // needlessly.
        if (code != seg[kSourceFields[i]]) ReportResult(SetField(kSourceFields[i], code));
    }
}

LRESULT CZelEnvPage::OnSpinFormat(WPARAM id, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    bool parse = t->kind == SPIN_PARSE;
    // Time spins sit at even distances from the first one. The parity test keeps other controls
    // with ids in between from being read as times.
    bool time = id >= TimeSpin(0) && id <= TimeSpin(5) && (id - TimeSpin(0)) % 2 == 0;
    if (id == IDC_ENV_ATTACK_SPIN || id == IDC_ENV_DECAY_SPIN || id == IDC_ENV_RELEASE_SPIN) {
        // After parsing, the text is formatted again from the value, so the field shows what will
        // be stored rather than what was typed.
        if (parse) t->value = atoi(t->text);
        t->text.Format("%d", t->value);
    } else if (time) {
        if (parse) t->value = EnvTimeCode(atof(t->text));
        t->text.Format("%.2f", EnvTimeSeconds(t->value));
    } else {
        // All remaining spins are levels in 128ths. Typing 0.3 gives 38.4, rounded to 38, and the
        // field then reads 0.297.
        if (parse) t->value = static_cast<int>(RoundHalfUp(atof(t->text) * 128));
        t->text.Format("%.3f", t->value / 128.0);
    }
    return 0;
}

LRESULT CZelEnvPage::OnSpinChanged(WPARAM id, LPARAM lParam) {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return 0;
    int value = static_cast<int>(lParam);
    for (int i = 0; i < 3; ++i) {
        if (kCountSpins[i] != id) continue;
        if (value == SectionCount(seg[2], i)) return 0;
        ReportResult(SetSection(i, static_cast<UINT>(value)));
        // A new count shifts the point numbers of the later sections: the first decay point is
        // point 2 with two attack points but point 3 with three. Columns and graph are therefore
        // both rebuilt.
        ShowColumns();
        CopyToGraph();
        return 0;
    }
    if (id == IDC_ENV_START_SPIN) {
        if (value != static_cast<signed char>(seg[ENV_START_VALUE]))
            ReportResult(SetField(ENV_START_VALUE, value));
        CopyToGraph();
        return 0;
    }
    for (int col = 0; col < 6; ++col) {
        int point = m_columnPoint[col];
        if (point < 0) continue;
        // -1 means the spin does not belong to this column and the search goes on.
        int field = id == TimeSpin(col)    ? ENV_POINT_TIME
                    : id == LevelSpin(col) ? ENV_POINT_VALUE
                                           : -1;
        if (field < 0) continue;
        BYTE stored = seg[8 + 2 * point + field];
        // Levels must be widened with their sign: a stored 0xFF is -1, and compared as 255 it
        // would look changed every time.
        int current = field == ENV_POINT_TIME ? stored : static_cast<signed char>(stored);
        if (value != current) ReportResult(SetPoint(static_cast<UINT>(point), field, value));
        CopyToGraph();
        return 0;
    }
    return 0;
}

// The graph passes a pointer to its record, which is copied at once. The graph already shows the
// dragged state, so only the columns are redrawn.
LRESULT CZelEnvPage::OnEnvelopeChanged(WPARAM, LPARAM lParam) {
    if (!lParam) return 0;
    m_record = *reinterpret_cast<const EnvRecord*>(lParam);
    int n = std::min(m_record.Points(), 16);
    for (int k = 0; k < n; ++k) {
        WORD result = SetPoint(static_cast<UINT>(k), ENV_POINT_TIME, m_record.Time(k));
        // The level is written only if the time was accepted; a failure is reported and the loop
        // goes on with the next point.
        if (result == 0)
            result = SetPoint(static_cast<UINT>(k), ENV_POINT_VALUE, m_record.Level(k));
        ReportResult(result);
    }
    ShowColumns();
    return 0;
}
