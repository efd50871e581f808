/*
 * Edits the envelope of the current sample, either through a small dialog of spins or through a
 * graph whose handles are dragged with the mouse. Both build on VEnvelopeEditor, which fetches the
 * sample header and turns its segments into breakpoint times. The header stores a duration and a
 * slope for each segment, so times and levels are sums, and an edit to one segment shifts the
 * later ones unless the next segment takes up the difference. Edits go back through the header's
 * setters. While the dialog fills its own spins, the page's m_responsive flag is cleared so that
 * nothing is written back. The visible level range is shared by the graphs.
 */
#include "envedit.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "keymappage.h"
#include "keymappagerc.h"
#include "samplehdr.h"
#include "settings.h"

namespace {

// Each pair is the seconds a button is held and the step from then on: 100 after 5 seconds, 1000
// after 10. The callers pass the count 6 themselves, so a change of length must be made there too.
UDACCEL kSixStep[] = {{1, 1}, {2, 10}, {5, 100}, {7, 250}, {8, 500}, {10, 1000}};

const int kScaleX = 17;  // the level scale lies left of this x
const int kHalf = 3;     // handle half-width and half-height
// This one limit serves for segment durations in samples and for slopes in stored units, where it
// holds for both signs.
const int kMaxDuration = 32767;

// Keeps the page from writing values back while an editor fills its spins.
class PageQuiet {
  public:
    explicit PageQuiet(CZelKeymapPage* page) : m_page(page), m_saved(page->m_responsive) {
        page->m_responsive = 0;
    }
    // Puts the saved value back instead of setting 1, so guards can nest: the page stays quiet
    // until the outermost one ends.
    ~PageQuiet() { m_page->m_responsive = m_saved; }

  private:
    CZelKeymapPage* m_page;
    int m_saved;
};

// Drops the fraction and limits the slope to the storable range: -12.9 gives -12, 40000.7 gives
// 32767. The flag is set when a limit applies and is left untouched otherwise, so one flag can
// collect the result of several calls.
int ClampSlope(double v, bool* clamped) {
    double t = trunc(v);
    if (t > kMaxDuration || t < -kMaxDuration) {
        *clamped = true;
        return t > 0 ? kMaxDuration : -kMaxDuration;
    }
    return static_cast<int>(t);
}

// The visible range read from the settings; a value the dialog could not have given counts as
// the default, so that the level mapping never divides by zero.
int SettingsRange() {
    // The limits 10 and 1000 are those of the spin in CZelDbRangeDlg and have to change together
    // with it. A stored 5 or 2000 gives 100.
    int range = GetGraphicEnvDbRange();
    return range < 10 || range > 1000 ? 100 : range;
}

}  // namespace

// Slopes are kept as whole units; ENV_DB_PER_UNIT turns them into the figure the user sees, with
// three decimals.
CString SlopeText(int slope) {
    CString text;
    text.Format("%1.3f", slope * ENV_DB_PER_UNIT);
    return text;
}

// The cast drops the fraction, so a figure between two units takes the one nearer zero. Text that
// does not start with a number gives 0, because atof does.
int SlopeOfText(LPCSTR text) {
    return static_cast<int>(atof(text) / ENV_DB_PER_UNIT);
}

// ---- Interface ---------------------------------------------------------------------------------

bool VEnvelopeEditor::Selected() const {
    return m_page->SelectedRow() >= 0;
}

// Fetched anew on each call and not kept, so an editor follows the main dialog when it changes to
// another sample.
CZelSampleHdr* VEnvelopeEditor::Header() const {
    return ZelEditApp()->m_mainDialog->m_sampleHdr;
}

// The sample's length in the page's time units: start 1000, end 9000 and divisor 2 give 4000. A
// divisor of 0 or 0xFFFFFFFF counts as 1.
LONGLONG VEnvelopeEditor::Length() const {
    CZelSampleHdr* hdr = Header();
    DWORD divisor = m_page->m_unitDivisor == 0xFFFFFFFF || m_page->m_unitDivisor == 0
                        ? 1
                        : m_page->m_unitDivisor;
    // An empty or reversed sample has length 0, and XOfTime has to test for that before it
    // divides.
    if (hdr->m_sampleEnd <= hdr->m_sampleStart) return 0;
    return (static_cast<LONGLONG>(hdr->m_sampleEnd) - hdr->m_sampleStart) / divisor;
}

// The end of segment i, summed from the stored durations. With durations 100, 50 and 200, Time(1)
// is 150. Time(-1) is 0, which callers use as the start of the first segment, and an index past
// the last segment gives the total, 350.
LONGLONG VEnvelopeEditor::Time(int i) const {
    CZelSampleHdr* hdr = Header();
    LONGLONG t = 0;
    for (int k = 0; k <= i && k < hdr->m_segmentCount; ++k) t += hdr->m_segments[k].SampleCount;
    return t;
}

// Recomputes the limits of all breakpoints, since moving one alters those of its neighbours, and
// hands each pair to SetTimeRange.
void VEnvelopeEditor::UpdateTimeRanges(int) {
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    LONGLONG n = Length();
    for (int i = 0; i < count; ++i) {
        // One past the previous breakpoint, so that each segment keeps at least one sample.
        LONGLONG low = i == 0 ? 1 : Time(i - 1) + 1;
        LONGLONG bound = i + 1 < count ? Time(i + 1) : Time(i - 1) + kMaxDuration;
        LONGLONG high = bound < n ? bound - 1 : bound;
        SetTimeRange(i, static_cast<int>(low), static_cast<int>(high));
    }
}

// ---- Numeric dialog ----------------------------------------------------------------------------

namespace {
// The position in these tables is the segment's index, and OnSpinChanged finds the segment by it.
// The three tables must keep the same row order.
const UINT kTimeSpins[3] = {IDC_NENV_TIME1_SPIN, IDC_NENV_TIME2_SPIN, IDC_NENV_TIME3_SPIN};
const UINT kSlopeSpins[3] = {IDC_NENV_SLOPE1_SPIN, IDC_NENV_SLOPE2_SPIN, IDC_NENV_SLOPE3_SPIN};
const UINT kRowControls[3][6] = {
    {IDC_NENV_TIME1_SPIN, IDC_NENV_TIME1_EDIT, IDC_NENV_SLOPE1_SPIN, IDC_NENV_SLOPE1_EDIT,
     IDC_NENV_TIME1_LABEL, IDC_NENV_SLOPE1_LABEL},
    {IDC_NENV_TIME2_SPIN, IDC_NENV_TIME2_EDIT, IDC_NENV_SLOPE2_SPIN, IDC_NENV_SLOPE2_EDIT,
     IDC_NENV_TIME2_LABEL, IDC_NENV_SLOPE2_LABEL},
    {IDC_NENV_TIME3_SPIN, IDC_NENV_TIME3_EDIT, IDC_NENV_SLOPE3_SPIN, IDC_NENV_SLOPE3_EDIT,
     IDC_NENV_TIME3_LABEL, IDC_NENV_SLOPE3_LABEL},
};
}  // namespace

BEGIN_MESSAGE_MAP(VEnvelopeDialog, CDialog)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

VEnvelopeDialog::VEnvelopeDialog(CZelKeymapPage* page)
    : CDialog(IDD_NUMERIC_ENV, page), VEnvelopeEditor(page) {}

// OnInitDialog runs inside CDialog::Create, so the spins have their styles and slope ranges by the
// time Reload fills them.
BOOL VEnvelopeDialog::Create() {
    if (!CDialog::Create(IDD_NUMERIC_ENV, m_page)) return FALSE;
    Reload(1);
    return TRUE;
}

void VEnvelopeDialog::DestroyEditor() {
    if (m_hWnd) DestroyWindow();
}

void VEnvelopeDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 3; ++i) {
        DDX_Control(pDX, static_cast<int>(kTimeSpins[i]), m_time[i]);
        DDX_Control(pDX, static_cast<int>(kSlopeSpins[i]), m_slope[i]);
    }
    DDX_Control(pDX, IDC_NENV_DECAY_SPIN, m_decay);
    DDX_Control(pDX, IDC_NENV_RELEASE_SPIN, m_release);
}

BOOL VEnvelopeDialog::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the spin members to their controls. The
    // settings below need that to have happened.
    CDialog::OnInitDialog();
    for (int i = 0; i < 3; ++i) {
        m_slope[i].SetStyle(true, true, false);
        m_slope[i].SetRange(-kMaxDuration, kMaxDuration, false);
        m_slope[i].SetAccel(6, kSixStep);
        // No range is set here for the times: it depends on the segments, and Reload sets it
        // through UpdateTimeRanges.
        m_time[i].SetStyle(false, false, true);
        m_time[i].SetAccel(6, kSixStep);
    }
    for (VSpinCtrl* spin : {&m_decay, &m_release}) {
        spin->SetStyle(true, true, false);
        spin->SetRange(-kMaxDuration, kMaxDuration, false);
    }
    // The dialog takes the top left corner of a placeholder control on the page and keeps its own
    // size. GetWindowRect answers in screen coordinates, while a child window is placed in its
    // parent's client coordinates, hence the conversion.
    if (CWnd* dummy = m_page->GetDlgItem(IDC_KM_DUMMY)) {
        CRect r;
        dummy->GetWindowRect(&r);
        m_page->ScreenToClient(&r);
        SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    return TRUE;
}

BOOL VEnvelopeDialog::PreTranslateMessage(MSG* msg) {
    // Escape must not close the child dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return FALSE;
    // Escape does not get here, because the dialog handling in the base class would turn it into a
    // cancel command.
    return CDialog::PreTranslateMessage(msg);
}

void VEnvelopeDialog::Reload(int) {
    if (!m_hWnd) return;
    bool selected = Selected();
    CZelSampleHdr* hdr = Header();
    // Must come before the first SetPos: OnSpinChanged ignores changes while the flag is 0, so
    // filling the spins cannot write half-loaded values into the header.
    PageQuiet quiet(m_page);
    // The limits are renewed before the positions, so the new times meet the range of the present
    // segments and not that of the ones shown before.
    if (selected) UpdateTimeRanges(0);
    for (int i = 0; i < 3; ++i) {
        // The selection is tested first, so the header is not read without one. Rows past the
        // segment count are hidden with all six of their controls.
        bool shown = selected && i < hdr->m_segmentCount;
        for (UINT id : kRowControls[i])
            if (CWnd* w = GetDlgItem(id)) w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        if (shown) {
            m_time[i].SetPos(static_cast<int>(Time(i)), true);
            m_slope[i].SetPos(hdr->m_segments[i].Slope, true);
        }
    }
    for (UINT id :
         {IDC_NENV_DECAY_SPIN, IDC_NENV_DECAY_EDIT, IDC_NENV_RELEASE_SPIN, IDC_NENV_RELEASE_EDIT})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(selected);
    m_decay.SetPos(selected ? hdr->m_decaySlope : 0, true);
    m_release.SetPos(selected ? hdr->m_releaseSlope : 0, true);
}

void VEnvelopeDialog::SetTimeRange(int i, int low, int high) {
    // UpdateTimeRanges runs over all segments, but the dialog has three rows; limits for later
    // segments are dropped here.
    if (i >= 0 && i < 3) m_time[i].SetRange(low, high, false);
}

void VEnvelopeDialog::SetTimeValue(int i, int value) {
    if (i < 0 || i >= 3) return;
    // The value comes from the program and not from the user, so the change must not be taken as
    // an edit.
    PageQuiet quiet(m_page);
    m_time[i].SetPos(value, false);
}

// Converts in both directions for the slope spins and answers by changing the structure that
// lParam points to. After reading typed text it writes the text again, so the field shows the
// slope as it is stored.
LRESULT VEnvelopeDialog::OnSpinFormat(WPARAM, LPARAM lParam) {
    auto* text = reinterpret_cast<SpinText*>(lParam);
    if (text->kind == SPIN_FORMAT) {
        text->text = SlopeText(text->value);
    } else {
        text->value = SlopeOfText(text->text);
        text->text = SlopeText(text->value);
    }
    return 0;
}

LRESULT VEnvelopeDialog::OnSpinChanged(WPARAM id, LPARAM lParam) {
    // Drops changes that arrive while the spins are being filled or while no row is selected.
    if (!m_page->m_responsive || !Selected()) return 0;
    int v = static_cast<int>(lParam);
    CZelSampleHdr* hdr = Header();
    for (int k = 0; k < 3; ++k) {
        if (id == kTimeSpins[k]) {
            // Rows beyond the segment count are hidden and hold no valid time, so they are not
            // read.
            int rows = std::min<int>(hdr->m_segmentCount, 3);
            int previous = 0;
            // The spins hold absolute times but the header holds durations, so all rows are
            // converted again. If the times 100, 150, 350 become 120, 150, 350, the durations
            // become 120, 30, 200 and the later breakpoints stay in place.
            for (int i = 0; i < rows; ++i) {
                int t = m_time[i].GetPos();
                // The lower bound of 0 matters because a negative difference would turn into a
                // huge unsigned count.
                hdr->SetSegmentSampleCount(static_cast<UINT>(i),
                                           static_cast<UINT>(std::max(t - previous, 0)));
                previous = t;
            }
            // The moved breakpoint sets new limits for the ones beside it.
            UpdateTimeRanges(0);
            return 0;
        }
        if (id == kSlopeSpins[k]) {
            hdr->SetSegmentSlope(static_cast<UINT>(k), v);
            return 0;
        }
    }
    if (id == IDC_NENV_DECAY_SPIN) hdr->SetDecaySlope(v);
    if (id == IDC_NENV_RELEASE_SPIN) hdr->SetReleaseSlope(v);
    return 0;
}

// ---- Graph -------------------------------------------------------------------------------------

namespace {
// The visible range of every graph: +R at the top, -R at the bottom.
double g_top = 0.0;
double g_bottom = 0.0;
// The segment count seen by the last reload of a graph.
int g_lastSegmentCount = 0;
}  // namespace

// Both ends are set together, so level 0 stays at mid-height. The range must not be 0, because
// YOfLevel and SlopeY divide by it.
void VEnvelopeGraph::SetRange(int range) {
    g_top = range;
    g_bottom = -range;
}

double VEnvelopeGraph::Range() {
    return g_top;
}

BEGIN_MESSAGE_MAP(VEnvelopeGraph, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

VEnvelopeGraph::VEnvelopeGraph(CZelKeymapPage* page) : VEnvelopeEditor(page) {
    // Zero means that no range has been set yet. Later graphs keep the one in use and do not read
    // the settings again.
    if (g_top == 0.0) SetRange(SettingsRange());
}

VEnvelopeGraph::~VEnvelopeGraph() {
    // The window goes first because painting selects m_font. It also has to go while this object
    // is still whole, not later in the base destructor.
    if (m_hWnd) DestroyWindow();
    if (m_font) DeleteObject(m_font);
}

BOOL VEnvelopeGraph::Create() {
    CRect r(0, 0, 100, 100);
    // Unlike the dialog, the graph takes the placeholder's size as well as its place; without a
    // placeholder it is 100 by 100.
    if (CWnd* dummy = m_page->GetDlgItem(IDC_KM_DUMMY)) {
        dummy->GetWindowRect(&r);
        m_page->ScreenToClient(&r);
    }
    m_font = CreateFontA(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Small Fonts");
    if (!m_font) return FALSE;
    if (!CWnd::Create(static_cast<LPCSTR>(nullptr), static_cast<LPCSTR>(nullptr),
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_TABSTOP, r, m_page,
                      IDC_KM_ENV_GRAPH))
        return FALSE;
    // Layout measures the client area, so it has to wait until the window exists.
    Layout();
    return TRUE;
}

// Decay and release each get an eighth of the width, and the attack panel gets the rest right of
// the scale. With a width of 402 an eighth is 50: attack runs from 17 to 300, decay from 301 to
// 351, release from 352 to 402.
void VEnvelopeGraph::Layout() {
    CRect client;
    GetClientRect(&client);
    int w = client.Width(), h = client.Height();
    int w8 = (w - 2) / 8;
    m_attack = CRect(kScaleX, 0, w - 2 * w8 - 2, h);
    m_decay = CRect(w - 2 * w8 - 1, 0, w - w8 - 1, h);
    m_release = CRect(w - w8, 0, w, h);
}

// Maps 0 to Length() onto the attack panel. With the panel from 17 to 300 and a length of 28300,
// time 14150 falls on x 158. Times past the length land right of the panel, where Paint clips
// them.
int VEnvelopeGraph::XOfTime(LONGLONG t) const {
    LONGLONG n = Length();
    if (n == 0) return kScaleX;
    return static_cast<int>(kScaleX + (m_attack.right - kScaleX) * t / n);
}

// The inverse of XOfTime, but only to the pixel: in that same panel time 150 gives x 18, and x 18
// gives back 100. Left of the scale line the result is negative, so ApplyDrag limits it.
LONGLONG VEnvelopeGraph::TimeOfX(int x) const {
    int width = m_attack.right - kScaleX;
    if (width <= 0) return 0;
    return static_cast<LONGLONG>(x - kScaleX) * Length() / width;
}

// With a height of 200 and a range of 100, level 0 is at y 100, level 100 at 0 and level -50 at
// 150. Levels outside the range give a y outside the panel.
int VEnvelopeGraph::YOfLevel(double level) const {
    int h = m_attack.Height();
    return static_cast<int>(h / 2 - h * level / (2 * Range()));
}

double VEnvelopeGraph::LevelOfY(int y) const {
    int h = m_attack.Height();
    if (h == 0) return 0.0;
    return Range() - 2 * Range() * y / h;
}

// The level at the end of segment i; for -1 it is the start level. Slopes are per second, so
// samples are divided by the rate: at 10000 samples per second, 5000 samples at 12 dB per second
// add 6.
double VEnvelopeGraph::Level(int i) const {
    CZelSampleHdr* hdr = Header();
    DWORD rate = hdr->GetSampleRate();
    double level = m_startLevel;
    // Without a rate the levels are drawn flat.
    if (rate == 0) return level;
    for (int k = 0; k <= i && k < hdr->m_segmentCount; ++k)
        level += hdr->m_segments[k].Slope * ENV_DB_PER_UNIT * hdr->m_segments[k].SampleCount / rate;
    return level;
}

// The height of a tail's end shows its slope, not a level reached: a slope of Range() dB per
// second touches the top, and slope 0 is in the middle.
int VEnvelopeGraph::SlopeY(int slope, const CRect& panel) const {
    int half = panel.Height() / 2;
    return static_cast<int>(half - slope * ENV_DB_PER_UNIT * half / Range());
}

int VEnvelopeGraph::SlopeOfY(int y, const CRect& panel) const {
    int half = panel.Height() / 2;
    if (half == 0) return 0;
    return static_cast<int>(-(y - half) * Range() / (half * ENV_DB_PER_UNIT));
}

// Breakpoints are numbered from 0, decay is count, release is count + 1, and -1 means no handle.
// m_handle uses the same numbers.
int VEnvelopeGraph::HitTest(CPoint p) const {
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    // A handle whose value is out of view is drawn at the nearest edge, so a click at that edge
    // counts as a hit on it.
    auto yHit = [&](int y, const CRect& panel) {
        if (abs(p.y - y) <= kHalf) return true;
        if (y < 0 && p.y <= kHalf) return true;
        if (y > panel.bottom && p.y >= panel.bottom - kHalf) return true;
        return false;
    };
    if (p.x < m_attack.right) {
        // Later breakpoints are tried first, matching Paint, which draws them on top of earlier
        // ones.
        for (int i = count - 1; i >= 0; --i)
            if (abs(XOfTime(Time(i)) - p.x) <= kHalf)
                return yHit(YOfLevel(m_startLevel + Level(i)), m_attack) ? i : -1;
        return -1;
    }
    // The handle is centred 3 pixels left of the panel's edge and is 7 wide, which gives this
    // band.
    if (p.x <= m_decay.right && p.x >= m_decay.right - 6)
        return yHit(SlopeY(hdr->m_decaySlope, m_decay), m_decay) ? count : -1;
    if (p.x <= m_release.right && p.x >= m_release.right - 6)
        return yHit(SlopeY(hdr->m_releaseSlope, m_release), m_release) ? count + 1 : -1;
    return -1;
}

CRect VEnvelopeGraph::HandleRect(int handle) const {
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    int x, y;
    if (handle < count) {
        x = XOfTime(Time(handle));
        y = YOfLevel(Level(handle));
    } else if (handle == count) {
        x = m_decay.right - kHalf;
        y = SlopeY(hdr->m_decaySlope, m_decay);
    } else {
        x = m_release.right - kHalf;
        y = SlopeY(hdr->m_releaseSlope, m_release);
    }
    // The same limit as in DrawHandle, so the rectangle covers the handle where it is really
    // drawn. It is one pixel larger on each side.
    y = std::clamp(y, 0, static_cast<int>(m_attack.Height()));
    return CRect(x - kHalf - 1, y - kHalf - 1, x + kHalf + 2, y + kHalf + 2);
}

// Bit 1 of m_state marks a selected handle and bit 2 a drag. The state is cleared before the
// redraw because Paint reads it and would otherwise fill the handle again.
void VEnvelopeGraph::EndSelection() {
    UINT old = m_state;
    m_state = 0;
    if ((old & 1) && m_hWnd) {
        CRect r = HandleRect(m_handle);
        RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

void VEnvelopeGraph::RepaintFrom18() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The scale keeps its pixels, since edits of the envelope do not alter it; Paint skips it for
    // this rectangle.
    client.left = kScaleX + 1;
    RedrawWindow(&client, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void VEnvelopeGraph::Reload(int flag) {
    EndSelection();
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    // True after a segment was added: the page's spin is above the count of the last reload and
    // the new breakpoint lies right of the panel.
    if (flag == 0 && m_page->m_segsSpin.GetPos() > g_lastSegmentCount && count >= 1 &&
        XOfTime(Time(count - 1)) > m_attack.right) {
        // The new last breakpoint would be out of view: put it just right of the previous one.
        LONGLONG previous = Time(count - 2);
        // The distance is 7 pixels, the width of a handle, so the two do not cover each other.
        // With a single segment, Time(-1) makes the previous breakpoint 0.
        LONGLONG duration = TimeOfX(XOfTime(previous) + 2 * kHalf + 1) - previous;
        // Rounding to pixels, or a sample of length 0, can make the difference zero or negative.
        duration = std::clamp<LONGLONG>(duration, 1, kMaxDuration);
        hdr->SetSegmentSampleCount(static_cast<UINT>(count - 1), static_cast<UINT>(duration));
    }
    g_lastSegmentCount = m_page->m_segsSpin.GetPos();
    if (count == 0) m_state = 0;
    RepaintFrom18();
}

void VEnvelopeGraph::UpdateTimeRanges(int flag) {
    VEnvelopeEditor::UpdateTimeRanges(flag);
    if (Header()->m_segmentCount > 0) RepaintFrom18();
}

void VEnvelopeGraph::OnPaint() {
    CPaintDC paint(this);
    CRect update(paint.m_ps.rcPaint);
    // An empty rectangle would ask for a bitmap of no size.
    if (update.IsRectEmpty()) return;
    HDC memory = CreateCompatibleDC(paint.m_hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(paint.m_hDC, update.Width(), update.Height());
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // The bitmap is only as large as the update rectangle. Shifting the origin lets Paint work in
    // window coordinates; it is shifted back before the copy, which reads from 0, 0.
    SetViewportOrgEx(memory, -update.left, -update.top, nullptr);
    Paint(memory, update);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    BitBlt(paint.m_hDC, update.left, update.top, update.Width(), update.Height(), memory, 0, 0,
           SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void VEnvelopeGraph::DrawHandle(HDC dc, int x, int y, bool selected, HPEN pen) const {
    // Keeps a handle with an out-of-range value visible at the edge, where it can still be
    // grabbed.
    y = std::clamp(y, 0, static_cast<int>(m_attack.Height()));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HBRUSH fill = selected ? CreateSolidBrush(RGB(0x80, 0x80, 0x80)) : nullptr;
    HGDIOBJ oldBrush = SelectObject(dc, fill ? fill : GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, x - kHalf, y - kHalf, x + kHalf + 1, y + kHalf + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (fill) DeleteObject(fill);
}

void VEnvelopeGraph::Paint(HDC dc, const CRect& update) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &update, white);
    DeleteObject(white);

    HPEN scale = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    HGDIOBJ oldPen = SelectObject(dc, scale);
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x80, 0x80, 0x80));
    int zero = YOfLevel(m_startLevel);
    if (update.left < kScaleX + 1) {
        MoveToEx(dc, kScaleX, update.top, nullptr);
        LineTo(dc, kScaleX, update.bottom);
        SetTextAlign(dc, TA_RIGHT | TA_TOP);
        char text[16];
        snprintf(text, sizeof text, "%d", static_cast<int>(m_startLevel));
        TextOutA(dc, 16, zero - 5, text, static_cast<int>(strlen(text)));
        snprintf(text, sizeof text, "%d", static_cast<int>(g_top));
        TextOutA(dc, 16, YOfLevel(g_top), text, static_cast<int>(strlen(text)));
        snprintf(text, sizeof text, "%d", static_cast<int>(g_bottom));
        TextOutA(dc, 16, YOfLevel(g_bottom) - 10, text, static_cast<int>(strlen(text)));
    }
    if (update.right > kScaleX) {
        MoveToEx(dc, kScaleX + 1, zero, nullptr);
        LineTo(dc, m_attack.right, zero);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        const struct {
            const CRect* panel;
            const char* letter;
        } letters[] = {{&m_attack, "A"}, {&m_decay, "D"}, {&m_release, "R"}};
        for (const auto& l : letters)
            TextOutA(dc, (l.panel->left + l.panel->right) / 2 - 4, l.panel->bottom - 10, l.letter,
                     1);
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    DeleteObject(scale);
    // The scale and letters are drawn even without a selection; the rest needs the header's
    // values.
    if (!Selected()) return;

    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    HPEN curve = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0xC0, 0xC0, 0xC0));
    oldPen = SelectObject(dc, curve);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    // During a drag the header still has the old values, so the moving handle is drawn from
    // m_dragTime and m_dragY.
    bool dragging = (m_state & 2) != 0;
    const struct {
        const CRect* panel;
        int slope;
        int handle;
    } tails[] = {{&m_decay, hdr->m_decaySlope, count},
                 {&m_release, hdr->m_releaseSlope, count + 1}};
    for (const auto& t : tails) {
        CRect overlap;
        if (!overlap.IntersectRect(&update, t.panel)) continue;
        int y = dragging && m_handle == t.handle ? m_dragY : SlopeY(t.slope, *t.panel);
        SelectObject(dc, dotted);
        MoveToEx(dc, t.panel->left - 1, 0, nullptr);
        LineTo(dc, t.panel->left - 1, t.panel->bottom);
        SelectObject(dc, curve);
        // Tails start at the start level, whatever level the attack has reached.
        MoveToEx(dc, t.panel->left, YOfLevel(m_startLevel), nullptr);
        LineTo(dc, t.panel->right - kHalf, y);
        DrawHandle(dc, t.panel->right - kHalf, y, (m_state & 1) && m_handle == t.handle, red);
    }
    HRGN clip = CreateRectRgn(m_attack.left, m_attack.top, m_attack.right, m_attack.bottom);
    SaveDC(dc);
    // Breakpoints past the sample's end must not spill into the decay panel. The region is copied
    // by this call, so it can be deleted later, and RestoreDC takes the clipping away.
    ExtSelectClipRgn(dc, clip, RGN_AND);
    SelectObject(dc, curve);
    MoveToEx(dc, XOfTime(0), YOfLevel(m_startLevel), nullptr);
    int lastX = XOfTime(0), lastY = YOfLevel(m_startLevel);
    for (int i = 0; i < count; ++i) {
        bool dragged = dragging && m_handle == i;
        lastX = XOfTime(dragged ? m_dragTime : Time(i));
        lastY = dragged ? m_dragY : YOfLevel(Level(i));
        LineTo(dc, lastX, lastY);
    }
    // A second pass, so that the handles lie on top of the whole curve.
    for (int i = 0; i < count; ++i) {
        bool dragged = dragging && m_handle == i;
        DrawHandle(dc, XOfTime(dragged ? m_dragTime : Time(i)),
                   dragged ? m_dragY : YOfLevel(Level(i)), (m_state & 1) && m_handle == i, red);
    }
    // Carries the last level on to the panel's edge; with no segments this is the start level from
    // time 0.
    SelectObject(dc, dotted);
    MoveToEx(dc, lastX, lastY, nullptr);
    LineTo(dc, m_attack.right, lastY);
    RestoreDC(dc, -1);
    DeleteObject(clip);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(curve);
    DeleteObject(red);
    DeleteObject(dotted);
}

void VEnvelopeGraph::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    int hit = Selected() ? HitTest(point) : -1;
    if (hit < 0) {
        EndSelection();
        return;
    }
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    m_state = 3;
    m_handle = static_cast<BYTE>(hit);
    CRect confine;
    if (hit < count) {
        // A breakpoint stays at least one sample away from each neighbour, and the last one may go
        // as far as the sample's end.
        m_earliest = hit == 0 ? 1 : Time(hit - 1) + 1;
        m_latest = hit + 1 < count ? Time(hit + 1) - 1 : Length();
        // Both segments beside the breakpoint are bound by kMaxDuration, so each end of a wide
        // span is counted from the other: 1 to 50000 becomes 17233 to 32768. ApplyDrag trims what
        // is still over the limit.
        if (m_latest > kMaxDuration && m_latest - m_earliest > kMaxDuration) {
            LONGLONG oldLatest = m_latest;
            m_latest = m_earliest + kMaxDuration;
            if (hit + 1 < count) m_earliest = oldLatest - kMaxDuration;
        }
        // Set before any mouse move, because the redraw below already paints in the drag state and
        // a release without movement applies these values.
        m_dragTime = Time(hit);
        m_dragY = YOfLevel(Level(hit));
        confine = CRect(XOfTime(m_earliest), m_attack.top, XOfTime(m_latest) + 1, m_attack.bottom);
    } else {
        const CRect& panel = hit == count ? m_decay : m_release;
        m_dragY = SlopeY(hit == count ? hdr->m_decaySlope : hdr->m_releaseSlope, panel);
        // One pixel of width lets the cursor move only up and down, as decay and release have a
        // slope but no time.
        int x = point.x + GetSystemMetrics(SM_CXBORDER);
        confine = CRect(x, panel.top, x + 1, panel.bottom);
    }
    ClientToScreen(&confine);
    ClipCursor(&confine);
    SetCapture();
    CRect r = HandleRect(hit);
    RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void VEnvelopeGraph::OnMouseMove(UINT, CPoint point) {
    if (!(m_state & 2)) return;
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    m_dragY = point.y;
    CRect area;
    if (m_handle < count) {
        m_dragTime = TimeOfX(point.x);
        // The lines on both sides of the breakpoint move with it, so the area reaches from the
        // previous breakpoint to the next, plus half a handle. For the last one it includes the
        // dotted line up to the edge.
        int left = std::max(XOfTime(m_handle == 0 ? 0 : Time(m_handle - 1)) - kHalf, 0);
        int right =
            m_handle + 1 < count ? XOfTime(Time(m_handle + 1)) + kHalf : m_attack.right + kHalf;
        area = CRect(left, m_attack.top, right, m_attack.bottom);
    } else {
        area = m_handle == count ? m_decay : m_release;
    }
    RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Writes the dragged position into the header. The old duration and the neighbouring levels are
// read before the first setter, since Level sums the stored segments and would give changed
// results afterwards.
void VEnvelopeGraph::ApplyDrag() {
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    int i = m_handle;
    if (i == count) {
        hdr->SetDecaySlope(SlopeOfY(m_dragY, m_decay));
        return;
    }
    if (i == count + 1) {
        hdr->SetReleaseSlope(SlopeOfY(m_dragY, m_release));
        return;
    }
    if (i > count) return;
    bool all = false;
    DWORD rate = hdr->GetSampleRate();
    // The time comes from a pixel, so it can fall outside the limits set at the start of the drag.
    LONGLONG t = std::clamp(m_dragTime, m_earliest, m_latest);
    LONGLONG duration = t - Time(i - 1);
    if (duration >= kMaxDuration + 1) {
        duration = kMaxDuration;
        all = true;
    }
    // The time one pixel covers is the shortest duration a drag gives, which keeps the breakpoint
    // apart from the previous one on screen.
    LONGLONG pixel = TimeOfX(kScaleX + 1);
    if (duration < pixel) {
        duration = pixel;
        all = true;
    }
    // A pixel shorter than a frame would give an empty segment.
    duration = std::max<LONGLONG>(duration, 1);
    LONGLONG oldDuration = hdr->m_segments[i].SampleCount;
    double oldNextLevel = Level(i + 1);
    double dragLevel = LevelOfY(m_dragY);
    double before = Level(i - 1);
    hdr->SetSegmentSampleCount(static_cast<UINT>(i), static_cast<UINT>(duration));
    // Without a rate only the durations change.
    if (rate != 0) {
        // Level change divided by seconds: from 0 to 6 over 5000 samples at a rate of 10000 is 12
        // dB per second, then converted to stored units.
        double slope =
            (dragLevel - before) / (static_cast<double>(duration) / rate) / ENV_DB_PER_UNIT;
        hdr->SetSegmentSlope(static_cast<UINT>(i), ClampSlope(slope, &all));
    }
    if (i + 1 < count) {
        // The next segment takes up the change, so later breakpoints stay: durations 100 and 200
        // become 130 and 170. Its slope is then set to reach the level its end had before, unless
        // a limit applies.
        LONGLONG next = hdr->m_segments[i + 1].SampleCount + oldDuration - duration;
        next = std::clamp<LONGLONG>(next, 1, kMaxDuration);
        hdr->SetSegmentSampleCount(static_cast<UINT>(i + 1), static_cast<UINT>(next));
        if (rate != 0) {
            double slope =
                (oldNextLevel - dragLevel) / (static_cast<double>(next) / rate) / ENV_DB_PER_UNIT;
            hdr->SetSegmentSlope(static_cast<UINT>(i + 1), ClampSlope(slope, &all));
        }
    }
    if (all) Invalidate(FALSE);
}

void VEnvelopeGraph::OnLButtonUp(UINT, CPoint point) {
    if (m_state & 2) {
        ClipCursor(nullptr);
        ReleaseCapture();
        // The drag ends before the repaint, so Paint shows the values now in the header and not
        // the mouse position.
        m_state &= ~2u;
        ApplyDrag();
        RepaintFrom18();
        return;
    }
    // A click on the scale, without a drag, opens the range dialog. The scale's numbers change
    // too, so the whole window is redrawn.
    if (point.x < kScaleX) {
        CZelDbRangeDlg dialog(this);
        if (dialog.DoModal() == IDOK) {
            SetRange(dialog.m_value);
            Invalidate(TRUE);
            UpdateWindow();
        }
    }
}

void VEnvelopeGraph::OnRButtonDown(UINT, CPoint point) {
    if (m_state & 2) return;
    int hit = point.x > kScaleX && Selected() ? HitTest(point) : -1;
    if (hit < 0) {
        EndSelection();
        return;
    }
    // Selects without dragging. The segment dialog opens in OnRButtonUp, if the button is released
    // over the same handle.
    m_state = 1;
    m_handle = static_cast<BYTE>(hit);
    CRect r = HandleRect(hit);
    RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void VEnvelopeGraph::OnRButtonUp(UINT, CPoint point) {
    if (point.x < kScaleX || !(m_state & 1) || (m_state & 2) || HitTest(point) != m_handle) return;
    CZelSampleHdr* hdr = Header();
    int count = hdr->m_segmentCount;
    int i = m_handle;
    // Decay and release have no time: their segment dialog would change nothing.
    if (i >= count) return;
    int low = static_cast<int>(i == 0 ? 0 : Time(i - 1));
    int high;
    if (i + 1 < count) {
        high = static_cast<int>(Time(i + 1));
    } else {
        LONGLONG bytes = static_cast<LONGLONG>(hdr->m_sampleEnd) - hdr->m_sampleStart;
        if (hdr->IsExternal() && hdr->GetResolution() == 16) bytes /= 2;
        // Keeps the upper limit from falling below the lower one when the segments already run
        // past the sample's end.
        high = static_cast<int>(std::max<LONGLONG>(bytes, low));
    }
    CZelEnvSegmentDlg dialog(this, low, high, static_cast<int>(Time(i)), hdr->m_segments[i].Slope);
    if (dialog.DoModal() != IDOK) return;
    // Read before the setters, because Time would shift with the new duration. The next segment
    // then fills what is left: with ends at 100 and 300, a new time of 130 gives durations 130 and
    // 170.
    LONGLONG nextEnd = i + 1 < count ? Time(i + 1) : 0;
    hdr->SetSegmentSampleCount(static_cast<UINT>(i),
                               static_cast<UINT>(std::max(dialog.m_time - low, 0)));
    hdr->SetSegmentSlope(static_cast<UINT>(i), dialog.m_slope);
    if (i + 1 < count)
        hdr->SetSegmentSampleCount(static_cast<UINT>(i + 1), static_cast<UINT>(std::max<LONGLONG>(
                                                                 nextEnd - dialog.m_time, 0)));
    RepaintFrom18();
}

// ---- Dialogs of the graph ----------------------------------------------------------------------

CZelDbRangeDlg::CZelDbRangeDlg(CWnd* parent) : CDialog(IDD_DB_RANGE, parent) {}

void CZelDbRangeDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DB_SPIN, m_spin);
}

BOOL CZelDbRangeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_spin.SetStyle(false, false, true);
    m_spin.SetRange(10, 1000, false);
    m_spin.SetPos(SettingsRange(), true);
    return TRUE;
}

// Stores the range for later and leaves it in m_value for the graph, which passes it to SetRange.
// The setting alone would not alter a range already in use.
void CZelDbRangeDlg::OnOK() {
    m_spin.Commit();
    m_value = m_spin.GetPos();
    SetGraphicEnvDbRange(m_value);
    CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CZelEnvSegmentDlg, CDialog)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
END_MESSAGE_MAP()

CZelEnvSegmentDlg::CZelEnvSegmentDlg(CWnd* parent, int low, int high, int time, int slope)
    : CDialog(IDD_ENV_SEGMENT, parent), m_low(low), m_high(high), m_time(time), m_slope(slope) {}

void CZelEnvSegmentDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SEG_SAMPLE_SPIN, m_timeSpin);
    DDX_Control(pDX, IDC_SEG_SLOPE_SPIN, m_slopeSpin);
}

BOOL CZelEnvSegmentDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_timeSpin.SetStyle(false, false, true);
    m_timeSpin.SetRange(m_low, m_high, false);
    m_timeSpin.SetPos(m_time, true);
    m_slopeSpin.SetStyle(true, true, false);
    m_slopeSpin.SetRange(-kMaxDuration, kMaxDuration, false);
    m_slopeSpin.SetPos(m_slope, true);
    return TRUE;
}

// Uses the same conversions as VEnvelopeDialog, so a slope reads alike in both dialogs.
LRESULT CZelEnvSegmentDlg::OnSpinFormat(WPARAM, LPARAM lParam) {
    auto* text = reinterpret_cast<SpinText*>(lParam);
    if (text->kind == SPIN_FORMAT) {
        text->text = SlopeText(text->value);
    } else {
        text->value = SlopeOfText(text->text);
        text->text = SlopeText(text->value);
    }
    return 0;
}

// The values are copied into members because DoModal destroys the controls before it returns and
// the caller reads them afterwards. On cancel the members keep what the constructor was given.
void CZelEnvSegmentDlg::OnOK() {
    m_timeSpin.Commit();
    m_slopeSpin.Commit();
    m_time = m_timeSpin.GetPos();
    m_slope = m_slopeSpin.GetPos();
    CDialog::OnOK();
}
