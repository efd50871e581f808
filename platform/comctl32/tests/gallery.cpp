// A dialog holding every common control, made from a template as a program's resource makes
// it, put in its main states and looked at: a snapshot is written to the machine root, and
// the pixels at named points of each control are checked.
#include "../../user32/tests/dialog_template.h"
#include "harness.h"

using namespace cctest;

namespace {

enum {
    kEdit = 100,
    kSpin,
    kTrack,
    kProgress,
    kTab,
    kList,
    kAnimate,
    kStatus,
};

TEST(GalleryTest, EveryControlInADialogShowsItsState) {
    InitCommonControls();
    dlgtest::Template t(WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 300, 200, u"Gallery",
                        u"MS Sans Serif");
    t.Control(u"Edit", u"", kEdit, WS_BORDER | WS_TABSTOP, 8, 8, 50, 12);
    t.Control(UPDOWN_CLASSW, u"", kSpin, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 0, 0, 10,
              12);
    t.Control(TRACKBAR_CLASSW, u"", kTrack, TBS_AUTOTICKS | TBS_BOTH | WS_TABSTOP, 70, 6, 120, 24);
    t.Control(PROGRESS_CLASSW, u"", kProgress, 0, 200, 10, 90, 10);
    t.Control(WC_TABCONTROLW, u"", kTab, WS_TABSTOP, 8, 36, 130, 60);
    t.Control(WC_LISTVIEWW, u"", kList, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
              146, 36, 146, 60);
    t.Control(ANIMATE_CLASSW, u"", kAnimate, 0, 8, 104, 284, 2);
    t.Control(STATUSCLASSNAMEW, u"Ready", kStatus, SBARS_SIZEGRIP, 0, 0, 0, 0);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, dlgtest::NoProc, 0);
    ASSERT_TRUE(dlg);
    HWND edit = GetDlgItem(dlg, kEdit), spin = GetDlgItem(dlg, kSpin),
         track = GetDlgItem(dlg, kTrack), progress = GetDlgItem(dlg, kProgress),
         tab = GetDlgItem(dlg, kTab), list = GetDlgItem(dlg, kList),
         status = GetDlgItem(dlg, kStatus);
    for (HWND h : {edit, spin, track, progress, tab, list, GetDlgItem(dlg, kAnimate), status})
        ASSERT_TRUE(h);

    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(-5000), 5000);
    SendMessageW(spin, UDM_SETPOS32, 0, -1200);
    SendMessageW(track, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
    SendMessageW(track, TBM_SETPOS, TRUE, 10);
    SendMessageW(progress, PBM_SETPOS, 50, 0);
    for (const char16_t* name : {u"Bank", u"Patch", u"Layer"}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(name);
        SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(tab, TCM_SETCURSEL, 1, 0);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 120;
    col.pszText = const_cast<LPWSTR>(u"Sample");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (const char16_t* name : {u"Piano C4", u"Strings", u"Bass"}) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = 9;
        item.pszText = const_cast<LPWSTR>(name);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    int edges[] = {100, -1};
    SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"44100 Hz"));
    SetFocus(list);
    PumpUntilIdle();
    auto png = std::string(getenv("ZEL_ROOT")) + "/gallery.png";
    EXPECT_TRUE(zel::user::testing::Snapshot(dlg, png));

    // The buddy shows the signed value and the spin sits at its right edge.
    EXPECT_EQ(Text(edit), u"-1,200");
    RECT e, s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    EXPECT_EQ(s.left, e.right - 2);
    // Spin: a face with an arrow drawn in the button text colour at the middle of each half.
    RECT sc;
    GetClientRect(spin, &sc);
    EXPECT_EQ(PixelAt(spin, sc.right / 2, sc.bottom / 4), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelAt(spin, 3, sc.bottom / 4), GetSysColor(COLOR_3DFACE));
    // Trackbar: the thumb at the right end, on the white channel.
    RECT thumb, channel;
    SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageW(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    RECT tc;
    GetClientRect(track, &tc);
    EXPECT_GT(thumb.left, tc.right - 20);
    EXPECT_EQ(PixelAt(track, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2),
              GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(PixelAt(track, channel.left + 20, (channel.top + channel.bottom) / 2),
              GetSysColor(COLOR_WINDOW));
    // Progress: the left half filled.
    RECT pc;
    GetClientRect(progress, &pc);
    EXPECT_EQ(PixelAt(progress, pc.right / 4, pc.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(PixelAt(progress, pc.right * 3 / 4, pc.bottom / 2), GetSysColor(COLOR_3DFACE));
    // Tab: the selected tab stands higher than its neighbours.
    RECT first, second;
    SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    auto edgeRow = [&](int x) {
        COLORREF face = GetSysColor(COLOR_3DFACE);
        for (int y = 0; y < 10; ++y)
            if (PixelAt(tab, x, y) != face) return y;
        return -1;
    };
    EXPECT_GE(edgeRow(first.left + 5), 0);
    EXPECT_LT(edgeRow(second.left + 5), edgeRow(first.left + 5));
    // List view: the focused selected row in the highlight colour, the others not.
    RECT row{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    EXPECT_EQ(PixelAt(list, row.right - 3, (row.top + row.bottom) / 2),
              GetSysColor(COLOR_HIGHLIGHT));
    RECT other{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&other));
    EXPECT_EQ(PixelAt(list, other.right - 3, (other.top + other.bottom) / 2),
              GetSysColor(COLOR_WINDOW));
    // Status bar: along the bottom, its second part sunken.
    RECT part;
    SendMessageW(status, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
    EXPECT_EQ(PixelAt(status, part.left, part.top), GetSysColor(COLOR_3DSHADOW));
    RECT sr, dc;
    GetWindowRect(status, &sr);
    GetClientRect(dlg, &dc);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&sr), 2);
    EXPECT_EQ(sr.bottom, dc.bottom);
    DestroyWindow(dlg);
}

}  // namespace
