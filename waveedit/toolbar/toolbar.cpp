// The skinned tool bar: its two layouts, the routing of clicks to the documents and frames,
// the button states that follow the transport and the documents, and the displays.
#include "toolbar.h"

#include <mmsystem.h>
#include <shellapi.h>

#include "audiostream.h"
#include "splitfrm.h"
#include "vsettings.h"
#include "vutil.h"

namespace {

// {DAFD1161-0FC0-11D0-B50B-008048B9AA2A} and its property page
const GUID kVolumeFilter = {
    0xDAFD1161, 0x0FC0, 0x11D0, {0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9, 0xAA, 0x2A}};
const GUID kVolumePage = {
    0xDAFD1162, 0x0FC0, 0x11D0, {0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9, 0xAA, 0x2A}};
// {7CE795C0-E093-11CF-9E05-008048B9AA2A} and its property page
const GUID kDelayFilter = {
    0x7CE795C0, 0xE093, 0x11CF, {0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA, 0x2A}};
const GUID kDelayPage = {
    0x7CE795C1, 0xE093, 0x11CF, {0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA, 0x2A}};
// {2D4ECD61-A03E-11D0-BAF6-008048B8252B}: applied at once, it has no page.
const GUID kReverseFilter = {
    0x2D4ECD61, 0xA03E, 0x11D0, {0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8, 0x25, 0x2B}};

// The value of MFC's AFX_IDW_TOOLBAR. CreateToolBar compares against it: a bar with this id takes
// over the documents' tool bar site and hides during in-place activation, while a bar with another
// id, such as 0xE801, does neither.
constexpr UINT kFrameToolBarId = 0xE800;
constexpr DWORD kCommonBarBits = 0x004E;  // no parent align, no move, no divider, no resize
// The numbers of MFC's ID_FILE_NEW, ID_FILE_OPEN and ID_FILE_SAVE, sent to the main window as
// WM_COMMAND so that the buttons run the same handlers as the menu items.
constexpr UINT kFileNew = 57600, kFileOpen = 57601, kFileSave = 57603;

// One spot of a layout: kind, id, position and up to three images.
enum Kind { Btn, Toggle, Disabled, Picture, HotPicture, Text, Slides, Meter, Logo };
// AddRows reads the images by kind: Btn takes normal and pressed, Toggle adds the latched look,
// Disabled adds the disabled look, Picture and HotPicture use the first alone, and Slides shows
// all three as frames. Text and Meter rows leave them zero.
struct SpotRow {
    Kind kind;
    WORD id;
    int x, y;
    // The kind decides how the images are read.
    WORD images[3];
};

// Rows become spots in this order, and GetSpot(i) follows it. An id left out of a layout is legal,
// because the update methods look spots up by id and pass over those they do not find.
const SpotRow kStandard[] = {
    {Btn, IDS_TB_START, 16, 10, {157, 158}},
    {Btn, IDS_TB_STOP, 52, 11, {159, 160}},
    {Toggle, IDS_TB_PLAY, 83, 10, {155, 156, 213}},
    {Toggle, IDS_TB_RECORD, 111, 10, {161, 162, 163}},
    {Toggle, IDS_TB_PAUSE, 141, 11, {164, 165, 214}},
    {Btn, IDS_TB_END, 169, 11, {166, 167}},
    {Btn, IDS_TB_NEW, 8, 43, {168, 169}},
    {Btn, IDS_TB_OPEN, 34, 43, {170, 171}},
    {Disabled, IDS_TB_SAVE, 59, 43, {173, 174, 254}},
    {Disabled, IDS_TB_CUT, 94, 43, {175, 176, 240}},
    {Disabled, IDS_TB_COPY, 120, 43, {177, 178, 241}},
    {Disabled, IDS_TB_PASTE, 145, 43, {181, 182, 242}},
    {Disabled, IDS_TB_MIX_PASTE, 171, 43, {179, 180, 243}},
    {Disabled, IDS_TB_ERASE, 205, 43, {185, 186, 252}},
    {Disabled, IDS_TB_DELETE, 231, 43, {187, 188, 244}},
    {Disabled, IDS_TB_CROP, 257, 43, {199, 200, 253}},
    {Disabled, IDS_TB_PLAY_CLIPBOARD, 282, 43, {183, 184, 256}},
    {Disabled, IDS_TB_UNDO, 315, 43, {189, 190, 245}},
    {Disabled, IDS_TB_REDO, 342, 43, {219, 220, 246}},
    {Disabled, IDS_TB_SCALE, 377, 43, {191, 192, 251}},
    {Disabled, IDS_TB_ECHO, 403, 43, {193, 194, 261}},
    {Disabled, IDS_TB_REVERSE, 428, 43, {201, 202, 259}},
    {Disabled, IDS_TB_NORMALIZE, 454, 43, {197, 198, 258}},
    {Disabled, IDS_TB_FADE_IN, 480, 43, {210, 212, 248}},
    {Disabled, IDS_TB_FADE_OUT, 506, 43, {238, 239, 249}},
    {Disabled, IDS_TB_DC_OFFSET, 532, 43, {203, 204, 247}},
    {Btn, IDS_TB_MIXER, 567, 43, {205, 206}},
    {Picture, IDS_TB_TIME_FRAME, 213, 8, {216}},
    {Text, IDS_TB_TIME, 226, 18, {}},
    {Logo, IDS_TB_LOGO, 500, 11, {217}},
    {HotPicture, IDS_TB_DRAG, 560, 14, {227}},
    {Picture, IDS_TB_METER_FRAME, 376, 10, {218}},
    {Meter, IDS_TB_LEFT_METER, 389, 14, {}},
    {Meter, IDS_TB_RIGHT_METER, 389, 26, {}},
};

// This layout has no separate play and pause toggles. IDS_TB_PLAY_PAUSE takes the clicks, and
// IDS_TB_STATE at the same position shows the state with its frames 0 stopped, 1 running and 2
// paused. There is no logo or drag spot either.
const SpotRow kCompact[] = {
    {Btn, IDS_TB_START, 6, 6, {303, 304}},
    {Btn, IDS_TB_STOP, 36, 6, {305, 306}},
    {Btn, IDS_TB_PLAY_PAUSE, 76, 6, {399, 400}},
    {Slides, IDS_TB_STATE, 76, 6, {396, 397, 398}},
    {Toggle, IDS_TB_RECORD, 144, 6, {307, 308, 309}},
    {Btn, IDS_TB_END, 174, 6, {312, 313}},
    {Btn, IDS_TB_NEW, 8, 30, {314, 315}},
    {Btn, IDS_TB_OPEN, 32, 30, {316, 317}},
    {Disabled, IDS_TB_SAVE, 56, 30, {318, 319, 387}},
    {Disabled, IDS_TB_CUT, 90, 30, {320, 321, 374}},
    {Disabled, IDS_TB_COPY, 114, 30, {322, 323, 375}},
    {Disabled, IDS_TB_PASTE, 138, 30, {326, 327, 376}},
    {Disabled, IDS_TB_MIX_PASTE, 162, 30, {324, 325, 377}},
    {Disabled, IDS_TB_ERASE, 198, 30, {330, 331, 385}},
    {Disabled, IDS_TB_DELETE, 222, 30, {332, 333, 378}},
    {Disabled, IDS_TB_CROP, 246, 30, {344, 345, 386}},
    {Disabled, IDS_TB_PLAY_CLIPBOARD, 270, 30, {328, 329, 388}},
    {Disabled, IDS_TB_UNDO, 306, 30, {334, 335, 379}},
    {Disabled, IDS_TB_REDO, 330, 30, {361, 362, 380}},
    {Disabled, IDS_TB_SCALE, 365, 30, {336, 337, 384}},
    {Disabled, IDS_TB_ECHO, 389, 30, {338, 339, 391}},
    {Disabled, IDS_TB_REVERSE, 413, 30, {346, 347, 390}},
    {Disabled, IDS_TB_NORMALIZE, 437, 30, {342, 343, 389}},
    {Disabled, IDS_TB_FADE_IN, 461, 30, {353, 355, 382}},
    {Disabled, IDS_TB_FADE_OUT, 485, 30, {372, 373, 383}},
    {Disabled, IDS_TB_DC_OFFSET, 509, 30, {348, 349, 381}},
    {Btn, IDS_TB_MIXER, 545, 30, {350, 351}},
    {Picture, IDS_TB_TIME_FRAME, 221, 6, {358}},
    {Text, IDS_TB_TIME, 225, 10, {}},
    {Picture, IDS_TB_METER_FRAME, 306, 6, {360}},
    {Meter, IDS_TB_LEFT_METER, 348, 10, {}},
    {Meter, IDS_TB_RIGHT_METER, 348, 18, {}},
};

// Per-cell images of the meters: normal (first list) and lit (second list), kept for the
// meters' lifetime.
struct MeterCells {
    // At most 17, the size of both arrays; entries from count upward stay zero.
    int count;
    SIZE cell;
    WORD normal[17];
    WORD lit[17];
};

// Fills three colour zones: the first a cells get na/la, the next b cells nb/lb, and the rest
// nc/lc. For the standard meter (17 cells, a = 9, b = 4), cells 0 to 8 are 222/221, cells 9 to 12
// are 225/226 and cells 13 to 16 are 223/224.
constexpr MeterCells MakeCells(int count, int cellSize, int a, int b, WORD na, WORD la, WORD nb,
                               WORD lb, WORD nc, WORD lc) {
    MeterCells cells{count, {cellSize, cellSize}, {}, {}};
    for (int i = 0; i < count; ++i) {
        cells.normal[i] = i < a ? na : i < a + b ? nb : nc;
        cells.lit[i] = i < a ? la : i < a + b ? lb : lc;
    }
    return cells;
}

constexpr MeterCells kStandardCells = MakeCells(17, 6, 9, 4, 222, 221, 225, 226, 223, 224);
// With 16 cells, a = 8 and b = 6, cells 0 to 7, 8 to 13 and 14 to 15 form the three zones.
constexpr MeterCells kCompactCells = MakeCells(16, 5, 8, 6, 364, 363, 367, 368, 365, 366);

// The message that carries display values from other threads to the bar's thread.
UINT g_displayMessage = 0;

// Bars alive in the process, for GetFrameToolBar.
std::mutex& BarsLock() {
    static std::mutex m;
    return m;
}
// Reach this list only while holding BarsLock. A bar is in it from its constructor to its
// destructor, so an entry may have no window yet, or no longer have one, and readers must test
// m_hWnd.
CPtrList& Bars() {
    static CPtrList bars;
    return bars;
}

// Buttons that need a stopped document with a non-empty selection. The effect buttons below follow
// the same test but are refreshed by a method of their own.
const WORD kSelectionIds[] = {IDS_TB_CUT, IDS_TB_COPY, IDS_TB_DELETE, IDS_TB_ERASE, IDS_TB_CROP};
const WORD kEffectIds[] = {IDS_TB_SCALE, IDS_TB_DC_OFFSET, IDS_TB_NORMALIZE, IDS_TB_REVERSE,
                           IDS_TB_ECHO,  IDS_TB_FADE_IN,   IDS_TB_FADE_OUT};
// These depend on wave data being on the clipboard, not on a selection.
const WORD kPasteIds[] = {IDS_TB_PASTE, IDS_TB_MIX_PASTE, IDS_TB_PLAY_CLIPBOARD};

// A missing document or stream counts as length 0, so callers can treat "nothing there" and "empty
// sound" alike.
DWORD StreamLength(CWavorin32Doc* document) {
    VAudioStream* stream = document ? document->GetStream() : nullptr;
    return stream ? stream->GetLength() : 0;
}

// Stopped with a selection that is not empty.
BOOL HasSelection(CWavorin32Doc* document) {
    // GetSelectionRange may report that there is no range; first and last count only when it
    // succeeds. A bare cursor has first equal to last and so is no selection: 100 to 300 enables
    // the buttons, 0 to 0 does not.
    DWORD first = 0, last = 0;
    return document && document->GetTransportState() == Stopped &&
           document->GetSelectionRange(first, last) && first != last;
}

// SendMessage returns only after the command has been handled, including any dialog it opens.
// StandbyRecord relies on this when it asks for the active document right after File New. A null
// window or one without a handle is ignored.
void SendCommand(CWnd* window, UINT command) {
    if (window && window->GetSafeHwnd()) window->SendMessage(WM_COMMAND, command, 0);
}

}  // namespace

IMPLEMENT_DYNAMIC(SpottedToolBar, CControlBarSpotHolder)

BEGIN_MESSAGE_MAP(SpottedToolBar, CControlBarSpotHolder)
ON_WM_RBUTTONDOWN()
ON_WM_DESTROY()
ON_REGISTERED_MESSAGE(g_displayMessage, OnDisplayUpdate)
END_MESSAGE_MAP()

SpottedToolBar::SpottedToolBar() : m_blinker(this) {
    // The layout is read once, here, because the background image and the spots are both chosen
    // from m_layout when the window is created. Changing the stored value later affects only bars
    // constructed afterwards. If it cannot be read, m_layout keeps its initial value.
    VSectionBase section("%LAYOUT%");
    LONG value = 1;
    if (section.GetStorage() && section.GetStorage()->GetInt("Layout", value)) m_layout = value;
    std::lock_guard<std::mutex> lock(BarsLock());
    Bars().AddTail(this);
}

// LeaveSite takes BarsLock itself, and std::mutex is not recursive, so it has to run before the
// lock is taken here. After OnDestroy has already given up the site, the second call returns at
// once.
SpottedToolBar::~SpottedToolBar() {
    m_blinker.Clear();
    m_blinker.Stop(0);
    LeaveSite();
    std::lock_guard<std::mutex> lock(BarsLock());
    if (POSITION pos = Bars().Find(this)) Bars().RemoveAt(pos);
}

BOOL SpottedToolBar::CreateToolBar(CWnd* parent, DWORD style, UINT id) {
    // The message map holds the address of this variable, not its value, so it is enough to
    // register the message before the window exists. Registering the same text again for another
    // bar yields the same number.
    g_displayMessage = RegisterWindowMessageA("Klangmark Tool Bar Display");
    // The skin images are resources of the editor's library.
    SetSkinResourceModule(KmResourceModule());
    // The CBRS_ bits go to m_dwStyle and not to the window: they share the low word with the
    // common control styles. For WS_CHILD | CBRS_TOP the window gets WS_CHILD | 0x004E, and the
    // bar style keeps CBRS_TOP.
    m_dwStyle = style & CBRS_ALL;
    if (id == kFrameToolBarId) m_dwStyle |= CBRS_HIDE_INPLACE;
    DWORD windowStyle = (style & 0xFFFF0000) | kCommonBarBits;
    // The empty rectangle is only a start; the frame asks CalcFixedLayout for the real size.
    if (!CreateBar(parent, windowStyle, id, CRect(0, 0, 0, 0))) return FALSE;
    // The frame's own bar is the one the documents keep current.
    // The frame's own bar is the one the documents keep current; an in-place frame's bar takes
    // over from the main frame's while it lives.
    if (id == kFrameToolBarId) {
        // The old site is remembered before it is replaced, so that LeaveSite can hand the
        // documents back to it when this bar goes.
        m_previousSite = CWavorin32Doc::GetToolBarSite();
        CWavorin32Doc::SetToolBarSite(this);
    }
    return TRUE;
}

// Gives the site back only if this bar still holds it; a bar that has been superseded leaves the
// current one alone. The previous site is restored if it is still a listed bar with a window,
// otherwise the documents are left with no site.
void SpottedToolBar::LeaveSite() {
    if (CWavorin32Doc::GetToolBarSite() != this) return;
    VToolBarSite* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(BarsLock());
        for (POSITION pos = Bars().GetHeadPosition(); pos;) {
            auto* bar = static_cast<SpottedToolBar*>(Bars().GetNext(pos));
            // m_previousSite may belong to a bar that has since been destroyed, so it is only
            // compared by address with the living bars and not dereferenced.
            if (bar != this && static_cast<VToolBarSite*>(bar) == m_previousSite && bar->m_hWnd)
                previous = m_previousSite;
        }
    }
    CWavorin32Doc::SetToolBarSite(previous);
}

// The blinker is stopped and the site given up while the window still exists, before the base
// class handles the destruction. From then on the documents no longer address this bar.
void SpottedToolBar::OnDestroy() {
    m_blinker.Stop(0);
    LeaveSite();
    CControlBarSpotHolder::OnDestroy();
}

SpottedToolBar* SpottedToolBar::GetFrameToolBar() {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd()) return nullptr;
    std::lock_guard<std::mutex> lock(BarsLock());
    for (POSITION pos = Bars().GetHeadPosition(); pos;) {
        auto* bar = static_cast<SpottedToolBar*>(Bars().GetNext(pos));
        // The main frame's bar is its child; an in-place frame's bar sits on the container's
        // frame and is owned by the in-place frame.
        if (!bar->m_hWnd) continue;
        CWnd* owner = bar->GetOwner();
        if (::GetParent(bar->m_hWnd) == main->m_hWnd || (owner && owner->m_hWnd == main->m_hWnd))
            return bar;
    }
    return nullptr;
}

// The size is that of the background image whatever the docking or stretching asked for: 600 x 70
// for the standard bar and 580 x 54 for the compact one.
CSize SpottedToolBar::CalcFixedLayout(BOOL, BOOL) {
    LONG width = 0, height = 0;
    m_background.GetSize(width, height);
    return CSize(width, height);
}

UINT SpottedToolBar::GetBackgroundImageId() {
    // Only the value 2 means compact; 0, 1, 3 and the rest fall to the standard bar. CreateSpots
    // makes the same test, and the two must agree or the spots would lie on the wrong background.
    return m_layout == 2 ? 300 : 154;
}

BOOL SpottedToolBar::CreateSpots() {
    EnableToolTips(TRUE);
    if (m_layout == 2)
        BuildCompactLayout();
    else
        BuildStandardLayout();
    return GetSpotCount() > 0;
}

namespace {

// Turns the rows of a layout into heap-allocated spots and adds them to the bar in row order.
// Width and height are passed as 0 for kinds that get images; text and meters have no such images
// and state their size.
void AddRows(SpottedToolBar* bar, const SpotRow* rows, size_t count, const MeterCells& cells,
             BOOL standard) {
    for (size_t i = 0; i < count; ++i) {
        const SpotRow& r = rows[i];
        CSpot* spot = nullptr;
        switch (r.kind) {
            case Btn: {
                auto* b = new CVBtn(r.id, r.x, r.y, 0, 0, 0);
                b->SetImages(r.images[0], r.images[1]);
                spot = b;
                break;
            }
            case Toggle: {
                auto* b = new CVBtnToggle(r.id, r.x, r.y, 0, 0, 0, 0);
                b->SetImages(r.images[0], r.images[1], r.images[2], nullptr);
                spot = b;
                break;
            }
            case Disabled: {
                auto* b = new CVBtnDisabled(r.id, r.x, r.y, 0, 0, 0);
                b->SetImages(r.images[0], r.images[1], r.images[2]);
                // These start disabled and come on only when a document reports a state that
                // allows them.
                b->m_enabled = FALSE;
                spot = b;
                break;
            }
            case Picture: {
                auto* p = new CVPicture(r.id, r.x, r.y, 0, 0, 0);
                p->SetImage(r.images[0]);
                spot = p;
                break;
            }
            case HotPicture: {
                auto* p = new CVHotPicture(r.id, r.x, r.y, 0, 0, 0);
                p->SetImage(r.images[0]);
                spot = p;
                break;
            }
            case Logo:
                // Created without an image, since the picture may come from a file: ShowLogo
                // chooses it once the spots have been added.
                spot = new CVPicture(r.id, r.x, r.y, 0, 0, 0);
                break;
            case Text: {
                auto* t = new CVTextSpot(r.id, r.x, r.y, 121, 12, 1);
                if (standard)
                    t->SetTextFormat(SPOT_FONT_LCD, RGB(0, 0, 0));
                else
                    t->SetTextFormat(SPOT_FONT_SYSTEM, RGB(255, 90, 0));
                // Set before the spot joins the bar, so the display starts blank instead of at
                // time zero.
                t->StoreText(TB_NO_TIME);
                spot = t;
                break;
            }
            case Slides: {
                auto* s = new CVSlideShow(r.id, r.x, r.y, 0, 0, 0);
                for (WORD image : r.images) s->AddFrame(image);
                spot = s;
                break;
            }
            case Meter: {
                auto* m = new CVHorzVu(r.id, r.x, r.y, 102, 6, 0);
                // The value range is 0 to 0x7FFF, a full-scale positive 16-bit sample. The lit
                // images are passed before the normal ones, the reverse of their order in
                // MeterCells. 17 standard cells of 6 pixels fill the 102-pixel width exactly.
                m->CreateSegments(bar, 0, 0x7FFF, cells.count, cells.lit, cells.normal,
                                  &cells.cell);
                spot = m;
                break;
            }
        }
        bar->AddSpot(spot);
    }
}

}  // namespace

void SpottedToolBar::BuildStandardLayout() {
    AddRows(this, kStandard, std::size(kStandard), kStandardCells, TRUE);
    // Must follow AddRows, because ShowLogo finds the logo spot by its id.
    ShowLogo(GetModuleFolder());
}

void SpottedToolBar::BuildCompactLayout() {
    AddRows(this, kCompact, std::size(kCompact), kCompactCells, FALSE);
}

// ---- Logo ----

CString SpottedToolBar::FindLogoFile(LPCSTR folder) {
    CString base(folder);
    AddTrailingBackslash(base);
    // The wildcard also finds files such as logo.txt, so the extension is checked without regard
    // to case, and the search goes on until a bmp or bmz turns up. The result is a full path, or
    // an empty string when there is none.
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(base + "logo.*", &found);
    if (search == INVALID_HANDLE_VALUE) return CString();
    CString result;
    do {
        CString extension = GetExtensionOfPath(found.cFileName);
        if (extension.CompareNoCase("bmp") == 0 || extension.CompareNoCase("bmz") == 0) {
            result = base + found.cFileName;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return result;
}

// A bar without a logo spot, such as the compact one, returns early. A file that cannot be shown,
// whether the load returns FALSE or throws an MFC exception, falls back to image 217; a 24-bit
// bitmap ends up there, an 8-bit one is shown.
void SpottedToolBar::ShowLogo(LPCSTR folder) {
    auto* logo = static_cast<CVPicture*>(FindSpot(IDS_TB_LOGO));
    if (!logo) return;
    CString file = FindLogoFile(folder);
    BOOL loaded = FALSE;
    if (!file.IsEmpty()) {
        try {
            loaded = logo->SetImageFromFile(file);
        } catch (CException* e) {
            e->Delete();
        }
    }
    if (!loaded) logo->SetImage(217);
    logo->InvalidateSpot(this);
}

// ---- Routing ----

void SpottedToolBar::OnSpotNotify(CSpot* spot, UINT code, UINT, LPARAM) {
    if (code != SPN_CLICK || !spot) return;
    // a is the document the user is looking at, t the one that holds the transport; they may
    // differ or be null. Edits stop the transport only when both are the same document, so
    // playback of another document goes on during an edit.
    CWavorin32Doc* a = CWavorin32Doc::GetActiveWaveDoc();
    CWavorin32Doc* t = CWavorin32Doc::GetTransportDocument();
    auto stopIfSame = [&] {
        if (t && t == a) t->OnStop();
    };
    DWORD first = 0, last = 0;
    // The selection operations: a document with a main wave view (and, when asked, a sound).
    auto withSelection = [&](BOOL nonEmpty) -> BOOL {
        // On success this fills first and last, which the cases below then pass on, so no range
        // may be used before it has returned TRUE. Cases call it after stopIfSame, so the range is
        // read once the transport has stopped.
        if (!a || !a->GetSelectionRange(first, last)) return FALSE;
        return !nonEmpty || StreamLength(a) != 0;
    };
    CWnd* main = AfxGetMainWnd();
    switch (spot->m_id) {
        case IDS_TB_PLAY:
            PlayActive();
            break;
        case IDS_TB_START:
            if (a) a->OnGoToStart();
            break;
        case IDS_TB_STOP:
            if (t) t->OnStop();
            break;
        case IDS_TB_RECORD:
            StandbyRecord();
            break;
        case IDS_TB_PAUSE:
            if (a) a->OnPause();
            break;
        case IDS_TB_END:
            if (a) a->OnGoToEnd();
            break;
        case IDS_TB_NEW:
            SendCommand(main, kFileNew);
            break;
        case IDS_TB_OPEN:
            SendCommand(main, kFileOpen);
            break;
        case IDS_TB_SAVE:
            SendCommand(main, kFileSave);
            break;
        case IDS_TB_CUT:
        case IDS_TB_COPY:
        case IDS_TB_PASTE:
        case IDS_TB_DELETE:
            stopIfSame();
            // FALSE lets these run on an empty sound, so that a paste can fill a new document. Mix
            // paste, erase, crop and the effects ask for TRUE, as they work on samples that
            // already exist.
            if (!withSelection(FALSE)) break;
            if (spot->m_id == IDS_TB_CUT) a->CutRange(first, last);
            if (spot->m_id == IDS_TB_COPY) a->CopyRange(first, last);
            if (spot->m_id == IDS_TB_PASTE) a->PasteRange(first, last);
            if (spot->m_id == IDS_TB_DELETE) a->DeleteRange(first, last);
            break;
        case IDS_TB_MIX_PASTE:
        case IDS_TB_ERASE:
        case IDS_TB_CROP:
            stopIfSame();
            if (!withSelection(TRUE)) break;
            if (spot->m_id == IDS_TB_MIX_PASTE) a->MixPasteRange(first, last);
            if (spot->m_id == IDS_TB_ERASE) a->EraseRange(first, last);
            if (spot->m_id == IDS_TB_CROP) a->CropRange(first, last);
            break;
        case IDS_TB_PLAY_CLIPBOARD:
            // The transport is stopped here whichever document holds it, unlike in the edit cases.
            if (t) t->OnStop();
            SendCommand(GetParentFrame(), ID_TB_PLAY_CLIPBOARD);
            break;
        case IDS_TB_UNDO:
        case IDS_TB_REDO:
            if (!a) break;
            stopIfSame();
            if (spot->m_id == IDS_TB_UNDO)
                a->UndoEdit();
            else
                a->RedoEdit();
            break;
        case IDS_TB_SCALE:
        case IDS_TB_ECHO:
        case IDS_TB_REVERSE:
            stopIfSame();
            if (!withSelection(TRUE)) break;
            if (spot->m_id == IDS_TB_SCALE) a->ApplyEffect(first, last, kVolumeFilter, kVolumePage);
            if (spot->m_id == IDS_TB_ECHO) a->ApplyEffect(first, last, kDelayFilter, kDelayPage);
            // GUID_NULL stands for "no property page": the reverse filter has no settings to ask
            // for.
            if (spot->m_id == IDS_TB_REVERSE)
                a->ApplyEffect(first, last, kReverseFilter, GUID_NULL);
            break;
        case IDS_TB_NORMALIZE:
        case IDS_TB_DC_OFFSET:
            stopIfSame();
            if (!withSelection(TRUE)) break;
            if (spot->m_id == IDS_TB_NORMALIZE)
                a->NormalizeRange(first, last);
            else
                a->RemoveDcOffset(first, last);
            break;
        case IDS_TB_FADE_IN:
        case IDS_TB_FADE_OUT:
            stopIfSame();
            if (withSelection(TRUE)) a->FadeRange(first, last, spot->m_id == IDS_TB_FADE_IN);
            break;
        case IDS_TB_MIXER:
            LaunchMixer();
            break;
        case IDS_TB_DRAG:
            stopIfSame();
            if (a) a->DragRange(0, StreamLength(a) - 1);
            break;
        case IDS_TB_PLAY_PAUSE: {
            // One button serves both actions, so the transport state picks: stopped, paused or
            // standby goes to PlayActive, and Playing or Recording pauses. From standby, a click
            // leads to Recording; from Playing, to PlayPaused.
            TransportState s = t ? t->GetTransportState() : Stopped;
            if (s == Stopped || s == PlayPaused || s == RecordStandby)
                PlayActive();
            else if ((s == Playing || s == Recording) && a)
                a->OnPause();
            break;
        }
        default:
            break;
    }
}

void SpottedToolBar::PlayActive() {
    CWavorin32Doc* a = CWavorin32Doc::GetActiveWaveDoc();
    CWavorin32Doc* t = CWavorin32Doc::GetTransportDocument();
    // Another document's transport is stopped first, so the active document can take it over. If
    // the active document already holds it, it is left as it is, which lets OnPlay go on from
    // standby or pause.
    if (t && t != a) t->OnStop();
    if (a)
        a->OnPlay();
    else
        SendCommand(AfxGetMainWnd(), kFileOpen);
}

void SpottedToolBar::TogglePlayStop() {
    // The presence of a transport document decides, not its state, so a paused or standing-by
    // transport is stopped rather than resumed.
    if (CWavorin32Doc* t = CWavorin32Doc::GetTransportDocument())
        t->OnStop();
    else
        PlayActive();
}

// Arms the active document for recording. An empty one is armed in place, a filled one has its own
// transport stopped first, and with no document File New makes one. Without an input device no
// document is made and the message is shown.
void SpottedToolBar::StandbyRecord() {
    UINT inputs = waveInGetNumDevs();
    CWavorin32Doc* a = CWavorin32Doc::GetActiveWaveDoc();
    CWavorin32Doc* t = CWavorin32Doc::GetTransportDocument();
    if (t && t != a) t->OnStop();
    // An empty document records where it is.
    if (!(a && StreamLength(a) == 0)) {
        if (t && t == a) t->OnStop();
        if (inputs && !a) {
            SendCommand(AfxGetMainWnd(), kFileNew);
            // Asked for again because File New has just made the document. If the user cancelled
            // the format dialog it is still null, and nothing is armed.
            a = CWavorin32Doc::GetActiveWaveDoc();
        }
    }
    if (inputs && a) a->OnRecord();
    if (!inputs) AfxMessageBox(KmLoadString(IDS_TB_NO_WAVE_IN), MB_OK);
}

// ---- Button states ----

void SpottedToolBar::SetSpotValue(WORD id, LONG value) {
    // An id missing from the current layout is skipped in silence, which lets the same update code
    // serve both layouts.
    if (CSpot* spot = FindSpot(id)) spot->SetValue(this, value, TRUE);
}

void SpottedToolBar::EnableSpot(WORD id, BOOL enable) {
    if (CSpot* spot = FindSpot(id)) spot->Enable(this, enable);
}

void SpottedToolBar::UpdateAllButtons(CWavorin32Doc* document) {
    // Takes no document, because the transport belongs to whichever document holds it and not to
    // the one being refreshed.
    UpdateTransportButtons();
    UpdateSelectionButtons(document);
    UpdateUndoButtons(document);
    UpdateEffectButtons(document);
    UpdatePasteButtons(document);
}

// Sets the transport spots from scratch on each call. The blinker is stopped first, so that a
// flash in progress cannot overwrite the values set below, and it starts again only in standby,
// after the toggles have been set to 0.
void SpottedToolBar::UpdateTransportButtons() {
    m_blinker.Stop(0);
    CWavorin32Doc* t = CWavorin32Doc::GetTransportDocument();
    TransportState state = t && t->GetTransport() ? t->GetTransportState() : Stopped;
    LONG play = 0, record = 0, pause = 0, indicator = 0;
    switch (state) {
        case PlayPaused:
            pause = 1, indicator = 2;
            break;
        case Playing:
        case LoopPlaying:
            play = 1, indicator = 1;
            break;
        case Recording:
            // Recording lights play as well as record, as the transport is running; in the compact
            // bar the state frame is the same as for playing.
            play = 1, record = 1, indicator = 1;
            break;
        default:
            break;
    }
    SetSpotValue(IDS_TB_PLAY, play);
    SetSpotValue(IDS_TB_RECORD, record);
    SetSpotValue(IDS_TB_PAUSE, pause);
    SetSpotValue(IDS_TB_STATE, indicator);
    if (state == RecordStandby) {
        m_blinker.Clear();
        // The compact bar has no pause spot, so only record flashes there.
        for (WORD id : {IDS_TB_RECORD, IDS_TB_PAUSE})
            if (CSpot* spot = FindSpot(id)) m_blinker.Add(&spot, 1);
        m_blinker.Start();
    }
}

void SpottedToolBar::UpdateSelectionButtons(CWavorin32Doc* document) {
    if (!document) document = CWavorin32Doc::GetActiveWaveDoc();
    BOOL enable = HasSelection(document);
    for (WORD id : kSelectionIds) EnableSpot(id, enable);
}

void SpottedToolBar::UpdateEffectButtons(CWavorin32Doc* document) {
    if (!document) document = CWavorin32Doc::GetActiveWaveDoc();
    BOOL enable = HasSelection(document);
    for (WORD id : kEffectIds) EnableSpot(id, enable);
}

void SpottedToolBar::UpdatePasteButtons(CWavorin32Doc* document) {
    if (!document) document = CWavorin32Doc::GetActiveWaveDoc();
    // No selection is needed, as pasting works at a bare cursor. CF_WAVE has to be on the
    // clipboard, so a copy turns these buttons on.
    BOOL enable =
        document && document->GetTransportState() == Stopped && IsClipboardFormatAvailable(CF_WAVE);
    for (WORD id : kPasteIds) EnableSpot(id, enable);
}

void SpottedToolBar::UpdateUndoButtons(CWavorin32Doc* document) {
    if (!document) document = CWavorin32Doc::GetActiveWaveDoc();
    BOOL stopped = document && document->GetTransportState() == Stopped;
    // The && keeps a null document from being dereferenced: stopped is TRUE only when there is
    // one.
    EnableSpot(IDS_TB_UNDO, stopped && document->CanUndo());
    EnableSpot(IDS_TB_REDO, stopped && document->CanRedo());
}

void SpottedToolBar::EnableSaveButton(BOOL enable) {
    EnableSpot(IDS_TB_SAVE, enable);
}

// ---- Displays ----

BOOL SpottedToolBar::OnUiThread() {
    // A bar without a window counts as being on its own thread: there is no queue to post to, so
    // the value is applied directly.
    return !m_hWnd || GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId();
}

// Builds the fixed-width text of the display; a rate of 0 gives the blank one. Fractions are cut,
// not rounded: sample 22049 at 22050 Hz is 999 ms and shows " 00:00:99". Below 100 minutes a
// leading space keeps the width, so " 99:59:99" is followed by "100:00:00".
CString SpottedToolBar::FormatTime(DWORD sample, DWORD samplesPerSecond) {
    if (samplesPerSecond == 0) return TB_NO_TIME;
    // Computed in double because the product overflows 32 bits: 264600000 samples times 1000 is
    // far beyond a DWORD.
    auto ms = static_cast<unsigned long long>(double(sample) * 1000.0 / samplesPerSecond);
    auto minutes = ms / 60000, seconds = ms / 1000 % 60, hundredths = ms / 10 % 100;
    CString text;
    text.Format(minutes < 100 ? " %02llu:%02llu:%02llu" : "%02llu:%02llu:%02llu", minutes, seconds,
                hundredths);
    return text;
}

void SpottedToolBar::ShowTime(DWORD sample, CWavorin32Doc* document) {
    if (OnUiThread()) {
        {
            std::lock_guard<std::mutex> lock(m_pendingLock);
            m_timePending = FALSE;  // this value is newer than any handed over
        }
        ApplyTime(sample, document);
        return;
    }
    // The caller's document is alive for the call; its text is made here.
    if (!document) document = CWavorin32Doc::GetTransportDocument();
    CString text = document ? FormatTime(sample, document->GetFormat().IsEmpty()
                                                     ? 0
                                                     : document->GetFormat()->nSamplesPerSec)
                            : CString(TB_NO_TIME);
    {
        // The text is stored before the update is posted, so the handler finds it. The lock is
        // released first, because PostDisplayUpdate takes it again.
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pendingTime = text;
        m_timePending = TRUE;
    }
    PostDisplayUpdate();
}

void SpottedToolBar::ApplyTime(DWORD sample, CWavorin32Doc* document) {
    // The transport document's rate is preferred over the active one's, as the time normally comes
    // from what is playing. With no document or no format the display goes blank.
    if (!document) document = CWavorin32Doc::GetTransportDocument();
    if (!document) document = CWavorin32Doc::GetActiveWaveDoc();
    CString text = TB_NO_TIME;
    if (document && !document->GetFormat().IsEmpty())
        text = FormatTime(sample, document->GetFormat()->nSamplesPerSec);
    if (CSpot* spot = FindSpot(IDS_TB_TIME)) spot->SetText(this, text, TRUE);
}

void SpottedToolBar::ShowLevels(LONG left, LONG right) {
    ShowLevels(left, right, nullptr);
}

void SpottedToolBar::ShowLevels(LONG left, LONG right, CWavorin32Doc* document) {
    // Settled at the time of the call and carried along with the values, so changing
    // m_levelsAlways before the message arrives does not alter values already on their way.
    BOOL always = m_levelsAlways || document;
    if (OnUiThread()) {
        {
            std::lock_guard<std::mutex> lock(m_pendingLock);
            m_levelsPending = FALSE;
        }
        ApplyLevels(left, right, always);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pendingLeft = left;
        m_pendingRight = right;
        m_pendingAlways = always;
        m_levelsPending = TRUE;
    }
    PostDisplayUpdate();
}

void SpottedToolBar::ApplyLevels(LONG left, LONG right, BOOL always) {
    // Without a document the meters keep their last values instead of being reset.
    if (!always && !CWavorin32Doc::GetTransportDocument() && !CWavorin32Doc::GetActiveWaveDoc())
        return;
    SetSpotValue(IDS_TB_LEFT_METER, left);
    SetSpotValue(IDS_TB_RIGHT_METER, right);
}

// Keeps at most one message in the queue however fast values arrive. Fifty calls made before the
// bar's thread runs lead to one message, and it shows the fiftieth pair of levels.
void SpottedToolBar::PostDisplayUpdate() {
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        if (m_updatePosted) return;  // the queued message will take the newest values
        m_updatePosted = TRUE;
    }
    if (!::PostMessageA(m_hWnd, g_displayMessage, 0, 0)) {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // Without this reset a failed post would leave the flag set, and no later value would be
        // posted. The pending values stay stored for the next successful post.
        m_updatePosted = FALSE;
    }
}

LRESULT SpottedToolBar::OnDisplayUpdate(WPARAM, LPARAM) {
    BOOL time = FALSE, levels = FALSE, always = FALSE;
    CString text;
    LONG left = 0, right = 0;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // Cleared in the same locked section that takes the values: a value stored afterwards
        // posts a new message, so none is left behind. Swapping with FALSE takes each pending flag
        // and clears it. If the bar's own thread has shown a newer value meanwhile, the flag is
        // already down and the old one is dropped.
        m_updatePosted = FALSE;
        std::swap(time, m_timePending);
        std::swap(levels, m_levelsPending);
        text = m_pendingTime;
        left = m_pendingLeft, right = m_pendingRight, always = m_pendingAlways;
    }
    // The spots are changed after the lock is released, so other threads do not wait for the
    // drawing.
    if (time)
        if (CSpot* spot = FindSpot(IDS_TB_TIME)) spot->SetText(this, text, TRUE);
    if (levels) ApplyLevels(left, right, always);
    return 0;
}

// ---- Mixer and context menu ----

void SpottedToolBar::LaunchMixer() {
    CWinApp* app = AfxGetApp();
    CString program = app ? app->GetProfileString("Mixer", "Mixolvan", "") : CString();
    // With no program configured the click does nothing and shows no message.
    if (program.IsEmpty()) return;
    VShellExecuteOpen shell;
    if (!shell.Execute(m_hWnd, program, nullptr, nullptr, SW_SHOWDEFAULT))
        AfxMessageBox(SystemErrorText(static_cast<DWORD>(shell.m_result)), MB_OK);
}

void SpottedToolBar::OnRButtonDown(UINT, CPoint pt) {
    CSpot* spot = SpotFromPoint(pt, 1);
    // The help number travels with the menu, so that its What's This command can explain the spot
    // under the mouse; a click on the bare background passes TB_HELP_BAR.
    UINT help = spot ? spot->m_id : TB_HELP_BAR;
    CPoint screen = pt;
    ClientToScreen(&screen);
    KmShowPopupMenu(help == IDS_TB_MIXER ? IDR_TB_MIXER_MENU : IDR_TB_MENU, screen, help);
}

BOOL VShellExecuteOpen::Execute(HWND owner, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                int show) {
    m_result =
        reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", file, parameters, folder, show));
    // ShellExecute returns a value above 32 on success and an error code otherwise. The code is
    // kept in m_result for LaunchMixer; SE_ERR_PNF, for one, equals the system's "path not found"
    // number, so SystemErrorText can look it up.
    return m_result > 32;
}

CString SystemErrorText(DWORD number) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the function allocates the text and writes its address through the cast
    // pointer, so it must be freed with LocalFree. IGNORE_INSERTS is needed because no arguments
    // are supplied for placeholders. An unknown number gives an empty string.
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, number, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    CString text = n && buffer ? CString(buffer, static_cast<int>(n)) : CString();
    if (buffer) LocalFree(buffer);
    return text;
}
