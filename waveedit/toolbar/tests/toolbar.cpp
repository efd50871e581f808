// The tool bar in the running editor: both layouts as the "Layout" value picks them, clicks
// routed to the documents and frame commands, the buttons following documents and transport,
// the standby blinker on the virtual clock, the displays (also fed from other threads), the
// context menus and the mixer launcher.
#include <afxext.h>

#include <sstream>
#include <thread>
#include <tuple>

#include "acmlists.h"
#include "mainfrm.h"
#include "mmnull.h"
#include "splitfrm.h"
#include "support.h"
#include "toolbar.h"
#include "wavapp.h"
#include "zel/testing.h"

namespace kmtest {
namespace {

using zel::user::testing::Mouse;
using zel::user::testing::PumpFor;
using zel::user::testing::PumpUntilIdle;

CWavorin32App theApp;

class ToolBar : public StreamTest {
  protected:
    void SetUp() override {
        // One wave-out and one wave-in device, before the first multimedia call.
        if (devices_) {
            ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        }
        StreamTest::SetUp();
        // Selections stay where the test puts them.
        VSectionDefault().SetSnapToZero(FALSE);
        for (const char* server :
             {"qlevelwatch.ax", "qblockrender.ax", "qwavecapture.ax", "qfxvolume.ax"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
    }
    void TearDown() override {
        for (POSITION t = theApp.GetFirstDocTemplatePosition(); t;) {
            CDocTemplate* tmpl = theApp.GetNextDocTemplate(t);
            for (POSITION d = tmpl->GetFirstDocPosition(); d;)
                tmpl->GetNextDoc(d)->SetModifiedFlag(FALSE);
        }
        KmSetPopupMenuHandler(nullptr);
        if (theApp.m_pMainWnd) theApp.m_pMainWnd->SendMessage(WM_CLOSE);
        PumpUntilIdle();
        theApp.m_pMainWnd = nullptr;
        StreamTest::TearDown();
    }
    // The editor started without a file; `layout` < 0 leaves the "Layout" value unset.
    void Start(LONG layout = 1) {
        if (layout >= 0) {
            VSectionBase section("%LAYOUT%");
            ASSERT_TRUE(section.GetStorage() && section.GetStorage()->SetInt("Layout", layout));
        }
        line = "";
        theApp.m_lpCmdLine = line.data();
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
        ASSERT_TRUE(theApp.InitInstance());
        PumpUntilIdle();
    }
    SpottedToolBar& Bar() { return static_cast<CMainFrame*>(theApp.m_pMainWnd)->GetToolBar(); }
    CSpot* Spot(WORD id) {
        for (int i = 0; i < Bar().GetSpotCount(); ++i)
            if (Bar().GetSpot(i)->m_id == id) return Bar().GetSpot(i);
        return nullptr;
    }
    static CPoint Centre(CSpot* spot) {
        return CPoint(spot->m_x + spot->m_width / 2, spot->m_y + spot->m_height / 2);
    }
    // A click at the spot's centre, or `dx` pixels beside it (a second click there is no
    // double click).
    void Click(WORD id, UINT down = WM_LBUTTONDOWN, int dx = 0) {
        CSpot* spot = Spot(id);
        ASSERT_NE(spot, nullptr) << id;
        CPoint p = Centre(spot) + CPoint(dx, 0);
        Mouse(Bar().m_hWnd, down, p.x, p.y, down == WM_LBUTTONDOWN ? MK_LBUTTON : 0);
        if (down == WM_LBUTTONDOWN) Mouse(Bar().m_hWnd, WM_LBUTTONUP, p.x, p.y);
        PumpUntilIdle();
    }
    // A 16-bit stereo sound of `frames` frames at 44100 Hz, opened in a document window.
    CWavorin32Doc* Open(DWORD frames = 4410) {
        Bytes data;
        for (DWORD i = 0; i < frames; ++i)
            Put(data, (i / 10) % 2 ? 0x8001 : 0x7FFF, 2), Put(data, 0, 2);
        CString path = UserFile("square.wav", PcmFile(44100, 16, 2, data));
        auto* doc = static_cast<CWavorin32Doc*>(theApp.OpenDocumentFile(path));
        PumpUntilIdle();
        return doc;
    }
    // The enabled state of the buttons in `ids`, as a string of 0 and 1.
    std::string Enabled(std::initializer_list<WORD> ids) {
        std::string s;
        for (WORD id : ids) s += Spot(id) && Spot(id)->IsEnabled() ? '1' : '0';
        return s;
    }
    std::string line;
    bool devices_ = true;
};

class ToolBarWithoutDevices : public ToolBar {
  protected:
    ToolBarWithoutDevices() { devices_ = false; }
};

const std::initializer_list<WORD> kEditIds = {1031, 1032, 1037, 1036, 1038, 1041,
                                              1047, 1044, 1046, 1042, 1045, 119};

// "id@x,y" of every spot in the bar's order.
std::string Positions(SpottedToolBar& bar) {
    std::ostringstream s;
    for (int i = 0; i < bar.GetSpotCount(); ++i) {
        CSpot* spot = bar.GetSpot(i);
        s << (i ? " " : "") << spot->m_id << "@" << spot->m_x << "," << spot->m_y;
    }
    return s.str();
}

TEST_F(ToolBar, OnlyLayoutTwoGivesTheCompactBarEachAsLargeAsItsBackground) {
    // The frame's bar started without a value; then a bar made after each value.
    Start(-1);
    const std::string standard =
        "1023@16,10 1024@52,11 1022@83,10 1025@111,10 1026@141,11 1027@169,11 1028@8,43 1029@34,43 "
        "1030@59,43 1031@94,43 1032@120,43 1033@145,43 1034@171,43 1036@205,43 1037@231,43 "
        "1038@257,43 1035@282,43 1039@315,43 1040@342,43 1041@377,43 1042@403,43 1046@428,43 "
        "1044@454,43 1045@480,43 119@506,43 1047@532,43 1048@567,43 1049@213,8 1050@226,18 "
        "1051@500,11 1055@560,14 1052@376,10 1053@389,14 1054@389,26";
    const std::string compact =
        "1023@6,6 1024@36,6 1081@76,6 1082@76,6 1025@144,6 1027@174,6 1028@8,30 1029@32,30 "
        "1030@56,30 1031@90,30 1032@114,30 1033@138,30 1034@162,30 1036@198,30 1037@222,30 "
        "1038@246,30 1035@270,30 1039@306,30 1040@330,30 1041@365,30 1042@389,30 1046@413,30 "
        "1044@437,30 1045@461,30 119@485,30 1047@509,30 1048@545,30 1049@221,6 1050@225,10 "
        "1052@306,6 1053@348,10 1054@348,18";
    // Without a value: the standard bar, 600 x 70, as wide as its background.
    EXPECT_EQ(Positions(Bar()), standard);
    EXPECT_EQ(Bar().CalcFixedLayout(TRUE, TRUE), CSize(600, 70));
    CRect rc;
    Bar().GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), 70);
    EXPECT_EQ(Bar().GetBarStyle() & (CBRS_ALIGN_TOP | CBRS_HIDE_INPLACE),
              DWORD(CBRS_ALIGN_TOP | CBRS_HIDE_INPLACE));
    EXPECT_EQ(Bar().GetStyle() & 0xFFFF, 0x004Eu);
    for (LONG layout : {0, 1, 2, 3}) {
        SCOPED_TRACE(layout);
        VSectionBase section("%LAYOUT%");
        ASSERT_TRUE(section.GetStorage()->SetInt("Layout", layout));
        SpottedToolBar bar;
        ASSERT_TRUE(bar.CreateToolBar(theApp.m_pMainWnd, WS_CHILD | CBRS_TOP, 0xE801));
        EXPECT_EQ(Positions(bar), layout == 2 ? compact : standard);
        EXPECT_EQ(bar.CalcFixedLayout(FALSE, FALSE), layout == 2 ? CSize(580, 54) : CSize(600, 70));
        // Only the frame's own tool-bar id hides the bar while a document is active in place.
        EXPECT_EQ(bar.GetBarStyle() & CBRS_HIDE_INPLACE, 0u);
        bar.DestroyWindow();
    }
}

TEST_F(ToolBar, SpotsHaveTheirKindsImagesTipsAndMeters) {
    Start();
    struct Row {
        WORD id;
        const char* kind;
        WORD image;  // the picture's image id, or 0
    } rows[] = {{1022, "CVBtnToggle", 0}, {1023, "CVBtn", 0},      {1030, "CVBtnDisabled", 0},
                {1049, "CVPicture", 216}, {1050, "CVTextSpot", 0}, {1051, "CVPicture", 217},
                {1052, "CVPicture", 218}, {1053, "CVHorzVu", 0},   {1055, "CVHotPicture", 227}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        CSpot* spot = Spot(r.id);
        ASSERT_NE(spot, nullptr);
        EXPECT_STREQ(spot->GetRuntimeClass()->m_lpszClassName, r.kind);
        if (r.image) {
            EXPECT_EQ(static_cast<CVPicture*>(spot)->m_image->m_id, r.image);
        }
    }
    // Button looks: normal, pressed, and latched or disabled.
    struct Looks {
        WORD id, normal, pressed, third;
    } looks[] = {{1022, 155, 156, 213},
                 {1025, 161, 162, 163},
                 {1030, 173, 174, 254},
                 {119, 238, 239, 249},
                 {1048, 205, 206, 0}};
    for (const Looks& l : looks) {
        SCOPED_TRACE(l.id);
        auto* button = static_cast<CVBtn*>(Spot(l.id));
        EXPECT_EQ(button->m_normal->m_id, l.normal);
        EXPECT_EQ(button->m_pressed->m_id, l.pressed);
        if (l.id == 1022 || l.id == 1025) {
            EXPECT_EQ(static_cast<CVBtnToggle*>(button)->m_latched->m_id, l.third);
        } else if (l.third) {
            EXPECT_EQ(static_cast<CVBtnDisabled*>(button)->m_disabled->m_id, l.third);
        }
    }
    // Meter cells: 9 green, 4 yellow, 4 red, each with its normal and lit look.
    auto* meter = static_cast<CVVu*>(Spot(1054));
    ASSERT_EQ(meter->m_segments.GetSize(), 17);
    for (auto [cell, normal, lit] : {std::tuple{0, 222, 221},
                                     {8, 222, 221},
                                     {9, 225, 226},
                                     {12, 225, 226},
                                     {13, 223, 224},
                                     {16, 223, 224}}) {
        EXPECT_EQ(meter->m_segments[cell]->m_normal->m_id, normal) << cell;
        EXPECT_EQ(meter->m_segments[cell]->m_pressed->m_id, lit) << cell;
    }
    // Buttons that can be disabled start disabled; the others work from the start.
    EXPECT_EQ(Enabled({1030, 1031, 1035, 1039, 1041, 119, 1022, 1028, 1048}), "000000111");
    // 17 cells of 6 x 6 across 102 pixels; the time display starts blank.
    EXPECT_EQ(Spot(1053)->m_width, 102);
    EXPECT_EQ(Spot(1050)->GetText(), TB_NO_TIME);
    // Tips: the spot under the point and its string's text after the line break.
    TOOLINFOA info{};
    EXPECT_EQ(Bar().OnToolHitTest(Centre(Spot(1022)), &info), 1022);
    EXPECT_EQ(Bar().OnToolHitTest(Centre(Spot(1053)), &info), 1053);
    EXPECT_EQ(KmLoadString(1022), "\nPlay file");
    EXPECT_EQ(KmLoadString(1054), "\nVU meter - right channel");
    EXPECT_EQ(KmLoadString(1043), "\nGate");
    EXPECT_EQ(Spot(1043), nullptr);
}

TEST_F(ToolBar, BothLayoutsArePaintedFromTheirImagesAndTheDisabledLookChanges) {
    Start();
    // The standard bar of the frame, then a compact one beside it.
    auto check = [](SpottedToolBar& bar) {
        CSpot* save = nullptr;
        for (int i = 0; i < bar.GetSpotCount(); ++i)
            if (bar.GetSpot(i)->m_id == 1030) save = bar.GetSpot(i);
        ASSERT_NE(save, nullptr);
        CPoint p = Centre(save);
        bar.UpdateWindow();
        COLORREF disabled = zel::user::testing::PixelAt(bar.m_hWnd, p.x, p.y);
        bar.EnableSaveButton(TRUE);
        bar.UpdateWindow();
        EXPECT_NE(zel::user::testing::PixelAt(bar.m_hWnd, p.x, p.y), disabled);
        bar.EnableSaveButton(FALSE);
        bar.UpdateWindow();
        EXPECT_EQ(zel::user::testing::PixelAt(bar.m_hWnd, p.x, p.y), disabled);
    };
    check(Bar());
    VSectionBase section("%LAYOUT%");
    ASSERT_TRUE(section.GetStorage()->SetInt("Layout", 2));
    SpottedToolBar compact;
    ASSERT_TRUE(compact.CreateToolBar(theApp.m_pMainWnd, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE801));
    check(compact);
    compact.DestroyWindow();
}

TEST_F(ToolBar, EditButtonsFollowSelectionTransportUndoAndClipboard) {
    Start();
    EXPECT_EQ(Enabled(kEditIds), "000000000000");
    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    // No selection yet.
    EXPECT_EQ(Enabled(kEditIds), "000000000000");
    EXPECT_EQ(Enabled({1033, 1034, 1035, 1039, 1040}), "00000");
    doc->ApplySelection(100, 300, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(Enabled(kEditIds), "111111111111");
    // Copy puts wave data on the clipboard: the paste buttons come on.
    Click(1032);
    EXPECT_EQ(Enabled({1033, 1034, 1035}), "111");
    Click(1037);  // delete the selection: undo comes on
    EXPECT_EQ(doc->GetStream()->GetLength(), 4410u - 200);
    EXPECT_EQ(Enabled({1039, 1040}), "10");
    Click(1039);
    EXPECT_EQ(doc->GetStream()->GetLength(), 4410u);
    EXPECT_EQ(Enabled({1039, 1040}), "01");
    // While playing every edit, paste and undo button is off; they return when it stops.
    doc->ApplySelection(100, 300, 0, 0);
    Click(1022);
    ASSERT_EQ(doc->GetTransportState(), Playing);
    EXPECT_EQ(Enabled(kEditIds), "000000000000");
    EXPECT_EQ(Enabled({1033, 1034, 1035, 1039, 1040}), "00000");
    EXPECT_EQ(Spot(1022)->GetValue(), 1);
    Click(1024);
    EXPECT_EQ(doc->GetTransportState(), Stopped);
    EXPECT_EQ(Spot(1022)->GetValue(), 0);
    EXPECT_EQ(Enabled(kEditIds), "111111111111");
    EXPECT_EQ(Enabled({1033, 1040}), "11");
}

TEST_F(ToolBar, SpaceTogglesPlayAndStopAndSaveFollowsTheModifiedFlag) {
    Start();
    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    // Space is the editor's command 32791: it reaches the bar's play/stop toggle.
    theApp.m_pMainWnd->SendMessage(WM_COMMAND, 32791);
    EXPECT_EQ(doc->GetTransportState(), Playing);
    theApp.m_pMainWnd->SendMessage(WM_COMMAND, 32791);
    EXPECT_EQ(doc->GetTransportState(), Stopped);
    EXPECT_EQ(Enabled({1030}), "0");
    doc->SetModifiedFlag(TRUE);
    EXPECT_EQ(Enabled({1030}), "1");
    doc->SetModifiedFlag(FALSE);
    EXPECT_EQ(Enabled({1030}), "0");
}

TEST_F(ToolBar, StandbyFlashesRecordAndPauseEveryHalfSecondUntilStopped) {
    Start();
    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    Click(1025);
    ASSERT_EQ(doc->GetTransportState(), RecordStandby);
    EXPECT_EQ(CWavorin32Doc::GetTransportDocument(), doc);
    PumpFor(250);  // look between the flips, never at the instant of one
    for (LONG expected : {1, 0, 1}) {
        PumpFor(500);
        EXPECT_EQ(Spot(1025)->GetValue(), expected);
        EXPECT_EQ(Spot(1026)->GetValue(), expected);
        EXPECT_EQ(Spot(1022)->GetValue(), 0);
    }
    Click(1024);
    EXPECT_EQ(doc->GetTransportState(), Stopped);
    PumpFor(1500);
    EXPECT_EQ(Spot(1025)->GetValue(), 0);
    EXPECT_EQ(Spot(1026)->GetValue(), 0);
}

TEST_F(ToolBar, CompactStandbyFlashesOnlyRecordAndThePlayPauseButtonFollowsTheState) {
    Start(2);
    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    Click(1025);
    ASSERT_EQ(doc->GetTransportState(), RecordStandby);
    PumpFor(750);
    EXPECT_EQ(Spot(1025)->GetValue(), 1);
    EXPECT_EQ(Spot(1082)->GetValue(), 0);
    // Play/pause in standby plays (records); again pauses.
    Click(1081);
    EXPECT_EQ(doc->GetTransportState(), Recording);
    EXPECT_EQ(Spot(1082)->GetValue(), 1);
    EXPECT_EQ(Spot(1025)->GetValue(), 1);
    Click(1024);
    EXPECT_EQ(doc->GetTransportState(), Stopped);
    EXPECT_EQ(Spot(1082)->GetValue(), 0);
    doc->ApplySelection(0, 0, 0, 0);
    Click(1081);
    EXPECT_EQ(doc->GetTransportState(), Playing);
    Click(1081, WM_LBUTTONDOWN, -8);
    EXPECT_EQ(doc->GetTransportState(), PlayPaused);
    EXPECT_EQ(Spot(1082)->GetValue(), 2);
}

TEST_F(ToolBar, WithoutADocumentPlayOpensFileOpenAndRecordMakesANewDocument) {
    Start();
    std::vector<std::string> titles;
    zel::user::testing::SetModalHandler([&](HWND modal) {
        char title[128] = {};
        GetWindowTextA(modal, title, sizeof title);
        titles.push_back(title);
        SendMessageA(modal, WM_COMMAND, titles.size() == 1 ? IDCANCEL : IDOK, 0);
    });
    Click(1022);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Open");
    EXPECT_EQ(CWavorin32Doc::GetActiveWaveDoc(), nullptr);
    // Record: File New's format chooser (answered OK), then standby in the new document.
    Click(1025);
    EXPECT_EQ(titles.size(), 2u);
    CWavorin32Doc* doc = CWavorin32Doc::GetActiveWaveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTransportState(), RecordStandby);
    Click(1024);
    // The document is still empty: Record arms it again, with no new document.
    ASSERT_EQ(doc->GetStream()->GetLength(), 0u);
    Click(1025);
    EXPECT_EQ(titles.size(), 2u);
    EXPECT_EQ(CWavorin32Doc::GetActiveWaveDoc(), doc);
    EXPECT_EQ(doc->GetTransportState(), RecordStandby);
    Click(1024);
}

TEST_F(ToolBarWithoutDevices, RecordOnlyShowsTheMessage) {
    Start();
    Answer({IDOK});
    Click(1025);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not access audio input device.");
    EXPECT_EQ(CWavorin32Doc::GetActiveWaveDoc(), nullptr);
}

TEST_F(ToolBar, ScaleOpensTheVolumePageOnTheSelection) {
    Start();
    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    int frames = 0;
    zel::user::testing::SetModalHandler([&](HWND modal) {
        ++frames;
        SendMessageA(modal, WM_COMMAND, IDCANCEL, 0);
    });
    Click(1041);  // disabled without a selection: nothing
    EXPECT_EQ(frames, 0);
    doc->ApplySelection(100, 300, 0, 0);
    PumpFor(600);  // a second click, not a double click
    Click(1041);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(doc->GetStream()->GetLength(), 4410u);
}

TEST_F(ToolBar, TheTimeDisplayShowsMinutesSecondsAndHundredths) {
    struct Case {
        DWORD sample, rate;
        const char* text;
    } cases[] = {
        {264599559, 44100, " 99:59:99"},  // 99 minutes 59.99 seconds
        {264600000, 44100, "100:00:00"}, {0, 44100, " 00:00:00"},
        {22049, 22050, " 00:00:99"},     {1000, 0, TB_NO_TIME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpottedToolBar::FormatTime(c.sample, c.rate), c.text) << c.sample;

    Start();
    Bar().ShowTime(44100, nullptr);
    EXPECT_EQ(Spot(1050)->GetText(), TB_NO_TIME);
    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    Bar().ShowTime(66150, nullptr);
    EXPECT_EQ(Spot(1050)->GetText(), " 00:01:50");
}

TEST_F(ToolBar, LevelsShowWithADocumentOrWhenAlwaysAndTheLatestFromAnyThreadWins) {
    Start();
    Bar().ShowLevels(0x7FFF, 0x7FFF);
    EXPECT_EQ(Spot(1053)->GetValue(), 0);  // no document: the meters keep their values
    Bar().SetLevelsAlways(TRUE);
    Bar().ShowLevels(0x7FFF, 100);
    Bar().SetLevelsAlways(FALSE);
    EXPECT_EQ(Spot(1053)->GetValue(), 0x7FFF);
    EXPECT_EQ(Spot(1054)->GetValue(), 100);

    CWavorin32Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    Bar().ShowLevels(7, 7);
    EXPECT_EQ(Spot(1053)->GetValue(), 7);
    // From another thread nothing changes until the bar's thread runs; then the last values.
    std::thread ticks([&] {
        for (LONG v = 1; v <= 50; ++v) {
            Bar().ShowLevels(v * 100, v * 10);
            Bar().ShowTime(DWORD(v) * 441, doc);
        }
    });
    ticks.join();
    EXPECT_EQ(Spot(1053)->GetValue(), 7);
    PumpUntilIdle();
    EXPECT_EQ(Spot(1053)->GetValue(), 5000);
    EXPECT_EQ(Spot(1054)->GetValue(), 500);
    EXPECT_EQ(Spot(1050)->GetText(), " 00:00:50");
    // A value set on the bar's thread is newer than one still on its way.
    std::thread([&] { Bar().ShowLevels(1, 1); }).join();
    Bar().ShowLevels(0, 0);
    PumpUntilIdle();
    EXPECT_EQ(Spot(1053)->GetValue(), 0);
}

TEST_F(ToolBar, RightClicksOfferTheBarsMenusWithTheSpotsHelpContext) {
    Start();
    static std::vector<std::pair<UINT, UINT>> popups;
    popups.clear();
    KmSetPopupMenuHandler([](UINT menu, CPoint, UINT help) { popups.push_back({menu, help}); });
    Click(1048, WM_RBUTTONDOWN);
    Click(1050, WM_RBUTTONDOWN);  // display spots give their own ids
    Mouse(Bar().m_hWnd, WM_RBUTTONDOWN, 2, 2);
    PumpUntilIdle();
    std::vector<std::pair<UINT, UINT>> expected = {{286, 1048}, {284, 1050}, {284, 5000}};
    EXPECT_EQ(popups, expected);
    // The mixer's menu adds "Set Mixer App" after What's This.
    for (UINT id : {284u, 286u}) {
        HMENU menu = LoadMenuA(KmResourceModule(), MAKEINTRESOURCEA(id));
        ASSERT_NE(menu, nullptr);
        HMENU popup = GetSubMenu(menu, 0);
        std::vector<UINT> items;
        for (int i = 0; i < GetMenuItemCount(popup); ++i) items.push_back(GetMenuItemID(popup, i));
        std::vector<UINT> want = {32811, 0, 57667, 57664, 0, 57665};
        if (id == 286) want.insert(want.begin() + 1, 32822);
        EXPECT_EQ(items, want) << id;
        DestroyMenu(menu);
    }
}

TEST_F(ToolBar, TheMixerButtonStartsTheProfilesProgramOrShowsTheSystemsText) {
    Start();
    // An empty setting does nothing.
    Click(1048);
    // A program that answers by setting an event once it runs, reached through the shell's
    // "open" of a document of its class.
    std::filesystem::path c = zel::machine().DriveC();
    std::error_code ec;
    std::filesystem::create_directories(c / "WINDOWS/SYSTEM32", ec);
    std::filesystem::create_symlink(ZEL_CHILD_PROGRAM, c / "WINDOWS/SYSTEM32/zelchild.exe", ec);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".zmx", &key), ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("ZelMixer"), 9);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "ZelMixer\\shell\\open\\command", &key),
              ERROR_SUCCESS);
    const char command[] = "C:\\WINDOWS\\SYSTEM32\\zelchild.exe hold ZelMixer 0 0";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof command);
    RegCloseKey(key);
    std::ofstream(c / "mixer.zmx") << "x";
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, "ZelMixer.ready");
    ASSERT_NE(started, nullptr);
    theApp.WriteProfileString("Mixer", "Mixolvan", "C:\\mixer.zmx");
    PumpFor(600);  // each click a click of its own, not a double click
    Click(1048);
    EXPECT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
    CloseHandle(started);
    // A path that leads nowhere: the system's text for the shell's result.
    theApp.WriteProfileString("Mixer", "Mixolvan", "C:\\No Folder\\mixer.exe");
    Answer({IDOK});
    PumpFor(600);
    Click(1048);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(messages[0], std::string(SystemErrorText(SE_ERR_PNF)));
}

TEST_F(ToolBar, TheLogoComesFromALogoFileBesideTheProgramElseTheBuiltInImage) {
    Start();
    auto logo = [&] { return static_cast<CVPicture*>(Spot(1051))->m_image; };
    ASSERT_NE(logo(), nullptr);
    EXPECT_EQ(logo()->m_id, 217);
    ASSERT_TRUE(CreateFolderPath("C:\\Prog"));
    // Other extensions are passed over.
    std::ofstream(Host("C:\\Prog\\logo.txt")) << "not a picture";
    EXPECT_EQ(SpottedToolBar::FindLogoFile("C:\\Prog"), "");
    // An 8-bit bitmap file 4 x 2 is shown; a 24-bit one cannot be and the built-in logo stays.
    auto bitmap = [](int bits) {
        Bytes f = {'B', 'M'};
        DWORD stride = (4 * bits / 8 + 3) / 4 * 4, colors = bits == 8 ? 256 : 0;
        DWORD offset = 14 + 40 + colors * 4;
        Put(f, offset + stride * 2, 4), Put(f, 0, 4), Put(f, offset, 4);
        Put(f, 40, 4), Put(f, 4, 4), Put(f, 2, 4), Put(f, 1, 2), Put(f, DWORD(bits), 2);
        for (int i = 0; i < 6; ++i) Put(f, 0, 4);
        for (DWORD i = 0; i < colors; ++i) Put(f, i * 0x010101, 4);
        for (DWORD i = 0; i < stride * 2; ++i) f.push_back(BYTE(i));
        return f;
    };
    auto write = [](const char* path, const Bytes& b) {
        std::ofstream(Host(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    write("C:\\Prog\\LOGO.BMP", bitmap(8));
    EXPECT_EQ(SpottedToolBar::FindLogoFile("C:\\Prog").CompareNoCase("C:\\Prog\\LOGO.BMP"), 0);
    Bar().ShowLogo("C:\\Prog");
    ASSERT_NE(logo(), nullptr);
    EXPECT_EQ(logo()->m_id, 0);
    write("C:\\Prog\\LOGO.BMP", bitmap(24));
    Bar().ShowLogo("C:\\Prog");
    ASSERT_NE(logo(), nullptr);
    EXPECT_EQ(logo()->m_id, 217);
}

}  // namespace
}  // namespace kmtest
