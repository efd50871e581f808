// The daughterboard's volume message: read from what the user types, shown from the record,
// and edited through the hardware page.
#include "cfgtest.h"
#include "volume.h"

#include "../resource.h"

namespace {

using namespace cfgtest;

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> out;
    for (int v : values) out.push_back(static_cast<BYTE>(v));
    return out;
}

TEST(ZelcfgVolumeText, IsReadFromF0ThroughF7) {
    const std::u16string ff19 = [] {
        std::u16string t = u"F0 ";
        for (int i = 0; i < 19; ++i) t += u"FF ";
        return t + u"F7";
    }();
    const struct {
        std::u16string text;
        VolumeParse result;
        std::vector<BYTE> bytes;
    } cases[] = {
        {u"f0 7f 7f 04 01 00 ff f7", VolumeParse::Ok,
         Bytes({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xFF, 0xF7})},
        {u"xx F0\t7f\nFF F7 trailing", VolumeParse::Ok, Bytes({0xF0, 0x7F, 0xFF, 0xF7})},
        {u"F0 17F FF F7", VolumeParse::Ok, Bytes({0xF0, 0x7F, 0xFF, 0xF7})},  // low eight bits
        {u"F0 80 FF F7", VolumeParse::Invalid, {}},      // a data byte above 7F
        {u"F0 7F 7F F7", VolumeParse::Invalid, {}},      // no FF
        {u"F0 7G FF F7", VolumeParse::Invalid, {}},      // not hexadecimal
        {u"F7 FF F0", VolumeParse::Invalid, {}},         // F7 before F0
        {u"F0 FF 12", VolumeParse::Invalid, {}},         // no F7
        {u"F0 F7 FF", VolumeParse::Empty, {}},           // nothing between F0 and F7
        {ff19.substr(3), VolumeParse::Invalid, {}},      // no F0 (only FF ... F7)
        {u"F0 " + ff19.substr(6), VolumeParse::Ok, {}},  // twenty bytes: the whole record
        {ff19, VolumeParse::Invalid, {}},                // twenty-one: refused, never cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        BYTE out[SOUND_MIDI_VOLUME_MAX] = {};
        size_t length = 0;
        EXPECT_EQ(ParseVolumeMessage(c.text, out, &length), c.result);
        if (!c.bytes.empty()) {
            EXPECT_EQ(std::vector<BYTE>(out, out + length), c.bytes);
        }
    }
    BYTE out[SOUND_MIDI_VOLUME_MAX] = {};
    size_t length = 0;
    ASSERT_EQ(ParseVolumeMessage(u"F0 " + ff19.substr(6), out, &length), VolumeParse::Ok);
    EXPECT_EQ(length, 20u);
}

TEST(ZelcfgVolumeText, ShowsTheRecordUpToTheFirstF7) {
    BYTE volume[SOUND_MIDI_VOLUME_MAX] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xFF, 0xF7, 0x55};
    EXPECT_EQ(FormatVolumeMessage(volume), u"f0 7f 7f 04 01 00 ff f7 ");
    BYTE zero[SOUND_MIDI_VOLUME_MAX] = {};
    EXPECT_EQ(FormatVolumeMessage(zero).size(), 60u);
}

// A configured card without the "Other" daughterboard: its message is all zeros, too long
// for the field's check; a valid message is taken, an invalid one explained and the stored
// one shown again; OK writes it with the daughterboard's kind.
TEST(ZelcfgVolumeMessage, IsEditedCheckedAndWritten) {
    StartConfiguredMachine("[card]\ndaughterboard = yes\n");
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        HWND page = Page(sheet);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_EDIT_VOLUME)));
        Choose(page, IDC_DAUGHTERBOARD, 6);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_EDIT_VOLUME)));
        Click(page, IDC_EDIT_VOLUME);
        Click(page, IDC_EDIT_VOLUME);
        Click(sheet, IDOK);
    });
    script.Then([](HWND dlg) {
        EXPECT_EQ(ItemText(dlg, IDC_VOLUME_TEXT).size(), 60u);
        Click(dlg, IDOK);
        EXPECT_TRUE(IsWindowVisible(dlg));
        SetDlgItemTextW(dlg, IDC_VOLUME_TEXT, u"f0 7f 7f 04 01 00 ff f7");
        Click(dlg, IDOK);
    });
    script.Then([](HWND box) {
        EXPECT_EQ(BoxText(box), u"Please enter no more than 30 characters.");
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    script.Then([](HWND dlg) {
        EXPECT_EQ(ItemText(dlg, IDC_VOLUME_TEXT),
                  u"F0 7F 7F 04 01 00 FF F7 ");  // the field shows upper case
        SetDlgItemTextW(dlg, IDC_VOLUME_TEXT, u"F0 80 FF F7");
        Click(dlg, IDOK);
    });
    script.Then([](HWND error) {
        EXPECT_EQ(ItemText(error, IDC_ERROR_TEXT).substr(0, 57),
                  u"The specified volume system exclusive message is invalid.");
        Click(error, IDOK);
    });
    script.Then([](HWND dlg) {  // opened again with the stored message
        EXPECT_EQ(ItemText(dlg, IDC_VOLUME_TEXT),
                  u"F0 7F 7F 04 01 00 FF F7 ");  // the field shows upper case
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(lib.Configure(), 2);
    const std::string card = kParameters + "\\Device0";
    EXPECT_EQ(Dword(card, "MIDI Volume Type"), 6u);
    EXPECT_EQ(Dword(card, "Type").value_or(0) & 4, 4u);
    auto stored = Binary(card, "MIDI Volume");
    ASSERT_EQ(stored.size(), 20u);
    EXPECT_EQ(std::vector<BYTE>(stored.begin(), stored.begin() + 8),
              Bytes({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xFF, 0xF7}));
    EXPECT_TRUE(DriverRunning());
}

// A "MIDI Volume" longer than the record is not read: the page shows the record's own bytes.
TEST(ZelcfgVolumeMessage, AnOversizedStoredMessageIsNotRead) {
    StartConfiguredMachine("[card]\ndaughterboard = yes\n");
    const std::string card = kParameters + "\\Device0";
    SetDword(card, "Type", 5);
    SetDword(card, "MIDI Volume Type", 6);
    BYTE big[21] = {0xF0, 0x01, 0xFF, 0xF7};
    HKEY key = CreateKey(card);
    RegSetValueExA(key, "MIDI Volume", 0, REG_BINARY, big, sizeof big);
    RegCloseKey(key);
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        HWND page = Page(sheet);
        EXPECT_EQ(Selection(page, IDC_DAUGHTERBOARD), 6);
        Click(page, IDC_EDIT_VOLUME);
        Click(sheet, IDCANCEL);
    });
    script.Then([](HWND dlg) {
        EXPECT_EQ(ItemText(dlg, IDC_VOLUME_TEXT).size(), 60u);
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(lib.Configure(), 0);
}

}  // namespace
