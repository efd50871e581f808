// The main dialog's commands over the simulated card: Exit's questions and saves, Quiet Synth,
// Rename, the accelerators from another page, the WAV error texts, the options menu and help.
#include <zel/hw/hardware.h>
#include <zel/hw/synth.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bankpage.h"
#include "bankpagerc.h"
#include "commands.h"
#include "commandsrc.h"
#include "editor.h"
#include "zel/filedialog_testing.h"

namespace {

using namespace editor;
namespace fd = zel::comdlg::testing;

// The bytes the synthesizer's port received after the first `mark`.
Bytes Since(size_t mark) {
    Bytes all = Tap();
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}

class Commands : public EditorTest {
  protected:
    void StartEditor() {
        chain::Start();
        ASSERT_TRUE(Start());
        hub = theApp.m_mainDialog;
        page = hub->m_sheet->m_bankPage;
    }
    void Command(UINT id) {
        hub->SendMessage(WM_COMMAND, id);
        ut::PumpUntilIdle();
    }
    // Selects one line of a list as a click on it does.
    void SelectLine(int side, int line) {
        CZelProgramListBox& list = page->List(side);
        list.SetSel(-1, FALSE);
        list.SetSel(line, TRUE);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(list.m_hWnd));
    }

    CZelEditDlg* hub = nullptr;
    CZelBankPage* page = nullptr;
};

// Answers each message box with the next button of a script, keeps the texts, and cancels
// each file dialog.
class Script {
  public:
    explicit Script(std::vector<int> answers) : answers_(std::move(answers)) {
        ut::SetModalHandler([this](HWND modal) {
            if (fd::IsFileDialog(modal)) {
                texts.push_back("file dialog");
                fd::PressCancel(modal);
                return;
            }
            char text[512] = {};
            GetDlgItemTextA(modal, 0xFFFF, text, sizeof text);
            texts.push_back(text);
            int answer = next_ < answers_.size() ? answers_[next_++] : IDCANCEL;
            PostMessageA(modal, WM_COMMAND, static_cast<WPARAM>(answer), 0);
        });
    }
    ~Script() { ut::SetModalHandler(nullptr); }
    std::vector<std::string> texts;

  private:
    std::vector<int> answers_;
    size_t next_ = 0;
};

TEST_F(Commands, ExitAsksForEachChangedBankAndStaysWhenASaveDoesNotHappen) {
    StartEditor();
    // Both banks changed: a program pasted into each.
    SelectLine(0, 1);
    page->SendMessage(WM_COMMAND, ID_BANK_COPY);
    SelectLine(0, 400);
    page->SendMessage(WM_COMMAND, ID_BANK_PASTE);
    SelectLine(1, 3);
    page->SendMessage(WM_COMMAND, ID_BANK_PASTE);
    ASSERT_TRUE(ZelcomIsSynthBankDirty(hub->m_synthId));
    ASSERT_TRUE(ZelcomIsScratchBankDirty(hub->m_scratchId));
    const std::string synth =
        "The current synth bank has changed without being saved. Would you like to save the "
        "current synth bank?";
    const std::string scratch =
        "The current scratch bank has changed without being saved. Would you like to save the "
        "current scratch bank?";
    {
        // Yes, then the save dialog is cancelled: the editor stays with its edits.
        Script script({IDYES});
        Command(ID_EXIT);
        EXPECT_EQ(script.texts, (std::vector<std::string>{synth, "file dialog"}));
        ASSERT_EQ(theApp.m_mainDialog, hub);
    }
    {
        // No to the synthesizer bank, Cancel to the scratch bank.
        Script script({IDNO, IDCANCEL});
        Command(ID_EXIT);
        EXPECT_EQ(script.texts, (std::vector<std::string>{synth, scratch}));
        ASSERT_EQ(theApp.m_mainDialog, hub);
    }
    {
        Script script({IDNO, IDNO});
        Command(ID_EXIT);
        EXPECT_EQ(script.texts, (std::vector<std::string>{synth, scratch}));
        EXPECT_EQ(theApp.m_mainDialog, nullptr);
    }
}

TEST_F(Commands, QuietSynthRenameAcceleratorsAndMenus) {
    StartEditor();
    // Quiet Synth on the Bank page's channel: 33 note-ons from 32 down with velocity 1, the
    // 33 note-offs, then the output's reset silences every channel.
    page->SetDlgItemText(IDC_CHANNEL, "3");
    ut::PumpUntilIdle();
    size_t mark = Tap().size();
    Command(ID_QUIET_SYNTH);
    Bytes sent = Since(mark);
    Bytes expected;
    for (int note = 32; note >= 0; --note)
        expected.insert(expected.end(), {0x92, uint8_t(note), 1});
    for (int note = 32; note >= 0; --note)
        expected.insert(expected.end(), {0x82, uint8_t(note), 0});
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    int reset = 0;
    for (uint8_t ch = 0; ch < 16; ++ch)
        for (size_t i = expected.size(); i + 2 < sent.size(); ++i)
            if (sent[i] == (0xB0 | ch) && sent[i + 1] == 0x7B && sent[i + 2] == 0) {
                ++reset;
                break;
            }
    EXPECT_EQ(reset, 16);

    // Rename: the name dialog starts with the program's name; OK writes the new one into the
    // synthesizer and its line.
    SelectLine(0, 2);
    std::string shown, caption;
    ut::SetModalHandler([&](HWND dialog) {
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_NAME_EDIT, text, sizeof text);
        shown = text;
        GetWindowTextA(dialog, text, sizeof text);
        caption = text;
        SetDlgItemTextA(dialog, IDC_NAME_EDIT, "Bright Piano");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(ID_RENAME_PATCH);
    ut::SetModalHandler(nullptr);
    EXPECT_EQ(caption, "Set Patch Name");
    EXPECT_EQ(shown, "Program 002");
    auto stored =
        zel::hw::MachineHardware().card(0).mpu()->synth().object(zel::hw::SynthObject::Program, 2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->data()) + 6, 12), "Bright Piano");
    char line[40] = {};
    page->List(0).GetText(2, line);
    EXPECT_STREQ(line, "2 - Bright Piano");
    EXPECT_EQ(page->List(0).GetSelCount(), 1);
    EXPECT_EQ(page->List(0).GetSel(2), 1);

    // Ctrl+C while another page has the focus runs the Bank page's Copy.
    hub->m_sheet->SetActivePage(1);
    ut::PumpUntilIdle();
    ::SetFocus(hub->m_sheet->GetTabControl()->m_hWnd);
    ASSERT_EQ(page->m_clipCount, 0);
    ut::Key(VK_CONTROL, true);
    ut::Press('C');
    ut::Key(VK_CONTROL, false);
    PumpAsTheEditor();
    EXPECT_EQ(page->m_clipCount, 1);
    EXPECT_EQ(page->m_clip[0].id, 2);
    // Ctrl+S goes past the Bank page to the main dialog, which asks where to save the bank.
    {
        Script script({});
        ut::Key(VK_CONTROL, true);
        ut::Press('S');
        ut::Key(VK_CONTROL, false);
        PumpAsTheEditor();
        EXPECT_EQ(script.texts, std::vector<std::string>{"file dialog"});
    }

    // Refresh Waves is greyed until the Keymap page has a window.
    CMenu* options = hub->GetMenu()->GetSubMenu(1);
    hub->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options->m_hMenu), 1);
    EXPECT_TRUE(GetMenuState(options->m_hMenu, ID_REFRESH_WAVES, MF_BYCOMMAND) & MF_GRAYED);
    hub->m_sheet->SetActivePage(3);
    ut::PumpUntilIdle();
    hub->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options->m_hMenu), 1);
    EXPECT_FALSE(GetMenuState(options->m_hMenu, ID_REFRESH_WAVES, MF_BYCOMMAND) & MF_GRAYED);

    // The WAV error table.
    Boxes boxes;
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {2, "Could not open WAV file.\r\nNot enough memory available in synth."},
        {3, "Could not open file. \r\nFile is not a valid format."},
        {6, "Could not open file. \r\nFile is not a WAV file."},
        {7, "Could not open file. \r\nResolution of file is not supported."},
        {8, "There was not enough sample RAM to accomodate all samples. (E-11)"},
        {9, "Error occurred sending sample header data. (E-12)"},
        {114, "Invalid Synth Number. (E-4)"},
        {5, "Unknown error occurred opening file."},
    };
    for (const auto& c : cases) {
        boxes.texts.clear();
        hub->ShowWavError(c.code);
        EXPECT_EQ(boxes.texts,
                  std::vector<std::string>{std::string("Zelvanor Patch Editor Error|") + c.text})
            << c.code;
    }
}

}  // namespace

namespace {

// A mono 16-bit PCM WAV file of `frames` silent frames at a Windows path.
void WriteWav(const char* path, DWORD frames) {
    const DWORD data = frames * 2;
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p),
                     static_cast<const uint8_t*>(p) + n);
    };
    auto dword = [&](DWORD v) { put(&v, 4); };
    auto word = [&](WORD v) { put(&v, 2); };
    put("RIFF", 4);
    dword(36 + data);
    put("WAVEfmt ", 8);
    dword(16);
    word(1);
    word(1);
    dword(22050);
    dword(44100);
    word(2);
    word(16);
    put("data", 4);
    dword(data);
    bytes.resize(bytes.size() + data, 0);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Quick Sample Load and the SysEx dump: the file dialogs they ask with, the refusals they show
// and the result they report.
TEST_F(Commands, SampleLoadAndDumpAskForTheirFilesAndReportTheOutcome) {
    StartEditor();
    CreateDirectoryA("C:\\Waves", nullptr);
    WriteWav("C:\\Waves\\short.wav", 200);
    WriteWav("C:\\Waves\\fifteen_char.wav", 200);  // 16
    WriteWav("C:\\Waves\\fifteen_cha.wav", 200);   // 15
    HANDLE text =
        CreateFileA("C:\\Waves\\notes.wav", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(text, "just text, no RIFF", 18, &written, nullptr);
    CloseHandle(text);

    std::u16string name;
    std::vector<std::string> texts;
    std::vector<std::u16string> types;
    // What changes on the card while the file dialog or the sample slot dialog is open, and
    // what is put back as a message box shows.
    std::function<void()> whileFileDialog, whileSlotDialog, whileBox;
    ut::SetModalHandler([&](HWND modal) {
        if (fd::IsFileDialog(modal)) {
            types = fd::FileTypes(modal);
            if (whileFileDialog) whileFileDialog();
            fd::TypeFileName(modal, name);
            fd::PressOk(modal);
            return;
        }
        // A message box keeps its text; the sample slot dialog takes the first free slot.
        char body[512] = {};
        GetDlgItemTextA(modal, 0xFFFF, body, sizeof body);
        if (body[0]) {
            texts.push_back(body);
            if (whileBox) whileBox();
        } else if (whileSlotDialog)
            whileSlotDialog();
        PostMessageA(modal, WM_COMMAND, IDOK, 0);
    });
    const struct {
        const char16_t* file;
        std::vector<std::string> boxes;
    } cases[] = {
        {u"C:\\Waves\\notes.wav", {"Could not open file. \r\nFile is not a WAV file."}},
        {u"C:\\Waves\\fifteen_char.wav",
         {"The WAV filename is too long. \r\nPlease shorten it to 15 characters or less."}},
        {u"C:\\Waves\\fifteen_cha.wav", {}},
    };
    for (const auto& c : cases) {
        texts.clear();
        name = c.file;
        Command(ID_QUICK_SAMPLE);
        EXPECT_EQ(texts, c.boxes);
    }
    EXPECT_EQ(types, (std::vector<std::u16string>{u"WAV Files (*.WAV)", u"All Files (*.*)"}));
    // The loaded sample's keymap and header went to the synthesizer.
    EXPECT_GT(ZelcomGetNumberOfSamplesInSynth(hub->m_synthId), 0u);

    // Downloads that fail after the file was found fit: the sample memory used up while the
    // slot dialog was open (Load WAV file), and a synthesizer whose answers name other ids, in
    // which no free sample slot is found (Quick Sample Load); the card is healthy again by the
    // time the error shows. The code is shown; the current program keeps its bytes, its line
    // and its selection; the status line and the progress bar are set back.
    zel::hw::Synthesizer& synth = zel::hw::MachineHardware().card(0).mpu()->synth();
    const zel::hw::SynthSettings settings = synth.settings();
    SelectLine(0, 2);
    const auto program = synth.object(zel::hw::SynthObject::Program, 2);
    ASSERT_TRUE(program);
    char line[40] = {};
    page->List(0).GetText(2, line);
    const std::string status = Status();
    const UINT progress = RegisterWindowMessageA("Zelcom Progress Message");
    const DWORD samples = ZelcomGetNumberOfSamplesInSynth(hub->m_synthId);
    name = u"C:\\Waves\\short.wav";
    const std::function<void()> useUpSampleMemory = [&] {
        zel::hw::SynthSettings full = settings;
        full.fixedFreeMemory = std::array<uint32_t, 2>{60000, 10};
        synth.Configure(full);
    };
    const std::function<void()> answerOtherIds = [&] {
        zel::hw::SynthFaults faults;
        faults.malformed = zel::hw::MalformedReply::OtherId;
        synth.SetFaults(faults);
    };
    whileBox = [&] {
        synth.SetFaults({});
        synth.Configure(settings);
    };
    const struct {
        UINT command;
        const std::function<void()>* fileHook;
        const std::function<void()>* slotHook;
        const char* box;
    } failures[] = {
        {ID_LOAD_WAV_FILE, nullptr, &useUpSampleMemory,
         "There was not enough sample RAM to accomodate all samples. (E-11)"},
        {ID_QUICK_SAMPLE, &answerOtherIds, nullptr, "There are no more free sample slots."},
    };
    for (const auto& f : failures) {
        whileFileDialog = f.fileHook ? *f.fileHook : nullptr;
        whileSlotDialog = f.slotHook ? *f.slotHook : nullptr;
        texts.clear();
        SendMessageA(hub->m_hWnd, progress, 42, 0);
        Command(f.command);
        EXPECT_EQ(texts, std::vector<std::string>{f.box}) << f.command;
        EXPECT_EQ(synth.object(zel::hw::SynthObject::Program, 2), program) << f.command;
        char now[40] = {};
        page->List(0).GetText(2, now);
        EXPECT_STREQ(now, line) << f.command;
        EXPECT_EQ(page->m_currentProgram, 2) << f.command;
        EXPECT_EQ(page->List(0).GetSel(2), 1) << f.command;
        EXPECT_EQ(Status(), status) << f.command;
        EXPECT_EQ(Progress(), 0) << f.command;
    }
    EXPECT_EQ(ZelcomGetNumberOfSamplesInSynth(hub->m_synthId), samples);
    whileFileDialog = whileSlotDialog = whileBox = nullptr;

    // The dump goes where the save dialog says, with no error to show.
    texts.clear();
    name = u"C:\\Waves\\bank.syx";
    Command(ID_SYSEX_DUMP);
    EXPECT_TRUE(texts.empty());
    HANDLE dump =
        CreateFileA("C:\\Waves\\bank.syx", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(dump, INVALID_HANDLE_VALUE);
    EXPECT_GT(GetFileSize(dump, nullptr), 0u);
    CloseHandle(dump);
    ut::SetModalHandler(nullptr);
}

}  // namespace
