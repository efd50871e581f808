// The main frame of the running editor: its placement from the profile, the loop bar's shown
// state across starts, the context menus and what's-this help it serves, the web-site
// command's Favorites shortcut, and the clipboard player.
#include <afxext.h>
#include <shlobj.h>

#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "filtergraph.h"
#include "mainfrm.h"
#include "splitfrm.h"
#include "support.h"
#include "transport.h"
#include "wavapp.h"
#include "zel/testing.h"

namespace kmtest {
namespace {

using zel::user::testing::PumpUntilIdle;

CWavorin32App theApp;

class MainFrame : public StreamTest {
  protected:
    void SetUp() override {
        // The null wave device, known to WinMM before its first use.
        ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        StreamTest::SetUp();
        for (const char* server : {"qlevelwatch.ax", "qblockrender.ax", "shell32.dll"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
    }
    void TearDown() override {
        Close();
        StreamTest::TearDown();
    }
    // Starts the editor without a file.
    CMainFrame* Start() {
        line.clear();
        theApp.m_lpCmdLine = line.data();
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
        if (!theApp.InitInstance()) return nullptr;
        PumpUntilIdle();
        return dynamic_cast<CMainFrame*>(theApp.m_pMainWnd);
    }
    // Closes the main window as the user does (the profile values are written), and ends the
    // application when asked.
    void Close(bool thenExit = false) {
        if (!theApp.m_pMainWnd) return;
        for (POSITION t = theApp.GetFirstDocTemplatePosition(); t;) {
            CDocTemplate* tmpl = theApp.GetNextDocTemplate(t);
            for (POSITION d = tmpl->GetFirstDocPosition(); d;)
                tmpl->GetNextDoc(d)->SetModifiedFlag(FALSE);
        }
        theApp.m_pMainWnd->SendMessage(WM_CLOSE);
        PumpUntilIdle();
        theApp.m_pMainWnd = nullptr;
        if (thenExit) theApp.ExitInstance();
        // A process starts once; the next start of the same application object makes its
        // settings table again.
        if (VInfoTable::GetAppTable() == theApp.m_table) VInfoTable::SetAppTable(&table);
        delete theApp.m_table;
        theApp.m_table = nullptr;
    }
    static void SetSettings(std::initializer_list<std::pair<const char*, int>> values) {
        for (auto [name, value] : values) theApp.WriteProfileInt("Settings", name, value);
    }
    // The same values before the editor starts (its profile is in the registry from then on).
    static void SetSettingsBeforeStart(std::initializer_list<std::pair<const char*, int>> values) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\Settings", &key),
                  ERROR_SUCCESS);
        for (auto [name, value] : values)
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        RegCloseKey(key);
    }
    static int Setting(const char* name) { return theApp.GetProfileInt("Settings", name, -1); }
    std::string line;
};

// The skin's palette comes back into the system palette when the frame gets the palette focus,
// and when another window changed it; the frame's own change leaves it as it is.
TEST_F(MainFrame, PaletteMessagesRealiseTheSkinPalette) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    std::vector<BYTE> buffer(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* other = reinterpret_cast<LOGPALETTE*>(buffer.data());
    other->palVersion = 0x300;
    other->palNumEntries = 236;
    for (int i = 0; i < 236; ++i) other->palPalEntry[i] = {1, 2, 3, 0};
    HPALETTE otherPalette = CreatePalette(other);
    HDC screen = GetDC(nullptr);
    auto realiseOther = [&] {
        HPALETTE old = SelectPalette(screen, otherPalette, FALSE);
        RealizePalette(screen);
        SelectPalette(screen, old, FALSE);
    };
    auto systemFirst = [&] {
        PALETTEENTRY e{};
        GetSystemPaletteEntries(screen, 10, 1, &e);
        return RGB(e.peRed, e.peGreen, e.peBlue);
    };
    // Loading the skin's images realised its palette: the system palette holds it now.
    const COLORREF skinFirst = systemFirst();
    ASSERT_NE(skinFirst, RGB(1, 2, 3));

    realiseOther();
    frame->SendMessage(WM_QUERYNEWPALETTE);
    EXPECT_EQ(systemFirst(), skinFirst);
    realiseOther();
    frame->SendMessage(WM_PALETTECHANGED, reinterpret_cast<WPARAM>(frame->m_hWnd));
    EXPECT_EQ(systemFirst(), RGB(1, 2, 3));
    frame->SendMessage(WM_PALETTECHANGED, reinterpret_cast<WPARAM>(GetDesktopWindow()));
    EXPECT_EQ(systemFirst(), skinFirst);
    ReleaseDC(nullptr, screen);
    DeleteObject(otherPalette);
}

// A drop target that takes embedded objects: the class and the sound of what was dropped.
struct EmbedTarget : COleDropTarget {
    CLSID clsid{};
    Bytes sound;
    static CLIPFORMAT Embed() {
        return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Embed Source"));
    }
    DROPEFFECT OnDragEnter(CWnd* w, COleDataObject* d, DWORD k, CPoint p) override {
        return OnDragOver(w, d, k, p);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        FORMATETC fe{Embed(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
        return data->IsDataAvailable(Embed(), &fe) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        FORMATETC fe{Embed(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
        STGMEDIUM m{};
        if (!data->GetData(Embed(), &m, &fe) || m.tymed != TYMED_ISTORAGE) return FALSE;
        ReadClassStg(m.pstg, &clsid);
        // The storage loads into a new object of the editor as the same sound.
        IPersistStorage* object = nullptr;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                       reinterpret_cast<void**>(&object)))) {
            if (SUCCEEDED(object->Load(m.pstg))) {
                for (POSITION t = theApp.GetFirstDocTemplatePosition(); t;) {
                    CDocTemplate* tmpl = theApp.GetNextDocTemplate(t);
                    for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
                        auto* doc = dynamic_cast<CWavorin32Doc*>(tmpl->GetNextDoc(d));
                        if (doc && doc->IsEmbedded() && doc->GetStream())
                            sound = SamplesOf(doc->GetStream()->GetPath());
                    }
                }
            }
            object->Release();
        }
        ReleaseStgMedium(&m);
        return TRUE;
    }
};

// The tool bar's drag icon drags the whole document as an embedded object, whatever the
// selection; the drop gets the editor's class and the sound.
TEST_F(MainFrame, DraggingTheDocumentDropsItAsAnEmbeddedObject) {
    ASSERT_NE(Start(), nullptr);
    Bytes data;
    for (int i = 0; i < 500; ++i) Put(data, uint16_t(i * 13), 2), Put(data, uint16_t(-i), 2);
    CString path = UserFile("drag.wav", PcmFile(44100, 16, 2, data));
    auto* doc = static_cast<CWavorin32Doc*>(theApp.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    PumpUntilIdle();
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "container", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150,
                             nullptr, nullptr));
    EmbedTarget target;
    ASSERT_TRUE(target.Register(&wnd));
    namespace ui = zel::user::testing;
    // The button goes down on the container's window and the drag ends on it further on.
    ui::MouseAtScreen(WM_LBUTTONDOWN, POINT{110, 110}, MK_LBUTTON);
    PumpUntilIdle();
    ui::SetModalHandler([&](HWND) {
        ui::MouseAtScreen(WM_MOUSEMOVE, POINT{250, 200}, MK_LBUTTON);
        ui::MouseAtScreen(WM_LBUTTONUP, POINT{250, 200}, 0);
    });
    EXPECT_EQ(doc->DragRange(100, 200), S_OK);
    ui::SetModalHandler(nullptr);
    PumpUntilIdle();
    EXPECT_TRUE(IsEqualCLSID(target.clsid, CLSID_KlangmarkDocument));
    EXPECT_EQ(target.sound, data);
    EXPECT_EQ(doc->GetStream()->GetLength(), 500u);
    target.Revoke();
    wnd.DestroyWindow();
}

TEST_F(MainFrame, PlacementComesBackFromTheProfile) {
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    struct Case {
        const char* what;
        int showCmd, x1;  // -1: nothing saved
        BOOL autoMax;
        UINT shownAs;
        int left;  // of the normal rectangle; -1: not checked
    } cases[] = {
        {"nothing saved", -1, -1, FALSE, SW_SHOWNORMAL, -1},
        {"nothing saved, AutoMaxApp", -1, -1, TRUE, SW_SHOWMAXIMIZED, -1},
        {"minimised", SW_SHOWMINIMIZED, 40, FALSE, SW_SHOWNORMAL, 40},
        {"off the screen", SW_SHOWNORMAL, screenWidth + 500, FALSE, SW_SHOWNORMAL,
         screenWidth - iconWidth},
        {"maximised", SW_SHOWMAXIMIZED, 40, FALSE, SW_SHOWMAXIMIZED, 40},
        {"normal, AutoMaxApp", SW_SHOWNORMAL, 40, TRUE, SW_SHOWMAXIMIZED, 40},
    };
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VSectionDefault().SetAutoMaxApp(c.autoMax);
        SetSettings({{"showCmd", c.showCmd}, {"x1", c.x1}, {"y1", 30}, {"x2", 600}, {"y2", 400}});
        EXPECT_TRUE(frame->RestoreWindowPlacement());
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        ASSERT_TRUE(frame->GetWindowPlacement(&placement));
        EXPECT_EQ(placement.showCmd, c.shownAs);
        if (c.left != -1) {
            EXPECT_EQ(placement.rcNormalPosition.left, c.left);
        }
        EXPECT_TRUE(frame->IsWindowVisible());
    }
}

TEST_F(MainFrame, ClosingMaximisedKeepsTheNormalRectangle) {
    SetSettingsBeforeStart(
        {{"showCmd", SW_SHOWNORMAL}, {"x1", 50}, {"y1", 60}, {"x2", 650}, {"y2", 460}});
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    Close();
    EXPECT_EQ(Setting("showCmd"), SW_SHOWMAXIMIZED);
    EXPECT_EQ(Setting("x1"), 50);
    EXPECT_EQ(Setting("y2"), 460);
    // Closed in its normal size at another place, the new rectangle is kept.
    frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsZoomed());
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->MoveWindow(70, 80, 500, 300);
    Close();
    EXPECT_EQ(Setting("showCmd"), SW_SHOWNORMAL);
    EXPECT_EQ(Setting("x1"), 70);
    EXPECT_EQ(Setting("x2"), 570);
}

TEST_F(MainFrame, TheLoopBarsShownStateSurvivesARestart) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    CLoopBar& bar = frame->GetLoopBarObject();
    // Shown by default and disabled until a document pane has the focus.
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_TRUE(bar.loopBarShown);
    EXPECT_FALSE(bar.loopBarEnabled);
    EXPECT_EQ(GetLoopBar(), &bar);
    CString caption;
    bar.GetWindowText(caption);
    EXPECT_EQ(caption, "Loop Editor");

    frame->SendMessage(WM_COMMAND, ID_KM_LOOPCONTROL);
    PumpUntilIdle();
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_FALSE(bar.loopBarShown);
    EXPECT_EQ(frame->GetMenu()->GetMenuState(ID_KM_LOOPCONTROL, MF_BYCOMMAND) & MF_CHECKED, 0u);
    Close();
    EXPECT_EQ(Setting("ShowLoopBar"), 0);

    frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->GetLoopBarObject().IsWindowVisible());
    EXPECT_FALSE(frame->GetLoopBarObject().loopBarShown);
    frame->SendMessage(WM_COMMAND, ID_KM_LOOPCONTROL);
    PumpUntilIdle();
    EXPECT_TRUE(frame->GetLoopBarObject().IsWindowVisible());
    EXPECT_NE(frame->GetMenu()->GetMenuState(ID_KM_LOOPCONTROL, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(MainFrame, TheLastDocumentClosingDisablesTheLoopBar) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    Bytes data(4410 * 4, 0x11);
    CString path = UserFile("one.wav", PcmFile(44100, 16, 2, data));
    auto* doc = static_cast<CWavorin32Doc*>(theApp.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    PumpUntilIdle();
    CLoopBar& bar = frame->GetLoopBarObject();
    EXPECT_TRUE(bar.loopBarEnabled);
    // The loop spans the whole sound; showing it is no change of the user's.
    EXPECT_EQ(bar.GetFieldNumber(1061), 0);
    EXPECT_EQ(bar.GetFieldNumber(1069), 4409);
    EXPECT_FALSE(doc->IsModified());
    doc->OnCloseDocument();
    PumpUntilIdle();
    EXPECT_FALSE(bar.loopBarEnabled);
    CString text;
    bar.GetDlgItemText(1061, text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(MainFrame, ContextMenusComeThroughTheFrameWithTheirHelpContext) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    // The help file the context pop-up comes from, beside the program.
    CString helpFile = theApp.m_pszHelpFilePath;
    HANDLE h = CreateFileA(helpFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    std::vector<std::u16string> items;
    zel::user::testing::SetModalHandler([&](HWND popup) {
        items = zel::user::testing::MenuItemTexts(popup);
        EXPECT_TRUE(zel::user::testing::ChooseMenuItem(popup, ID_KM_WHATSTHIS));
    });
    zel::user::testing::ClearHelpCalls();
    // A right click on the loop bar's start field.
    CLoopBar& bar = frame->GetLoopBarObject();
    CRect field;
    bar.GetDlgItem(1061)->GetWindowRect(field);
    bar.ScreenToClient(field);
    zel::user::testing::Mouse(bar.m_hWnd, WM_RBUTTONDOWN, field.left + 2, field.top + 2);
    PumpUntilIdle();
    DeleteFileA(helpFile);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), u"What's This&?");
    EXPECT_EQ(frame->whatsThisId, 1061u);
    auto calls = zel::user::testing::HelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, UINT(HELP_CONTEXTPOPUP));
    EXPECT_EQ(calls[0].data, 1061u);
}

TEST_F(MainFrame, TheWebSiteShortcutIsNamedAfterTheAddress) {
    char favorites[MAX_PATH] = {};
    // A fresh system's Favorites folder, recorded in the shell folders.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, favorites, CSIDL_FAVORITES, TRUE));
    struct Case {
        const char* address;
        const char* file;
    } cases[] = {
        {"http://www.quorvel.com/", "Link to www.quorvel.com_.url"},
        {"www.quorvel.com", nullptr},  // no protocol: the shortcut refuses it
        {"https://example.com/a?b", "Link to https___example.com_a_b.url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CMainFrame::AddFavoritesShortcut(c.address);
        if (!c.file) continue;
        CString path = CString(favorites) + "\\" + c.file;
        ASSERT_TRUE(FileExists(path));
        CFile file(path, CFile::modeRead);
        std::string text(static_cast<size_t>(file.GetLength()), '\0');
        file.Read(text.data(), static_cast<UINT>(text.size()));
        EXPECT_EQ(text, std::string("[InternetShortcut]\r\nURL=") + c.address + "\r\n");
    }
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(CString(favorites) + "\\*.url", &found);
    int count = 0;
    for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &found)) ++count;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    EXPECT_EQ(count, 2);
    // Without a "DefaultURL" the resources' address is used.
    EXPECT_EQ(CMainFrame::GetWebSiteAddress(), "http://www.quorvel.com/");
}

// A sound on the clipboard as memory, as another program puts it there.
void PutSoundOnClipboard(const Bytes& file) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size());
    memcpy(GlobalLock(block), file.data(), file.size());
    GlobalUnlock(block);
    auto* source = new COleDataSource;
    source->CacheGlobalData(CF_WAVE, block);
    source->SetClipboard();
}

TEST_F(MainFrame, PlayingTheClipboardPlaysItsSoundAndReplacesTheLastPlay) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    Bytes data;
    for (int i = 0; i < 2205; ++i) Put(data, uint32_t(i * 7), 2);
    PutSoundOnClipboard(PcmFile(22050, 16, 1, data));
    frame->SendMessage(WM_COMMAND, ID_KM_PLAYCLIPBOARD);
    CFilterGraph* first = frame->GetClipboardGraph();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(frame->GetClipboardTransport()->GetState(), 2);
    auto written = [this] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(TempFolder()))
            n += e.path().extension() == ".tmp";
        return n;
    };
    EXPECT_EQ(written(), 1);

    // Played again: one graph, one file.
    frame->SendMessage(WM_COMMAND, ID_KM_PLAYCLIPBOARD);
    EXPECT_EQ(written(), 1);
    // The sound ends: the player stops and every sample reached the device.
    for (int i = 0; i < 50 && frame->GetClipboardTransport()->GetState() != 0; ++i)
        zel::user::testing::PumpFor(100);
    EXPECT_EQ(frame->GetClipboardTransport()->GetState(), 0);
    auto take = NullDrvFunction<NULLDRV_TAKEOUTPUT>("mmnull.dll", "NullDrvTakeOutput");
    ASSERT_NE(take, nullptr);
    Bytes played(data.size() * 3);
    played.resize(take(NULLDRV_WAVEOUT, 0, played.data(), DWORD(played.size())));
    // The first play was cut short by the second, which played whole at the end.
    ASSERT_GE(played.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), played.end() - long(data.size())));
    OleSetClipboard(nullptr);
    Close();
    EXPECT_EQ(written(), 0);
}

TEST_F(MainFrame, AtExitTheCopiedSoundStaysOnTheClipboardWithoutTheEditorsFiles) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    Bytes data;
    for (int i = 0; i < 1000; ++i) Put(data, uint32_t(i * 3), 2), Put(data, uint32_t(i), 2);
    CString path = UserFile("copy.wav", PcmFile(44100, 16, 2, data));
    auto* doc = static_cast<CWavorin32Doc*>(theApp.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->CopyRange(100, 300), S_OK);
    Close(true);
    EXPECT_TRUE(TempFiles(TempFolder()).empty());
    // Another program still pastes the 200 frames.
    COleDataObject clipboard;
    ASSERT_TRUE(clipboard.AttachClipboard());
    FORMATETC inMemory{CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_TRUE(clipboard.GetData(CF_WAVE, &medium, &inMemory));
    Bytes pasted(static_cast<const BYTE*>(GlobalLock(medium.hGlobal)),
                 static_cast<const BYTE*>(GlobalLock(medium.hGlobal)) + GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    ASSERT_GE(pasted.size(), 200u * 4);
    EXPECT_TRUE(std::equal(pasted.end() - 200 * 4, pasted.end(), data.begin() + 100 * 4));
    OleSetClipboard(nullptr);
}

}  // namespace
}  // namespace kmtest
