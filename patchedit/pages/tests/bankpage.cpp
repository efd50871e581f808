// The Bank page driven through its windows over the simulated card: the lists, the program
// clipboard and its undo, drags within, between and out of the lists, bank files through the
// file dialog, the channel and velocity fields and the audition keyboard.
#include <zel/hw/hardware.h>
#include <zel/hw/synth.h>

#include <optional>
#include <string>
#include <vector>

#include "bankpage.h"
#include "bankpagerc.h"
#include "editor.h"
#include "quickview.h"
#include "piano.h"
#include "helpers.h"
#include "settings.h"
#include "zel/filedialog_testing.h"

namespace {

using namespace editor;
namespace fd = zel::comdlg::testing;

// The bytes the synthesizer's port received after the first `mark`.
Bytes Since(size_t mark) {
    Bytes all = Tap();
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}
using zel::hw::SynthObject;

zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

std::optional<Bytes> Stored(uint16_t id) {
    return Synth().object(SynthObject::Program, id);
}

class BankPage : public EditorTest {
  protected:
    void StartEditor() {
        chain::Start();
        ASSERT_TRUE(Start());
        page = theApp.m_mainDialog->m_sheet->m_bankPage;
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->m_hWnd, nullptr);
    }
    HWND Item(UINT id) { return ::GetDlgItem(page->m_hWnd, static_cast<int>(id)); }
    CZelProgramListBox& List(int side) { return page->List(side); }
    std::string Line(int side, int line) {
        char text[64] = {};
        List(side).SendMessage(LB_GETTEXT, static_cast<WPARAM>(line),
                               reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::string Text(UINT id) {
        char text[300] = {};
        GetWindowTextA(Item(id), text, sizeof text);
        return text;
    }
    std::vector<int> Selected(int side) {
        std::vector<int> lines(512);
        int n = static_cast<int>(
            List(side).SendMessage(LB_GETSELITEMS, 512, reinterpret_cast<LPARAM>(lines.data())));
        lines.resize(static_cast<size_t>(n < 0 ? 0 : n));
        return lines;
    }
    // The centre of a line in its list's client area, scrolled into view.
    POINT LinePoint(int side, int line) {
        CZelProgramListBox& list = List(side);
        RECT r{};
        if (list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(line),
                             reinterpret_cast<LPARAM>(&r)) == LB_ERR ||
            r.top < 0 || r.bottom > ClientHeight(list.m_hWnd)) {
            list.SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(line));
            list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(line),
                             reinterpret_cast<LPARAM>(&r));
        }
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static int ClientHeight(HWND hwnd) {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r.bottom;
    }
    void ClickLine(int side, int line, UINT keys = 0) {
        POINT p = LinePoint(side, line);
        ut::Mouse(List(side).m_hWnd, WM_LBUTTONDOWN, p.x, p.y, keys);
        ut::Mouse(List(side).m_hWnd, WM_LBUTTONUP, p.x, p.y, keys);
        ut::PumpUntilIdle();
        Settle();
    }
    // Lets the double-click time pass, so that the next press is a press of its own.
    static void Settle() { ut::PumpFor(1000); }
    void Press(UINT id) {
        RECT r{};
        GetClientRect(Item(id), &r);
        ut::Click(Item(id), r.right / 2, r.bottom / 2);
        ut::PumpUntilIdle();
    }
    int FirstFree() {
        for (int i = 0; i < 512; ++i)
            if (Line(0, i).find("<EMPTY>") != std::string::npos) return i;
        return -1;
    }
    bool Enabled(UINT id) { return IsWindowEnabled(Item(id)) != FALSE; }
    // A program block as the synthesizer stores it under another id.
    static Bytes WithId(Bytes block, uint16_t id) {
        block[2] = static_cast<uint8_t>(id);
        block[3] = static_cast<uint8_t>(id >> 8);
        return block;
    }

    CZelBankPage* page = nullptr;
};

TEST_F(BankPage, ListsClipboardAndUndo) {
    StartEditor();
    Boxes boxes;
    // Both lists hold one line per program id; free ids read "<EMPTY>".
    ASSERT_EQ(List(0).GetCount(), 512);
    ASSERT_EQ(List(1).GetCount(), 512);
    EXPECT_EQ(Line(1, 0), "0 - <EMPTY>");
    EXPECT_EQ(Line(1, 511), "511 - <EMPTY>");
    ASSERT_TRUE(Stored(0) && Stored(1) && Stored(2));
    EXPECT_EQ(Line(0, 0).substr(0, 4), "0 - ");
    EXPECT_NE(Line(0, 0), "0 - <EMPTY>");
    ASSERT_FALSE(Stored(511));
    EXPECT_EQ(Text(IDC_SYNTH_BANK_NAME), "INTERNAL");
    EXPECT_EQ(Text(IDC_SCRATCH_BANK_NAME), "<None>");
    EXPECT_FALSE(Enabled(ID_BANK_PASTE));
    EXPECT_FALSE(Enabled(ID_BANK_UNDO));

    // Three programs copied, pasted at 510: 510 and 511 take the first two, the third is
    // skipped.
    const Bytes p0 = *Stored(0), p1 = *Stored(1);
    ClickLine(0, 0);
    ClickLine(0, 2, MK_SHIFT);
    EXPECT_EQ(Selected(0), (std::vector<int>{0, 1, 2}));
    Press(ID_BANK_COPY);
    EXPECT_EQ(page->m_clipCount, 3);
    EXPECT_TRUE(Enabled(ID_BANK_PASTE));
    ClickLine(0, 510);
    EXPECT_EQ(page->m_currentProgram, 510);
    Press(ID_BANK_PASTE);
    EXPECT_EQ(Stored(510), WithId(p0, 510));
    EXPECT_EQ(Stored(511), WithId(p1, 511));
    EXPECT_EQ(Line(0, 510).substr(6), Line(0, 0).substr(4));
    EXPECT_EQ(Selected(0), (std::vector<int>{510, 511}));
    EXPECT_TRUE(Enabled(ID_BANK_UNDO));
    // Undo takes the pastes back one by one, newest first.
    Press(ID_BANK_UNDO);
    EXPECT_FALSE(Stored(511));
    EXPECT_EQ(Stored(510), WithId(p0, 510));

    // Cut deletes on the synthesizer; Undo puts the same bytes back.
    ClickLine(0, 510);
    Press(ID_BANK_CUT);
    EXPECT_FALSE(Stored(510));
    EXPECT_EQ(Line(0, 510), "510 - <EMPTY>");
    EXPECT_EQ(page->m_clipCount, 1);
    Press(ID_BANK_UNDO);
    EXPECT_EQ(Stored(510), WithId(p0, 510));
    EXPECT_EQ(Line(0, 510).substr(6), Line(0, 0).substr(4));
    Press(ID_BANK_UNDO);
    EXPECT_FALSE(Stored(510));
    EXPECT_EQ(Line(0, 510), "510 - <EMPTY>");
    EXPECT_FALSE(Enabled(ID_BANK_UNDO));

    // Copying a free id empties its slot: a later Paste writes nothing for it.
    ClickLine(0, 1);
    Press(ID_BANK_COPY);
    EXPECT_TRUE(Enabled(ID_BANK_PASTE));
    ClickLine(0, 500);
    Press(ID_BANK_COPY);
    EXPECT_EQ(page->m_clip[0].handle, nullptr);
    EXPECT_EQ(page->m_clip[0].id, 0xFFFF);
    EXPECT_FALSE(Enabled(ID_BANK_PASTE));
    ClickLine(0, 501);
    Press(ID_BANK_PASTE);
    EXPECT_FALSE(Stored(501));
    // So does cutting one, which leaves no undo record either.
    ClickLine(0, 1);
    Press(ID_BANK_COPY);
    ClickLine(0, 500);
    Press(ID_BANK_CUT);
    EXPECT_EQ(page->m_clip[0].handle, nullptr);
    EXPECT_FALSE(Enabled(ID_BANK_PASTE));
    EXPECT_FALSE(Enabled(ID_BANK_UNDO));

    // A program pasted into the scratch bank goes there, not to the synthesizer.
    ClickLine(0, 1);
    Press(ID_BANK_COPY);
    ClickLine(1, 7);
    EXPECT_EQ(page->m_currentSide, 1);
    EXPECT_TRUE(Selected(0).empty());
    Press(ID_BANK_PASTE);
    EXPECT_EQ(Line(1, 7).substr(4), Line(0, 1).substr(4));
    // Resetting the scratch bank empties the clipboard only when it came from there.
    EXPECT_TRUE(Enabled(ID_BANK_PASTE));
    ut::SetModalHandler([](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); });
    Press(IDC_SCRATCH_RESET);
    EXPECT_EQ(Line(1, 7), "7 - <EMPTY>");
    EXPECT_TRUE(Enabled(ID_BANK_PASTE));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(BankPage, DragsWithinBetweenAndOutOfTheLists) {
    StartEditor();
    Boxes boxes;
    // The first free id, and a program two lines above it: both in view at once.
    const int f = FirstFree();
    ASSERT_GT(f, 2);
    const int src = f - 2;
    const Bytes p3 = *Stored(static_cast<uint16_t>(src));
    HWND synth = List(0).m_hWnd;

    // Within the list: the program is duplicated on the drop line, the source stays.
    POINT from = LinePoint(0, src);
    Settle();
    ut::Mouse(synth, WM_LBUTTONDOWN, from.x, from.y);
    ut::PumpUntilIdle();
    POINT to = LinePoint(0, f);
    from = LinePoint(0, src);  // the list may have scrolled
    ut::Mouse(synth, WM_MOUSEMOVE, to.x, to.y);
    ut::PumpUntilIdle();
    EXPECT_EQ(List(0).m_cursorState, 1);
    HCURSOR copy = LoadCursorA(GetModuleHandleA("zeledit.dll"), MAKEINTRESOURCEA(IDC_DROP_COPY));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetCursor(), copy);
    ut::Mouse(synth, WM_LBUTTONUP, to.x, to.y);
    ut::PumpUntilIdle();
    EXPECT_EQ(Stored(uint16_t(f)), WithId(p3, uint16_t(f)));
    EXPECT_EQ(Stored(uint16_t(src)), p3);
    EXPECT_EQ(Selected(0), std::vector<int>{f});
    EXPECT_EQ(List(0).m_anchor, -1);
    EXPECT_EQ(List(0).m_cursorState, 0);

    // Released on the line it started from: nothing changes.
    from = LinePoint(0, f);
    Settle();
    ut::Mouse(synth, WM_LBUTTONDOWN, from.x, from.y);
    ut::Mouse(synth, WM_MOUSEMOVE, from.x, from.y + 1);
    ut::Mouse(synth, WM_LBUTTONUP, from.x, from.y + 1);
    ut::PumpUntilIdle();
    EXPECT_EQ(Stored(uint16_t(f)), WithId(p3, uint16_t(f)));

    // Between the lists: the two selected programs go into the scratch bank from line 9.
    ClickLine(0, src - 1);
    ClickLine(0, src, MK_CONTROL);
    EXPECT_EQ(Selected(0), (std::vector<int>{src - 1, src}));
    POINT over = LinePoint(1, 9);
    from = LinePoint(0, src);
    Settle();
    ut::Mouse(synth, WM_LBUTTONDOWN, from.x, from.y);
    ut::PumpUntilIdle();
    POINT carried{over.x + page->m_listOffset, over.y};
    ut::Mouse(synth, WM_MOUSEMOVE, carried.x, carried.y);
    ut::PumpUntilIdle();
    EXPECT_EQ(List(0).m_cursorState, 1);
    ut::Mouse(synth, WM_LBUTTONUP, carried.x, carried.y);
    ut::PumpUntilIdle();
    EXPECT_EQ(Line(1, 9).substr(1), Line(0, src - 1).substr(std::to_string(src - 1).size()));
    EXPECT_EQ(Line(1, 10).substr(2), Line(0, src).substr(std::to_string(src).size()));
    EXPECT_EQ(Selected(1), (std::vector<int>{9, 10}));
    EXPECT_TRUE(Selected(0).empty());
    EXPECT_EQ(page->m_currentSide, 1);
    EXPECT_EQ(page->m_currentProgram, 9);
    EXPECT_EQ(Stored(uint16_t(src)), p3);

    // Out of both lists: the program is cut away, shown with the no-drop cursor on the way,
    // kept on the clipboard and undoable.
    from = LinePoint(0, f);
    Settle();
    ut::Mouse(synth, WM_LBUTTONDOWN, from.x, from.y);
    ut::PumpUntilIdle();
    ut::Mouse(synth, WM_MOUSEMOVE, from.x, -40);
    ut::PumpUntilIdle();
    EXPECT_EQ(List(0).m_cursorState, 2);
    HCURSOR noDrop =
        LoadCursorA(GetModuleHandleA("zeledit.dll"), MAKEINTRESOURCEA(IDC_DROP_NOT_ALLOWED));
    ASSERT_NE(noDrop, nullptr);
    EXPECT_EQ(GetCursor(), noDrop);
    ut::Mouse(synth, WM_LBUTTONUP, from.x, -40);
    ut::PumpUntilIdle();
    EXPECT_FALSE(Stored(uint16_t(f)));
    EXPECT_EQ(Line(0, f), std::to_string(f) + " - <EMPTY>");
    EXPECT_EQ(page->m_clip[0].id, f);
    EXPECT_EQ(WithId(Bytes(page->m_clip[0].block, page->m_clip[0].block + page->m_clip[0].size),
                     uint16_t(f)),
              WithId(p3, uint16_t(f)));
    Press(ID_BANK_UNDO);
    EXPECT_EQ(Stored(uint16_t(f)), WithId(p3, uint16_t(f)));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(BankPage, RightClickSelectsTheLineAndOpensTheProgramMenu) {
    StartEditor();
    Boxes boxes;
    std::vector<std::vector<std::u16string>> menus;
    std::vector<bool> quickLoad;
    int views = 0;
    ut::SetModalHandler([&](HWND popup) {
        char kind[32] = {};
        GetClassNameA(popup, kind, sizeof kind);
        if (strcmp(kind, "#32768") != 0) {
            // The Quick Patch View that the chosen item opens shows the chosen program.
            ++views;
            std::vector<char> text(65536);
            GetDlgItemTextA(popup, IDC_QUICK_VIEW_TEXT, text.data(), static_cast<int>(text.size()));
            EXPECT_EQ(std::string(text.data()),
                      std::string(QuickViewProgramText(*theApp.m_mainDialog->m_program)));
            PostMessageA(popup, WM_COMMAND, IDOK, 0);
            return;
        }
        menus.push_back(ut::MenuItemTexts(popup));
        HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0));
        quickLoad.push_back((GetMenuState(menu, ID_QUICK_SAMPLE, MF_BYCOMMAND) & MF_GRAYED) == 0);
        EXPECT_TRUE(ut::ChooseMenuItem(popup, ID_SHOW_PATCH));
    });
    for (int side : {0, 1}) {
        POINT p = LinePoint(side, 4);
        ut::Mouse(List(side).m_hWnd, WM_RBUTTONDOWN, p.x, p.y);
        ut::Mouse(List(side).m_hWnd, WM_RBUTTONUP, p.x, p.y);
        ut::PumpUntilIdle();
        EXPECT_EQ(Selected(side), std::vector<int>{4}) << side;
        EXPECT_EQ(page->m_currentSide, side);
    }
    EXPECT_EQ(views, 2);
    // Quick Sample Load is offered on the synthesizer's list only.
    EXPECT_EQ(quickLoad, (std::vector<bool>{true, false}));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (std::vector<std::u16string>{u"Show &Patch Data...", u"&Rename Patch", u"",
                                                     u"Quick &Sample Load..."}));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(BankPage, BankFilesRoundTripThroughTheFileDialog) {
    StartEditor();
    Boxes boxes;
    // A program of the user's own at the first free id; the synthesizer bank saved through the
    // file dialog.
    const Bytes p0 = *Stored(0);
    const int f = FirstFree();
    ClickLine(0, 0);
    Press(ID_BANK_COPY);
    ClickLine(0, f);
    Press(ID_BANK_PASTE);
    ASSERT_EQ(Stored(uint16_t(f)), WithId(p0, uint16_t(f)));
    std::vector<std::u16string> types;
    std::u16string name = u"C:\\Banks\\mine.zbf";
    ut::SetModalHandler([&](HWND dialog) {
        ASSERT_TRUE(fd::IsFileDialog(dialog));
        types = fd::FileTypes(dialog);
        fd::TypeFileName(dialog, name);
        fd::PressOk(dialog);
    });
    CreateDirectoryA("C:\\Banks", nullptr);
    Press(IDC_SYNTH_SAVE);
    EXPECT_EQ(types, (std::vector<std::u16string>{u"ZBF Files (*.ZBF)", u"All Files (*.*)"}));
    EXPECT_NE(GetFileAttributesA("C:\\Banks\\mine.zbf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Text(IDC_SYNTH_BANK_NAME), "mine.zbf");
    EXPECT_STREQ(theApp.m_mainDialog->m_bankFolder, "C:\\Banks");
    EXPECT_EQ(std::string(EditorProfileString("Paths", "Patches", "")), "C:\\Banks");

    // The program copied into the scratch bank, that bank saved and loaded back into the
    // scratch bank and then into the synthesizer, where it replaces the bank.
    ClickLine(0, f);
    Press(ID_BANK_COPY);
    ClickLine(1, 5);
    Press(ID_BANK_PASTE);
    const std::string pasted = Line(1, 5);
    ASSERT_NE(pasted, "5 - <EMPTY>");
    name = u"C:\\Banks\\one.zbf";
    Press(IDC_SCRATCH_SAVE);
    EXPECT_EQ(Text(IDC_SCRATCH_BANK_NAME), "one.zbf");
    ut::SetModalHandler([](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); });
    Press(IDC_SCRATCH_RESET);
    ASSERT_EQ(Line(1, 5), "5 - <EMPTY>");
    ut::SetModalHandler([&](HWND dialog) {
        fd::TypeFileName(dialog, name);
        fd::PressOk(dialog);
    });
    Press(IDC_SCRATCH_LOAD);
    EXPECT_EQ(Line(1, 5), pasted);
    EXPECT_EQ(Text(IDC_SCRATCH_BANK_NAME), "one.zbf");
    Press(IDC_SYNTH_LOAD);
    EXPECT_EQ(Line(0, 5), pasted);
    EXPECT_EQ(Text(IDC_SYNTH_BANK_NAME), "one.zbf");
    auto loaded = Synth().ramObject(SynthObject::Program, 5);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Bytes(loaded->begin() + 6, loaded->begin() + 22),
              Bytes(p0.begin() + 6, p0.begin() + 22));
    // Loading the bank dropped its undo records and the clipboard that came from it.
    EXPECT_FALSE(Enabled(ID_BANK_UNDO));
    EXPECT_FALSE(Enabled(ID_BANK_PASTE));
    ut::SetModalHandler(nullptr);
}

// What the synthesizer or a file refuses: a paste into a full patch memory stops at its first
// target with the E-14 box and an undo record; a file that is no bank leaves the scratch list
// as it was and the synthesizer's list rebuilt; both names then read "<None>".
TEST_F(BankPage, RefusedPastesAndBankLoadsShowTheirErrorsAndNameNoBank) {
    StartEditor();
    const int f = FirstFree();
    ASSERT_GT(f, 0);
    ClickLine(0, 0);
    ClickLine(0, 1, MK_SHIFT);
    Press(ID_BANK_COPY);
    ClickLine(1, 5);
    Press(ID_BANK_PASTE);
    const std::string pasted = Line(1, 5);
    ASSERT_NE(pasted, "5 - <EMPTY>");

    std::vector<std::string> texts;
    std::u16string name = u"C:\\Banks\\bad.zbf";
    ut::SetModalHandler([&](HWND modal) {
        if (fd::IsFileDialog(modal)) {
            fd::TypeFileName(modal, name);
            fd::PressOk(modal);
            return;
        }
        char text[512] = {};
        GetDlgItemTextA(modal, 0xFFFF, text, sizeof text);
        texts.push_back(text);
        PostMessageA(modal, WM_COMMAND, IDOK, 0);
    });
    zel::hw::SynthFaults full;
    full.patchFull = true;
    Synth().SetFaults(full);
    ClickLine(0, f);
    Press(ID_BANK_PASTE);
    Synth().SetFaults({});
    EXPECT_EQ(texts, std::vector<std::string>{"There is not enough patch RAM available in the synth "
                                              "for this operation. (E-14)"});
    EXPECT_FALSE(Stored(uint16_t(f)));
    EXPECT_EQ(Line(0, f), std::to_string(f) + " - <EMPTY>");
    EXPECT_TRUE(Selected(0).empty());
    ASSERT_TRUE(Enabled(ID_BANK_UNDO));
    Press(ID_BANK_UNDO);
    EXPECT_FALSE(Stored(uint16_t(f)));
    EXPECT_TRUE(Enabled(ID_BANK_UNDO)) << "the scratch bank's paste is still undoable";

    CreateDirectoryA("C:\\Banks", nullptr);
    HANDLE file = CreateFileA("C:\\Banks\\bad.zbf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    DWORD written = 0;
    WriteFile(file, "not a bank at all", 17, &written, nullptr);
    CloseHandle(file);
    const std::string notBank = "File is not a valid Zelvanor Bank File. (E-7)";
    texts.clear();
    Press(IDC_SCRATCH_LOAD);
    EXPECT_EQ(texts, std::vector<std::string>{notBank});
    EXPECT_EQ(Text(IDC_SCRATCH_BANK_NAME), "<None>");
    EXPECT_EQ(Line(1, 5), pasted);
    texts.clear();
    Press(IDC_SYNTH_LOAD);
    EXPECT_EQ(texts, std::vector<std::string>{notBank});
    EXPECT_EQ(Text(IDC_SYNTH_BANK_NAME), "<None>");
    EXPECT_EQ(List(0).GetCount(), 512);
    EXPECT_TRUE(IsWindowEnabled(theApp.m_mainDialog->m_hWnd));
    char status[200] = {};
    GetDlgItemTextA(theApp.m_mainDialog->m_hWnd, IDC_STATUS, status, sizeof status);
    EXPECT_EQ(std::string(status).substr(0, 16), " Bank: INTERNAL ") << "no bank file loaded";
    ut::SetModalHandler(nullptr);
}

TEST_F(BankPage, ChannelVelocityKeyboardAndGauges) {
    StartEditor();
    Boxes boxes;
    // The gauges show what the synthesizer reports free, against its patch memory and the
    // sample memory found at start.
    DWORD total = 0, second = 0, freePatch = 0, freeSample = 0;
    ZelcomReportConfiguration(0, &total, &second);
    ZelcomReportFreeMemory(0, &freePatch, &freeSample);
    ASSERT_GT(total, 0u);
    ASSERT_GT(theApp.m_mainDialog->m_sampleMemory, 0u);
    char size[32];
    FormatMemorySize(size, freePatch);
    EXPECT_EQ(Text(IDC_PATCH_FREE), size);
    FormatMemorySize(size, freeSample);
    EXPECT_EQ(Text(IDC_SAMPLE_FREE), size);
    EXPECT_EQ(SendMessageA(Item(IDC_PATCH_GAUGE), PBM_GETPOS, 0, 0),
              static_cast<LRESULT>(static_cast<double>(freePatch) / total * 100));
    EXPECT_EQ(SendMessageA(Item(IDC_SAMPLE_GAUGE), PBM_GETPOS, 0, 0),
              static_cast<LRESULT>(static_cast<double>(freeSample) /
                                   theApp.m_mainDialog->m_sampleMemory * 100));
    // Channel 20 is clamped to 16: the field shows it, the keyboard and the program change use
    // channel 16.
    ClickLine(0, 6);
    size_t mark = Tap().size();
    SetWindowTextA(Item(IDC_CHANNEL), "20");
    ut::PumpUntilIdle();
    EXPECT_EQ(page->m_midiChannel, 15);
    EXPECT_EQ(Text(IDC_CHANNEL), "16");
    EXPECT_EQ(page->m_keyboard->m_channel, 15);
    Bytes sent = Since(mark);
    const uint8_t change[] = {0xCF, 6};
    EXPECT_NE(std::search(sent.begin(), sent.end(), std::begin(change), std::end(change)),
              sent.end());
    SetWindowTextA(Item(IDC_VELOCITY), "200");
    ut::PumpUntilIdle();
    EXPECT_EQ(page->m_velocity, 127);
    EXPECT_EQ(Text(IDC_VELOCITY), "127");

    // A black key of the audition keyboard sends its note on channel 16 with velocity 127;
    // the mark it draws is taken back by the release.
    VPianoKeyboard& keys = *page->m_keyboard;
    int left = 0, right = 0;
    keys.KeyPosition(1, &left, &right);
    RECT area{};
    GetWindowRect(Item(IDC_KEYBOARD), &area);
    POINT top{area.left, area.top};
    ScreenToClient(page->m_hWnd, &top);
    POINT p{(left + right) / 2, top.y + 6};
    COLORREF before = ut::PixelAt(page->m_hWnd, p.x, p.y);
    mark = Tap().size();
    ut::Mouse(page->m_hWnd, WM_LBUTTONDOWN, p.x, p.y);
    ut::PumpUntilIdle();
    EXPECT_TRUE(page->m_tracking);
    EXPECT_NE(ut::PixelAt(page->m_hWnd, p.x, p.y), before);
    ut::Mouse(page->m_hWnd, WM_LBUTTONUP, p.x, p.y);
    ut::PumpUntilIdle();
    EXPECT_FALSE(page->m_tracking);
    EXPECT_EQ(ut::PixelAt(page->m_hWnd, p.x, p.y), before);
    const uint8_t note = static_cast<uint8_t>(keys.m_firstOctave * 12 + 1);
    sent = Since(mark);
    EXPECT_EQ(sent, (Bytes{0x9F, note, 127, 0x8F, note, 0}));

    // The audition settings are written as the page goes.
    Press(IDC_OCTAVE_UP);
    const int octave = static_cast<int>(keys.m_firstOctave);
    theApp.m_mainDialog->QuitEditor();
    EXPECT_EQ(EditorProfileInt("Audition", "MIDI Channel", -1), 15u);
    EXPECT_EQ(EditorProfileInt("Audition", "Velocity", -1), 127u);
    EXPECT_EQ(EditorProfileInt("Audition", "Octave", -1), static_cast<UINT>(octave));
    EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace
