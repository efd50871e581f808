// The Keymap page run in the whole editor over the simulated card: the keymap combo and the
// copy dialog, the page's edits as the synthesizer stores them, WAV files, aliases and the wave
// editor's launch, and the envelope editors.
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "editor.h"
#include "envedit.h"
#include "keymap.h"
#include "keymappage.h"
#include "keymappagerc.h"
#include "program.h"
#include "samplefiles.h"
#include "samplehdr.h"
#include "settings.h"
#include "helpers.h"
#include "keyrange.h"
#include "zelsysex.h"
#include "zel/filedialog_testing.h"
#include "zel/hw/hardware.h"
#include "zel/machine.h"

namespace {

using namespace editor;
using zel::hw::SynthObject;

zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

// Answers modal windows in order with the queued steps; a window with no step left is taken as
// a message box: its "caption|text" is kept and it is answered with OK.
class Modals {
  public:
    Modals() {
        ut::SetModalHandler([this](HWND modal) {
            if (!steps.empty()) {
                auto step = std::move(steps.front());
                steps.pop_front();
                step(modal);
                return;
            }
            char text[512] = {}, caption[128] = {};
            GetDlgItemTextA(modal, 0xFFFF, text, sizeof text);
            GetWindowTextA(modal, caption, sizeof caption);
            boxes.push_back(std::string(caption) + "|" + text);
            PostMessageA(modal, WM_COMMAND, IDOK, 0);
        });
    }
    ~Modals() { ut::SetModalHandler(nullptr); }
    std::deque<std::function<void(HWND)>> steps;
    std::vector<std::string> boxes;
};

std::string Text(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}

std::string Name16(const std::vector<uint8_t>& block) {
    return std::string(reinterpret_cast<const char*>(block.data()) + 6,
                       strnlen(reinterpret_cast<const char*>(block.data()) + 6, 16));
}

class KeymapPage : public EditorTest {
  protected:
    CZelKeymapPage* page = nullptr;
    CZelEditDlg* hub = nullptr;

    void Open() {
        chain::Start();
        Modals quiet;
        ASSERT_TRUE(Start());
        hub = theApp.m_mainDialog;
        page = hub->m_sheet->m_keymapPage;
        hub->m_sheet->SetActivePage(page);
        ut::PumpUntilIdle();
        ASSERT_NE(page->m_hWnd, nullptr);
        ASSERT_TRUE(quiet.boxes.empty()) << quiet.boxes.front();
    }
    void Command(int id, int code = BN_CLICKED) {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(id)->m_hWnd));
    }
    void ChooseKeymap(int id) {
        page->m_combo.SetCurSel(id);
        Command(IDC_KM_COMBO, CBN_SELCHANGE);
    }
    // Types a text into a spin's edit and commits it as Return does.
    void Type(VSpinCtrl& spin, const char* text) {
        spin.m_buddy->SetWindowText(text);
        spin.Commit();
    }
    std::string Shown(int editId) { return ItemText(page->m_hWnd, editId); }
    std::vector<uint8_t> StoredKeymap(uint16_t id) {
        return Synth().object(SynthObject::Keymap, id).value_or(std::vector<uint8_t>{});
    }
    std::vector<uint8_t> StoredHeader(uint16_t id) {
        return Synth().object(SynthObject::SampleHeader, id).value_or(std::vector<uint8_t>{});
    }
    std::string Row(int row, int column = 0) {
        return std::string(page->m_list.GetItemText(row, column));
    }
};

// ---- Keymap combo and copy dialog --------------------------------------------------------------

TEST_F(KeymapPage, ComboListsEverySlotAndTheCopyDialogWritesTheChosenIds) {
    Open();
    ASSERT_EQ(page->m_combo.GetCount(), 512);
    CString entry;
    page->m_combo.GetLBText(5, entry);
    EXPECT_STREQ(entry, "5 - Keymap 005");
    page->m_combo.GetLBText(200, entry);
    EXPECT_STREQ(entry, "200 - <EMPTY>");

    // A keymap at 200, shown by refreshing its one entry.
    CZelKeymap* keymap = hub->m_keymap;
    ASSERT_EQ(keymap->CreateKeymap(FALSE, 0, 0, "Strings", 200), 0);
    ASSERT_EQ(keymap->InsertElement(0, 0, 7), 0);
    page->m_combo.RefreshEntry(200);
    EXPECT_EQ(page->m_combo.GetCurSel(), 200);
    page->m_combo.GetLBText(200, entry);
    EXPECT_STREQ(entry, "200 - Strings");
    ChooseKeymap(200);

    // Copy to list positions 0 and 200: keymaps 0 and 201.
    Modals modals;
    modals.steps.push_back([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Copy Keymap Dialog");
        EXPECT_EQ(ItemText(dialog, IDC_CK_TEXT), "Copy Keymap \"Strings\" to:");
        HWND list = GetDlgItem(dialog, IDC_CK_LIST);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 511);
        EXPECT_EQ(SendMessageA(list, LB_GETSEL, 200, 0), 1) << "the id after the source";
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 199);
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        SendMessageA(list, LB_SETSEL, TRUE, 0);
        SendMessageA(list, LB_SETSEL, TRUE, 200);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(IDC_KM_COPY);
    EXPECT_TRUE(modals.boxes.empty());
    for (uint16_t id : {0, 201}) {
        std::vector<uint8_t> copy = StoredKeymap(id);
        ASSERT_EQ(copy.size(), 28u) << id;
        EXPECT_EQ(Name16(copy), "Strings");
        EXPECT_EQ(copy[2] | copy[3] << 8, id);
        EXPECT_EQ(copy[27], 0) << "sample 7";
        EXPECT_EQ(copy[26], 7);
    }
    EXPECT_FALSE(Synth().ramObject(SynthObject::Keymap, 199).has_value());
    page->m_combo.GetLBText(201, entry);
    EXPECT_STREQ(entry, "201 - Strings") << "the combo is filled again";

    // OK with nothing selected closes the dialog as cancelled.
    modals.steps.push_back([](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, IDC_CK_LIST), LB_SETSEL, FALSE, -1);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    CZelCopyKeymapDlg none(page, 200);
    EXPECT_EQ(none.DoModal(), IDCANCEL);
    EXPECT_EQ(none.m_copied, 0u);

    // Copying keymap 0 lists keymap 1 first and preselects it.
    modals.steps.push_back([](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_CK_LIST);
        char first[40] = {};
        SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
        EXPECT_STREQ(first, "1 - Keymap 001");
        EXPECT_EQ(SendMessageA(list, LB_GETSEL, 0, 0), 1);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CZelCopyKeymapDlg fromZero(page, 0);
    EXPECT_EQ(fromZero.DoModal(), IDCANCEL);
    EXPECT_TRUE(modals.boxes.empty());
}

// ---- Page edits ---------------------------------------------------------------------------------

int OptionsCount() {
    return GetMenuItemCount(GetSubMenu(GetMenu(theApp.m_mainDialog->m_hWnd), 1));
}

// Program changes among the bytes sent since `from`.
int ProgramChanges(size_t from) {
    Bytes wire = Tap();
    int n = 0;
    for (size_t i = from; i < wire.size(); ++i)
        if ((wire[i] & 0xF0) == 0xC0) ++n;
    return n;
}

// SysEx frames with the given command among the bytes sent since `from`.
int Frames(size_t from, BYTE command) {
    Bytes wire = Tap();
    int n = 0;
    for (size_t i = from; i + 4 < wire.size(); ++i)
        if (wire[i] == 0xF0 && wire[i + 1] == 0x07 && wire[i + 2] == 0x21 && wire[i + 3] == 0x01 &&
            wire[i + 4] == command)
            ++n;
    return n;
}

// The keys element k of a stored keymap block covers.
std::pair<int, int> Zone(const std::vector<uint8_t>& keymap, int k) {
    int low = k == 0 ? keymap[22] : keymap[24 + 4 * (k - 1)] + 1;
    return {low, keymap[24 + 4 * k]};
}

std::vector<std::pair<int, int>> Bars(VKeyRange* keys) {
    std::vector<std::pair<int, int>> bars;
    for (int i = 0; i < keys->GetBarCount(); ++i) {
        BYTE low = 0, high = 0;
        keys->GetBar(i, &low, &high);
        bars.emplace_back(low, high);
    }
    return bars;
}

TEST_F(KeymapPage, KeymapCommandsAndEditsReachTheSynthesizer) {
    Open();
    // The two Options items and their separator are there only while the page is.
    EXPECT_EQ(OptionsCount(), 10);
    hub->m_sheet->SetActivePage(0);
    EXPECT_EQ(OptionsCount(), 7);
    hub->m_sheet->SetActivePage(page);
    EXPECT_EQ(OptionsCount(), 10);

    Modals modals;
    // New: the first free slot after the factory keymaps.
    modals.steps.push_back([](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Get Keymap Name");
        SetDlgItemTextA(dialog, IDC_NAME_EDIT, "Brass");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(IDC_KM_NEW);
    ASSERT_EQ(page->m_combo.GetCurSel(), 130);
    CString entry;
    page->m_combo.GetLBText(130, entry);
    EXPECT_STREQ(entry, "130 - Brass");
    EXPECT_EQ(StoredKeymap(130).size(), 24u);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    EXPECT_FALSE(page->GetDlgItem(IDC_KM_REMOVE)->IsWindowEnabled());

    // Add From Memory of the first three headers of the bank.
    modals.steps.push_back([](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Select ROM Sample Dialog");
        HWND list = GetDlgItem(dialog, IDC_ROM_LIST);
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED;
        // OK with nothing chosen keeps the dialog open.
        SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(dialog));
        item.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
        SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(IDC_KM_ADD_MEMORY);
    ASSERT_EQ(page->m_list.GetItemCount(), 3);
    EXPECT_EQ(Row(0), "Sample 000");
    EXPECT_EQ(Row(1), "Sample 001");
    std::vector<uint8_t> stored = StoredKeymap(130);
    ASSERT_EQ(stored.size(), 36u);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 22, stored.end()),
              (std::vector<uint8_t>{0, 127, 63, 0, 0, 0, 95, 0, 1, 0, 127, 0, 2, 0}));
    EXPECT_EQ(page->SelectedRow(), 0);
    EXPECT_TRUE(page->GetDlgItem(IDC_KM_REMOVE)->IsWindowEnabled());

    // The bars follow the elements; the first row's bar is the selected one.
    VKeyRange* keys = page->KeyRange();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(keys->IsWindowVisible());
    ut::PumpUntilIdle();
    keys->UpdateWindow();
    using Keys = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Bars(keys), (Keys{{0, 63}, {64, 95}, {96, 127}}));
    EXPECT_EQ(keys->GetSelectedBar(), 0);
    EXPECT_EQ(keys->m_freeRanges, 0);
    HWND strip = keys->m_hWnd;
    auto middleOf = [&](int key) {
        int first = 0, left = 0, right = 0;
        keys->GetVisibleKeys(&first, nullptr);
        keys->m_keyboard->KeyPosition(key - first, &left, &right);
        return (left + right) / 2;
    };
    auto rowOf = [&](int bar) {
        return (keys->m_bars[bar].rect.top + keys->m_bars[bar].rect.bottom) / 2;
    };

    // Bar and range edits, each one keymap write and no program change.
    struct BarEdit {
        const char* what;
        std::function<void()> act;
        Keys zones;
        int selected;
    };
    const BarEdit barEdits[] = {
        {"the first bar's high end dragged onto key 59",
         [&] {
             RECT r = keys->m_bars[0].rect;
             ut::Mouse(strip, WM_LBUTTONDOWN, r.right, rowOf(0));
             ut::PumpUntilIdle();
             ut::Mouse(strip, WM_MOUSEMOVE, middleOf(59), rowOf(0));
             ut::Mouse(strip, WM_LBUTTONUP, middleOf(59), rowOf(0));
             ut::PumpUntilIdle();
         },
         {{0, 59}, {60, 95}, {96, 127}},
         0},
        {"Set Bar Range of the middle bar, From typed down to Bb2",
         [&] {
             modals.steps.push_back([](HWND dialog) {
                 EXPECT_EQ(Text(dialog), "Set Bar Range");
                 EXPECT_EQ(ItemText(dialog, IDC_BAR_FROM_EDIT), "C5");
                 EXPECT_EQ(ItemText(dialog, IDC_BAR_TO_EDIT), "B7");
                 // Each neighbour keeps at least one key.
                 auto spin = [&](int id) {
                     return static_cast<VSpinCtrl*>(
                         CWnd::FromHandlePermanent(GetDlgItem(dialog, id)));
                 };
                 EXPECT_EQ(spin(IDC_BAR_FROM_SPIN)->m_min, 1);
                 EXPECT_EQ(spin(IDC_BAR_FROM_SPIN)->m_max, 95);
                 EXPECT_EQ(spin(IDC_BAR_TO_SPIN)->m_min, 60);
                 EXPECT_EQ(spin(IDC_BAR_TO_SPIN)->m_max, 126);
                 SetDlgItemTextA(dialog, IDC_BAR_FROM_EDIT, "Bb2");
                 PostMessageA(dialog, WM_COMMAND, IDOK, 0);
             });
             RECT r = keys->m_bars[1].rect;
             ut::Click(strip, (r.left + r.right) / 2, rowOf(1), WM_RBUTTONDOWN);
             ut::PumpUntilIdle();
         },
         {{0, 33}, {34, 95}, {96, 127}},
         1},
    };
    for (const BarEdit& edit : barEdits) {
        size_t sent = Tap().size();
        edit.act();
        EXPECT_TRUE(modals.steps.empty()) << edit.what;
        stored = StoredKeymap(130);
        ASSERT_EQ(stored.size(), 36u) << edit.what;
        EXPECT_EQ((Keys{Zone(stored, 0), Zone(stored, 1), Zone(stored, 2)}), edit.zones)
            << edit.what;
        EXPECT_EQ(Bars(keys), edit.zones) << edit.what;
        EXPECT_EQ(Frames(sent, SX_WRITE_OBJECT), 1) << edit.what;
        EXPECT_EQ(ProgramChanges(sent), 0) << edit.what;
        EXPECT_EQ(page->SelectedRow(), edit.selected) << edit.what;
        EXPECT_EQ(keys->GetSelectedBar(), edit.selected) << edit.what;
    }
    // Selecting a row selects its bar.
    page->SelectRow(0);
    page->SelectionUpdate();
    EXPECT_EQ(keys->GetSelectedBar(), 0);

    // Edits of the selected header (sample 0), each stored at once without a program change.
    CZelSampleHdr* hdr = hub->m_sampleHdr;
    size_t before = Tap().size();
    Type(page->m_rootSpin, "c#4");
    EXPECT_EQ(page->m_rootSpin.GetPos(), 49);
    EXPECT_EQ(hdr->GetRootKey(), 49);
    EXPECT_EQ(Shown(IDC_KM_ROOT_EDIT), "Db4");
    std::vector<uint8_t> header = StoredHeader(0);
    EXPECT_EQ(static_cast<int16_t>(header[36] | header[37] << 8), hdr->m_maxTranspose);
    Type(page->m_rootSpin, "?");
    EXPECT_EQ(page->m_rootSpin.GetPos(), 49) << "an unreadable text keeps the value";
    EXPECT_EQ(Shown(IDC_KM_ROOT_EDIT), "Db4");

    Type(page->m_ampSpin, "3.7");
    EXPECT_EQ(Shown(IDC_KM_AMP_EDIT), "3.5");
    EXPECT_EQ(static_cast<int8_t>(StoredHeader(0)[34]), 7);
    Type(page->m_fineSpin, "-3.9");
    EXPECT_EQ(page->m_fineSpin.GetPos(), -9);
    EXPECT_EQ(Shown(IDC_KM_FINE_EDIT), "-3.5");
    EXPECT_GT(hdr->GetRootFine(), 0) << "shown with the opposite sign";
    EXPECT_EQ(ProgramChanges(before), 0);

    page->m_deThump.SetCheck(BST_CHECKED);
    Command(IDC_KM_DETHUMP);
    EXPECT_EQ(StoredHeader(0)[35] & 1, 1);
    EXPECT_FALSE(page->GetDlgItem(IDC_KM_LOOPSTART_EDIT)->IsWindowEnabled());
    page->m_loopOn.SetCheck(BST_CHECKED);
    Command(IDC_KM_LOOP_ON);
    header = StoredHeader(0);
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 30, header.begin() + 34),
              std::vector<uint8_t>(header.begin() + 22, header.begin() + 26))
        << "the loop starts at the sample start";
    EXPECT_TRUE(page->GetDlgItem(IDC_KM_LOOPSTART_EDIT)->IsWindowEnabled());

    Type(page->m_segsSpin, "2");
    Type(page->m_segsSpin, "5");
    header = StoredHeader(0);
    ASSERT_EQ(header.size(), 46u + 20u);
    DWORD half = hdr->GetSampleRate() / 2;
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(DWORD(header[40 + 4 * s] | header[41 + 4 * s] << 8), half);
    // The graph shortens the last one so that its breakpoint stays in view.
    EXPECT_LT(DWORD(header[56] | header[57] << 8), half);
    Type(page->m_segsSpin, "20");
    EXPECT_EQ(hdr->m_segmentCount, 16);

    // The Level cell of row 1 opens the editor over it; leaving it stores the level.
    RECT label{LVIR_LABEL, 0, 0, 0};
    page->m_list.SendMessage(LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
    int nameWidth = static_cast<int>(page->m_list.SendMessage(LVM_GETCOLUMNWIDTH, 0));
    // Sent to the list itself: the sheet's tab control lies above the page where hit testing
    // looks.
    LPARAM at = MAKELPARAM(nameWidth + 5, (label.top + label.bottom) / 2);
    page->m_list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    page->m_list.SendMessage(WM_LBUTTONUP, 0, at);
    ut::PumpUntilIdle();
    CWnd* level = page->GetDlgItem(IDC_KM_LEVEL_EDIT);
    ASSERT_TRUE(level->IsWindowVisible());
    EXPECT_EQ(page->m_list.EditRow(), 1);
    EXPECT_EQ(Shown(IDC_KM_LEVEL_EDIT), "0");
    level->SetWindowText("3");
    page->m_list.SetFocus();
    ut::PumpUntilIdle();
    EXPECT_FALSE(level->IsWindowVisible());
    EXPECT_EQ(Row(1, 1), "+3");
    EXPECT_EQ(static_cast<int8_t>(StoredKeymap(130)[29]), 3);

    // Renaming the selected row by label edit.
    page->SelectRow(0);
    page->SelectionUpdate();
    HWND edit = reinterpret_cast<HWND>(page->m_list.SendMessage(LVM_EDITLABELA, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "Horn");
    ut::Press(VK_RETURN);
    ut::PumpUntilIdle();
    EXPECT_EQ(Name16(StoredHeader(0)), "Horn");
    EXPECT_EQ(Row(0), "Horn");

    // Remove the second element, then delete the keymap with what is left.
    page->SelectRow(1);
    page->SelectionUpdate();
    Command(IDC_KM_REMOVE);
    EXPECT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(page->SelectedRow(), 1);
    EXPECT_EQ(StoredKeymap(130).size(), 32u);
    EXPECT_EQ(Bars(keys), (Keys{{0, 33}, {34, 127}}));
    Command(IDC_KM_DELETE);
    EXPECT_FALSE(Synth().ramObject(SynthObject::Keymap, 130).has_value());
    page->m_combo.GetLBText(130, entry);
    EXPECT_STREQ(entry, "130 - <EMPTY>");
    EXPECT_EQ(page->m_combo.GetCurSel(), 130);
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();

    // A keymap of 128 one-key elements: every element has its row and the first 32 their bars,
    // all the control holds; a row past them selects no bar and leaves the bars as they are.
    std::vector<uint8_t> full(24 + 4 * 128, 0);
    full[0] = OBJECT_KEYMAP;
    full[2] = 140;
    full[4] = static_cast<uint8_t>((2 + 4 * 128) & 0xFF);
    full[5] = static_cast<uint8_t>((2 + 4 * 128) >> 8);
    memcpy(&full[6], "Full", 4);
    full[23] = 127;
    for (int k = 0; k < 128; ++k) {
        full[24 + 4 * k] = static_cast<uint8_t>(k);
        full[26 + 4 * k] = 7;
    }
    ASSERT_EQ(ZelcomInsertKeymapInSynthBank(hub->m_synthId, full.data(), 140), 0u);
    page->m_combo.RefreshEntry(140);
    ChooseKeymap(140);
    ASSERT_EQ(page->m_list.GetItemCount(), 128);
    ASSERT_EQ(keys->GetBarCount(), KEYRANGE_MAX_BARS);
    EXPECT_EQ(Bars(keys).back(), std::make_pair(31, 31));
    page->SelectRow(31);
    page->SelectionUpdate();
    ut::PumpUntilIdle();
    EXPECT_EQ(keys->GetSelectedBar(), 31);
    const int shownFrom = keys->m_firstVisible;
    EXPECT_GT(shownFrom, 0) << "the last bar was scrolled into view";
    page->SelectRow(100);
    page->SelectionUpdate();
    ut::PumpUntilIdle();
    EXPECT_EQ(keys->GetSelectedBar(), 100);
    EXPECT_EQ(keys->m_firstVisible, shownFrom);
    EXPECT_EQ(Bars(keys).size(), 32u);
    EXPECT_EQ(Row(100, 1), "0");
}

// ---- WAV files
// -----------------------------------------------------------------------------------

std::filesystem::path Host(const std::string& name) {
    std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
    return zel::machine().DriveC() / "TEMP" / name;
}

// A 16-bit WAV file whose channels hold the constant values given, with a root key and a loop.
void WriteWav(const std::string& name, std::vector<short> values, int frames = 1000) {
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = static_cast<int>(values.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(Host(name).c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    SF_INSTRUMENT instrument = {};
    instrument.basenote = 48;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 10;
    instrument.loops[0].end = 500;
    ASSERT_TRUE(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument));
    std::vector<short> data;
    for (int f = 0; f < frames; ++f) data.insert(data.end(), values.begin(), values.end());
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
}

// Dates the file `hours` after now, so that it reads as saved later than anything before.
void Touch(const std::string& name, int hours) {
    std::filesystem::last_write_time(
        Host(name), std::filesystem::file_time_type::clock::now() + std::chrono::hours(hours));
}

// Whether the slot holds exactly `frames` 16-bit values of v.
bool SlotHolds(uint16_t slot, short v, int frames = 1000) {
    auto data = Synth().ramSample(slot);
    if (!data || data->size() != static_cast<size_t>(2 * frames)) return false;
    for (size_t i = 0; i + 1 < data->size(); i += 2)
        if (static_cast<short>((*data)[i] | (*data)[i + 1] << 8) != v) return false;
    return true;
}

TEST_F(KeymapPage, WavFilesLoadRefreshAndOpenInTheWaveEditor) {
    WriteWav("piano.wav", {100, -200});
    Open();
    SetWaveDir("C:\\TEMP");
    ChooseKeymap(200);
    ASSERT_EQ(page->m_list.GetItemCount(), 0);

    namespace fd = zel::comdlg::testing;
    Modals modals;
    modals.steps.push_back([](HWND dialog) {
        ASSERT_TRUE(fd::IsFileDialog(dialog));
        EXPECT_EQ(fd::ShownFolder(dialog), u"C:\\TEMP");
        fd::TypeFileNames(dialog, {u"piano.wav"});
        fd::PressOk(dialog);
    });
    Command(IDC_KM_ADD_DISK);
    ASSERT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    // An empty slot: the keymap "Untitled" is made there first.
    CString entry;
    page->m_combo.GetLBText(200, entry);
    EXPECT_STREQ(entry, "200 - Untitled");
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(Row(0), "piano.wavL");
    EXPECT_EQ(Row(1), "piano.wavR");
    std::vector<uint8_t> keymap = StoredKeymap(200);
    ASSERT_EQ(keymap.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(keymap.begin() + 22, keymap.end()),
              (std::vector<uint8_t>{0, 127, 63, 0, 0x4A, 1, 127, 0, 0x4B, 1}));
    // The download names the headers after the file and channel, in lower case.
    EXPECT_EQ(Name16(StoredHeader(330)), "piano.wavl");
    EXPECT_EQ(Name16(StoredHeader(331)), "piano.wavr");
    EXPECT_TRUE(SlotHolds(330, 100));
    EXPECT_TRUE(SlotHolds(331, -200));
    EXPECT_TRUE(page->GetDlgItem(IDC_KM_EDIT_WAV)->IsWindowEnabled());
    // The bars show both zones, the keyboard scrolled so that the root key 48 lies mid-view.
    VKeyRange* keys = page->KeyRange();
    EXPECT_EQ(Bars(keys), (std::vector<std::pair<int, int>>{{0, 63}, {64, 127}}));
    int firstKey = 0, lastKey = 0;
    keys->GetVisibleKeys(&firstKey, &lastKey);
    EXPECT_EQ(firstKey, std::max(0, (48 - (lastKey - firstKey) / 2) / 12) * 12);
    EXPECT_LT(firstKey, 36) << "moved from the octave the page starts with";

    // The address spins count frames of the 16-bit sample.
    ASSERT_EQ(page->SelectedRow(), 0);
    std::vector<uint8_t> header = StoredHeader(330);
    DWORD start = header[22] | header[23] << 8 | header[24] << 16 | header[25] << 24;
    Type(page->m_startSpin, "1");
    header = StoredHeader(330);
    EXPECT_EQ(DWORD(header[22] | header[23] << 8 | header[24] << 16 | header[25] << 24), start + 2);
    Type(page->m_startSpin, "0");

    // Three files, the middle one no WAV file; a long name becomes the short one.
    WriteWav("a.wav", {7});
    std::ofstream(Host("bad.wav")) << "not a wave file";
    const std::string longName = "a-rather-long-name.wav";
    WriteWav(longName, {9});
    page->SelectRow(-1);
    page->SelectionUpdate();
    modals.steps.push_back([&](HWND dialog) {
        fd::TypeFileNames(dialog, {u"a.wav", u"bad.wav", u"a-rather-long-name.wav"});
        fd::PressOk(dialog);
    });
    Command(IDC_KM_ADD_DISK);
    EXPECT_EQ(modals.boxes,
              std::vector<std::string>{"Zelvanor Patch Editor Error|C:\\TEMP\\bad.wav\n\nCould "
                                       "not open file. \r\nFile is not a WAV file."});
    modals.boxes.clear();
    ASSERT_EQ(page->m_list.GetItemCount(), 4);
    EXPECT_EQ(Row(2), "a.wav");
    char shortName[MAX_PATH] = {};
    ShortFileName(("C:\\TEMP\\" + longName).c_str(), shortName, sizeof shortName);
    EXPECT_NE(std::string(shortName), longName);
    EXPECT_EQ(Row(3), shortName);
    EXPECT_TRUE(SlotHolds(332, 7));
    EXPECT_TRUE(SlotHolds(333, 9));

    // Saved again: the next activation downloads it once, the one after that not again.
    WriteWav("piano.wav", {300, -300});
    Touch("piano.wav", 1);
    page->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(SlotHolds(330, 300));
    EXPECT_TRUE(SlotHolds(331, -300));
    // Written again but dated as before: not downloaded.
    const auto dated = std::filesystem::last_write_time(Host("piano.wav"));
    WriteWav("piano.wav", {400, -400});
    std::filesystem::last_write_time(Host("piano.wav"), dated);
    page->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(SlotHolds(330, 300));
    // Forced, whatever the time says.
    page->RefreshWaves(true);
    EXPECT_TRUE(SlotHolds(330, 400));
    EXPECT_TRUE(SlotHolds(331, -400));
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();

    // A download that fails is reported and tried again at the next activation.
    WriteWav("a.wav", {11});
    Touch("a.wav", 2);
    zel::hw::SynthFaults full;
    full.sampleFull = true;
    Synth().SetFaults(full);
    page->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(modals.boxes.size(), 1u);
    EXPECT_TRUE(SlotHolds(332, 7));
    Synth().SetFaults({});
    page->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(SlotHolds(332, 11));

    // A mono file goes to its own slot whatever its header's name ends with.
    CZelSampleHdr renamed(SampleSlotLimit());
    renamed.Load(FALSE, 0, hub->m_synthId, 332);
    ASSERT_EQ(renamed.SetName("lead R"), 0);
    WriteWav("a.wav", {13});
    page->RefreshWaves(true);
    EXPECT_TRUE(SlotHolds(332, 13));

    // A wave editor that cannot be started: its name and the system's text.
    modals.boxes.clear();
    SetWaveEditor("C:\\TEMP\\editor.exe");
    page->SelectRow(0);
    page->SelectionUpdate();
    Command(IDC_KM_EDIT_WAV);
    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0], "Zelvanor Patch Editor Error|C:\\TEMP\\editor.exe\n\n" +
                                   std::string(SystemErrorText(ERROR_FILE_NOT_FOUND)));
    EXPECT_FALSE(SystemErrorText(ERROR_FILE_NOT_FOUND).IsEmpty());

    // A wave editor that starts gets one argument: the file's full path between quotation marks.
    modals.boxes.clear();
    std::filesystem::create_symlink(ZEL_WAVE_RECORDER, Host("recorder.exe"));
    SetWaveEditor("C:\\TEMP\\recorder.exe");
    HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, "Zel.WaveEditorRan");
    ASSERT_NE(ran, nullptr);
    Command(IDC_KM_EDIT_WAV);
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    ASSERT_EQ(WaitForSingleObject(ran, 60000), WAIT_OBJECT_0);
    std::ifstream args(Host("recorder.exe.args"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}), "\"C:\\TEMP\\piano.wav\"");

    // With no editor set, "QKlangmark.exe" starts as the shell finds it: here the stand-in,
    // installed in the Windows folder where the wave editor goes.
    ResetEvent(ran);
    const auto installed = zel::machine().DriveC() / "WINDOWS" / "QKlangmark.exe";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::remove(installed);
    std::filesystem::create_symlink(ZEL_WAVE_RECORDER, installed);
    SetWaveEditor("");
    Command(IDC_KM_EDIT_WAV);
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    ASSERT_EQ(WaitForSingleObject(ran, 60000), WAIT_OBJECT_0);
    std::ifstream defaultArgs(installed.string() + ".args");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(defaultArgs), {}),
              "\"C:\\TEMP\\piano.wav\"");

    // A bank file whose sample path holds a quotation mark: refused as a file not found, and
    // nothing is started, as that path could not reach the editor as one argument.
    ResetEvent(ran);
    ASSERT_EQ(ZelcomSaveSynthBankToZelvanorBankFile(hub->m_synthId, "C:\\TEMP\\q.zbf", FALSE), 0u);
    std::string bank;
    {
        std::ifstream in(Host("q.zbf"), std::ios::binary);
        bank.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bank.find("C:\\TEMP\\piano.wav");
    ASSERT_NE(at, std::string::npos);
    bank[at + 10] = '"';
    std::ofstream(Host("q.zbf"), std::ios::binary) << bank;
    ASSERT_EQ(ZelcomOpenZelvanorBankFileIntoScratchBank(hub->m_scratchId, "C:\\TEMP\\q.zbf"), 0u);
    hub->m_program->Load(TRUE, hub->m_scratchId, hub->m_synthId, hub->m_program->m_header.Id);
    ChooseKeymap(200);
    page->SelectRow(0);
    page->SelectionUpdate();
    Command(IDC_KM_EDIT_WAV);
    EXPECT_EQ(modals.boxes, std::vector<std::string>{"Zelvanor Patch Editor Error|Could not open "
                                                     "C:\\TEMP\\pi\"no.wav. \r\nFile not found."});
    EXPECT_EQ(WaitForSingleObject(ran, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(ran);
    hub->m_program->Load(FALSE, hub->m_scratchId, hub->m_synthId, hub->m_program->m_header.Id);
    ChooseKeymap(200);

    // A download that fails takes back the header made for it; the file before it stays.
    WriteWav("b.wav", {21});
    WriteWav("huge.wav", {1}, 1100000);  // more than the card's sample memory
    page->SelectRow(-1);
    page->SelectionUpdate();
    modals.boxes.clear();
    modals.steps.push_back([](HWND dialog) {
        fd::TypeFileNames(dialog, {u"b.wav", u"huge.wav"});
        fd::PressOk(dialog);
    });
    Command(IDC_KM_ADD_DISK);
    EXPECT_EQ(modals.boxes.size(), 1u);
    ASSERT_EQ(page->m_list.GetItemCount(), 5);
    EXPECT_EQ(StoredKeymap(200).size(), 44u);
    EXPECT_TRUE(SlotHolds(334, 21));
    EXPECT_TRUE(StoredHeader(335).empty());
    EXPECT_EQ(ZelcomGetSizeOfSampleHdrInSynthBank(hub->m_synthId, 335), 0u);

    // Deleting the keymap removes its elements with their headers and samples, then itself.
    modals.boxes.clear();
    Command(IDC_KM_DELETE);
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    EXPECT_FALSE(Synth().ramObject(SynthObject::Keymap, 200).has_value());
    for (uint16_t id = 330; id < 336; ++id) {
        EXPECT_TRUE(StoredHeader(id).empty()) << id;
        EXPECT_FALSE(Synth().ramSample(id).has_value()) << id;
    }
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    EXPECT_EQ(keys->GetBarCount(), 0);
}

// ---- Envelope editors ---------------------------------------------------------------------------

int SegmentTime(const CZelSampleHdr* hdr, int i) {
    int t = 0;
    for (int k = 0; k <= i; ++k) t += hdr->m_segments[k].SampleCount;
    return t;
}

TEST_F(KeymapPage, EnvelopeEditorsShowAndStoreTheAttackSegments) {
    Open();
    // One element playing sample header 5, which has five attack segments.
    ASSERT_EQ(hub->m_keymap->CreateKeymap(FALSE, 0, 0, "Env", 210), 0);
    ASSERT_EQ(hub->m_keymap->InsertElement(0, 0, 5), 0);
    ChooseKeymap(210);
    ASSERT_EQ(page->SelectedRow(), 0);
    CZelSampleHdr* hdr = hub->m_sampleHdr;
    ASSERT_EQ(hdr->m_segmentCount, 5);

    // The numeric editor: the first three rows, slopes in dB per second.
    SetGraphicEnv(FALSE);
    page->RecreateEnvelopeEditor();
    auto* numeric = dynamic_cast<VEnvelopeDialog*>(page->m_envEditor);
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(page->GetDlgItem(IDC_KM_ENV_GRAPH), nullptr);
    ASSERT_EQ(hdr->SetSegmentSlope(0, 1000), 0);
    numeric->Reload(1);
    EXPECT_EQ(ItemText(numeric->m_hWnd, IDC_NENV_SLOPE1_EDIT), "146.620");
    EXPECT_EQ(ItemText(numeric->m_hWnd, IDC_NENV_TIME2_EDIT), std::to_string(SegmentTime(hdr, 1)));
    EXPECT_TRUE(numeric->GetDlgItem(IDC_NENV_TIME3_EDIT)->IsWindowVisible());
    Type(numeric->m_decay, "14.662");
    EXPECT_EQ(static_cast<int16_t>(StoredHeader(5)[38 + 4 * 5] | StoredHeader(5)[39 + 4 * 5] << 8),
              100);
    page->SelectRow(-1);
    page->SelectionUpdate();
    EXPECT_FALSE(numeric->GetDlgItem(IDC_NENV_TIME1_EDIT)->IsWindowVisible());
    EXPECT_FALSE(numeric->GetDlgItem(IDC_NENV_DECAY_EDIT)->IsWindowEnabled());

    // The graph: a breakpoint dragged left keeps the next one's time.
    SetGraphicEnv(TRUE);
    page->RecreateEnvelopeEditor();
    auto* graph = dynamic_cast<VEnvelopeGraph*>(page->m_envEditor);
    ASSERT_NE(graph, nullptr);
    EXPECT_NE(page->GetDlgItem(IDC_KM_ENV_GRAPH), nullptr);
    page->SelectRow(0);
    page->SelectionUpdate();
    // Breakpoints spread over the sample.
    const UINT spread = std::min<UINT>((hdr->m_sampleEnd - hdr->m_sampleStart) / 6, 30000);
    for (UINT i = 0; i < 5; ++i) ASSERT_EQ(hdr->SetSegmentSampleCount(i, spread), 0);
    graph->Reload(1);
    const int t1 = SegmentTime(hdr, 1), t2 = SegmentTime(hdr, 2);
    const int x1 = graph->XOfTime(t1), y1 = graph->YOfLevel(graph->Level(1));
    const int x0 = graph->XOfTime(SegmentTime(hdr, 0));
    ASSERT_GT(x1 - x0, 12) << "room to drag";
    EXPECT_EQ(graph->HitTest(CPoint(x1, y1)), 1);
    graph->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x1, y1));
    EXPECT_EQ(graph->m_state, 3u);
    graph->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1 - 8, y1));
    graph->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x1 - 8, y1));
    EXPECT_EQ(graph->m_state & 2, 0u);
    EXPECT_LT(SegmentTime(hdr, 1), t1);
    EXPECT_EQ(SegmentTime(hdr, 2), t2) << "the next breakpoint keeps its time";
    std::vector<uint8_t> header = StoredHeader(5);
    const int second = hdr->m_segments[1].SampleCount;
    EXPECT_EQ(header[44] | header[45] << 8, second);

    // A release left of the scale asks for the visible range; an impossible saved range reads
    // as 100.
    SetGraphicEnvDbRange(0);
    Modals modals;
    modals.steps.push_back([](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Set Visible Db Range");
        EXPECT_EQ(ItemText(dialog, IDC_DB_EDIT), "100");
        SetDlgItemTextA(dialog, IDC_DB_EDIT, "40");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    graph->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    graph->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(modals.steps.empty());
    EXPECT_EQ(VEnvelopeGraph::Range(), 40.0);
    EXPECT_EQ(GetGraphicEnvDbRange(), 40);
    EXPECT_EQ(graph->YOfLevel(40), 0);
    EXPECT_EQ(graph->YOfLevel(-40), graph->m_attack.Height());
    EXPECT_TRUE(modals.boxes.empty());

    // A header whose sample has no rate: levels are drawn flat and a drag moves only the time.
    CZelSampleHdr bare(SampleSlotLimit());
    ASSERT_EQ(bare.CreateSampleHdr(FALSE, 0, hub->m_synthId, "Bare", 400), 1);
    ASSERT_EQ(bare.SetSampleEnd(60000), 0);
    ASSERT_EQ(bare.SetSegmentCount(2), 0);
    for (UINT i = 0; i < 2; ++i) {
        ASSERT_EQ(bare.SetSegmentSampleCount(i, 20000), 0);
        ASSERT_EQ(bare.SetSegmentSlope(i, 100), 0);
    }
    ASSERT_EQ(hub->m_keymap->CreateKeymap(FALSE, 0, 0, "Bare", 211), 0);
    ASSERT_EQ(hub->m_keymap->InsertElement(0, 0, 400), 0);
    ChooseKeymap(211);
    ASSERT_EQ(hdr->m_header.Id, 400);
    ASSERT_EQ(hdr->GetSampleRate(), 0u);
    graph->Reload(1);
    EXPECT_EQ(graph->Level(0), graph->Level(1));
    const int xb = graph->XOfTime(20000), yb = graph->YOfLevel(graph->Level(0));
    graph->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(xb, yb));
    graph->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(xb - 8, yb - 8));
    graph->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(xb - 8, yb - 8));
    // The segments are packed: their fields are read into locals.
    const int moved = hdr->m_segments[0].SampleCount;
    const int slopes[] = {hdr->m_segments[0].Slope, hdr->m_segments[1].Slope};
    EXPECT_LT(moved, 20000);
    EXPECT_GE(moved, 1);
    EXPECT_EQ(SegmentTime(hdr, 1), 40000) << "the next breakpoint keeps its time";
    EXPECT_EQ(slopes[0], 100);
    EXPECT_EQ(slopes[1], 100);
    header = StoredHeader(400);
    EXPECT_EQ(header[40] | header[41] << 8, moved);
}

// ---- Aliases and failures
// ------------------------------------------------------------------------

TEST_F(KeymapPage, AliasesAndFailuresLeaveTheBankWhole) {
    WriteWav("duo.wav", {1, 2});
    Open();
    SetWaveDir("C:\\TEMP");
    ChooseKeymap(0);
    ASSERT_EQ(page->m_list.GetItemCount(), 1);
    const std::string original = Row(0);

    Modals modals;
    modals.steps.push_back([](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Add Sample Alias");
        EXPECT_EQ(ItemText(dialog, IDC_ALIAS_NAME), "New Alias");
        EXPECT_EQ(ItemText(dialog, IDC_ALIAS_SLOT), "103 - <EMPTY>");
        EXPECT_EQ(ItemText(dialog, IDC_ALIAS_TARGET), "0 - Sample 000");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        SetDlgItemTextA(dialog, IDC_ALIAS_NAME, "Echo");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    size_t sent = Tap().size();
    Command(IDC_KM_ADD_ALIAS);
    ASSERT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    EXPECT_EQ(Synth().alias(103), std::optional<uint16_t>(0));
    EXPECT_EQ(Frames(sent, SX_WRITE_ALIAS), 1);
    std::vector<uint8_t> alias = StoredHeader(103), target = StoredHeader(0);
    EXPECT_EQ(Name16(alias), "Echo");
    EXPECT_EQ(std::vector<uint8_t>(alias.begin() + 22, alias.end()),
              std::vector<uint8_t>(target.begin() + 22, target.end()));
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(Row(0), "Echo");
    EXPECT_EQ(Row(0, 1), "0");
    EXPECT_EQ(page->SelectedRow(), 0);

    // An empty bank offers nothing to link to: OK stays disabled.
    ASSERT_EQ(ZelcomGetNumberOfSamplesInScratchBank(hub->m_scratchId), 0u);
    modals.steps.push_back([](HWND dialog) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CZelAliasDlg noTarget(page, TRUE, 0);
    EXPECT_EQ(noTarget.DoModal(), IDCANCEL);

    // A removal the synthesizer refuses ends Delete at once: reported once, the keymap kept.
    zel::hw::SynthFaults full;
    full.patchFull = true;
    Synth().SetFaults(full);
    Command(IDC_KM_DELETE);
    Synth().SetFaults({});
    EXPECT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(StoredKeymap(0).size(), 32u);
    EXPECT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(hub->m_keymap->m_count, 2);
    modals.boxes.clear();

    // A stereo file whose second header finds no slot: what was made for it goes again, the
    // file chosen before it stays.
    WriteWav("one.wav", {3});
    std::vector<uint8_t> block = target;
    std::vector<DWORD> free;
    for (DWORD id = 0; id < SampleSlotLimit(); ++id)
        if (ZelcomGetSizeOfSampleHdrInSynthBank(0, id) == 0) free.push_back(id);
    ASSERT_GT(free.size(), 1u);
    const DWORD last = free.back();
    free.pop_back();
    const DWORD before = free.back();
    free.pop_back();
    auto fill = [&](DWORD id) {
        block[2] = static_cast<uint8_t>(id);
        block[3] = static_cast<uint8_t>(id >> 8);
        ASSERT_EQ(ZelcomInsertSampleHdrInSynthBank(0, block.data(), id), 0u) << id;
    };
    for (DWORD id : free) fill(id);
    auto chooseDuo = [](HWND dialog) {
        zel::comdlg::testing::TypeFileNames(dialog, {u"one.wav", u"duo.wav"});
        zel::comdlg::testing::PressOk(dialog);
    };
    // The full bank asks whether to overwrite a header; No makes none.
    const std::string question = "Only " + std::to_string(SampleSlotLimit()) +
                                 " samples can be loaded.\n Would you like to overwrite an "
                                 "existing sample?";
    auto answer = [&](int button) {
        return [&, button](HWND box) {
            char text[512] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            EXPECT_EQ(text, question);
            PostMessageA(box, WM_COMMAND, button, 0);
        };
    };
    modals.steps.push_back(chooseDuo);
    modals.steps.push_back(answer(IDNO));
    Command(IDC_KM_ADD_DISK);
    EXPECT_TRUE(modals.steps.empty());
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    EXPECT_EQ(page->m_list.GetItemCount(), 3);
    EXPECT_EQ(StoredKeymap(0).size(), 36u);
    EXPECT_TRUE(SlotHolds(uint16_t(before), 3));
    EXPECT_FALSE(Synth().ramSample(uint16_t(last)).has_value());
    EXPECT_TRUE(StoredHeader(uint16_t(last)).empty());
    EXPECT_EQ(ZelcomGetSizeOfSampleHdrInSynthBank(0, last), 0u);
    for (int row = 0; row < 3; ++row) EXPECT_NE(page->Row(row)->sampleId, last);
    fill(last);

    // Yes, then the slot dialog: the header chosen there is overwritten by the new sample.
    WriteWav("mono.wav", {5});
    const DWORD overwritten = free.back();
    ASSERT_GE(overwritten, 330u);
    modals.steps.push_back([](HWND dialog) {
        zel::comdlg::testing::TypeFileNames(dialog, {u"mono.wav"});
        zel::comdlg::testing::PressOk(dialog);
    });
    modals.steps.push_back(answer(IDYES));
    modals.steps.push_back([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Select A Sample Slot");
        HWND list = GetDlgItem(dialog, IDC_SLOT_SINGLE);
        EXPECT_TRUE(IsWindowVisible(list));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_SLOT_MULTI)));
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), LRESULT(SampleSlotLimit()));
        SendMessageA(list, LB_SETCURSEL, overwritten, 0);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(IDC_KM_ADD_DISK);
    EXPECT_TRUE(modals.steps.empty());
    EXPECT_TRUE(modals.boxes.empty()) << modals.boxes.front();
    ASSERT_EQ(page->m_list.GetItemCount(), 4);
    EXPECT_EQ(page->Row(page->SelectedRow())->sampleId, overwritten);
    EXPECT_EQ(Name16(StoredHeader(uint16_t(overwritten))), "mono.wav");
    EXPECT_TRUE(SlotHolds(uint16_t(overwritten), 5));

    // A stereo file needs two slots: one chosen is refused with a message, two are taken.
    modals.steps.push_back([](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_SLOT_MULTI);
        EXPECT_TRUE(IsWindowVisible(list));
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        SendMessageA(list, LB_SETSEL, TRUE, 400);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        // Handled while the message box is up, after the refusal.
        PostMessageA(list, LB_SETSEL, TRUE, 402);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    CZelSampleSlotDlg slots(page, 2);
    EXPECT_EQ(slots.DoModal(), IDOK);
    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0],
              "Zelvanor Patch Editor Error|The selected WAV file is stereo. You must select two "
              "slots to hold the sample.\r\nUse the CTRL or SHIFT key to select multiple slots.");
    EXPECT_EQ(slots.m_first, 400);
    EXPECT_EQ(slots.m_second, 402);
}

}  // namespace
