// How quickly the patch editor answers, on the real clock over the simulated card, each figure
// against what the synthesizer's transport needs for the same work:
//   first paint   from the start to the main window's first complete paint, reading the
//                 synthesizer's whole bank against reading none (target within 1.2x);
//   start-up      the whole start-up with the bank read against _ZelcomGetAllDatabaseInfo@4
//                 alone in a program of its own (1.2x);
//   program write a program renamed through the editor's model (rebuild, insert, program
//                 change) against the bare insert and program change of the same block (1.25x);
//   activation    the Bank page becoming active against its two memory reports (1.5x).
// With the heaviest program one frame carries (32 layers, segments of every kind, full
// modulator lists where they fit):
//   Layer page    a switch to it and a layer change on it, each until painted, against painting
//                 the page with its values loaded (1.5x);
//   Patch page    a switch to it until painted against its two memory reports (1.5x);
//   edits         a spin step, a key-range bar drag and a fader step, from the input to the
//                 program change on the wire, against the bare insert and program change of
//                 the same block (1.25x).
// With a keymap of 128 elements, each from a WAV file of its own:
//   Keymap page   a switch to it until painted against its two memory reports plus painting
//                 the page with its values loaded (1.5x);
//   refresh       the WAV refresh of the 128 unchanged rows against reading the 128 files'
//                 times (2x).
//   Add From Disk of a one-minute stereo 16-bit file (8 kHz) against
//                 _ZelcomSendWAVToSampleSlot@24 alone (1.1x), on the virtual clock: its 1.9 MB
//                 take over ten minutes on a real MIDI wire, so the machine's own time counts
//                 there, and the wire's (virtual) time is shown beside it.
// Every scenario runs in a child process of its own on a fresh machine root; the parent prints
// the figures and the ratios.
#include <afxwin.h>
#include <mmddk.h>
#include <stdio.h>
#include <stdlib.h>
#include <sndfile.h>
#include <zel/hw/hardware.h>
#include <zel/machine.h>
#include <zel/ntos.h>
#include <zel/sched.h>
#include "benchmachine.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bankpage.h"
#include "ccdpages.h"
#include "keymappage.h"
#include "keyrange.h"
#include "layerfader.h"
#include "layerpage.h"
#include "layerpagerc.h"
#include "modsheets.h"
#include "patchpage.h"
#include "patchpagerc.h"
#include "program.h"
#include "settings.h"
#include "zel/filedialog_testing.h"
#include "zel/testing.h"
#include "zeledit.h"

namespace {

namespace ut = zel::user::testing;
using Clock = std::chrono::steady_clock;

char g_root[4096];  // plain storage: set before this file's constructors may have run

CZelEditApp theApp;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

using benchmachine::StartMachine;

// Whether the window and every window inside it have nothing left to paint.
bool Painted(HWND window) {
    if (!IsWindowVisible(window) || GetUpdateRect(window, nullptr, FALSE)) return false;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && !Painted(child)) return false;
    return true;
}

Clock::time_point g_start;
double g_firstPaint = -1;
HHOOK g_hook = nullptr, g_sentHook = nullptr;

void NotePaint() {
    if (g_firstPaint >= 0) return;
    CZelEditDlg* hub = theApp.m_mainDialog;
    if (hub && hub->m_hWnd && Painted(hub->m_hWnd)) g_firstPaint = Since(g_start);
}

// Every message the editor's thread takes from its queue, in the API's pumps as in its own
// loop, is a moment to see whether the main window has been painted whole.
LRESULT CALLBACK OnMessage(int code, WPARAM remove, LPARAM msg) {
    if (code >= 0) NotePaint();
    return CallNextHookEx(g_hook, code, remove, msg);
}

// So is every message sent to a window of the thread (the API's status reports among them).
LRESULT CALLBACK OnSent(int code, WPARAM current, LPARAM msg) {
    if (code >= 0) NotePaint();
    return CallNextHookEx(g_sentHook, code, current, msg);
}

// Starts the editor as the framework does; with `readBank` false Ctrl is held, which skips
// reading the synthesizer's bank. Returns the start-up's duration.
double StartEditor(bool readBank) {
    static char line[1] = {};
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
    if (!readBank) {
        ut::Key(VK_CONTROL, true);
        ut::PumpUntilIdle();
    }
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
    g_sentHook = SetWindowsHookExA(WH_CALLWNDPROC, OnSent, nullptr, GetCurrentThreadId());
    g_start = Clock::now();
    BOOL started = theApp.InitInstance();
    double startup = Since(g_start);
    if (!readBank) ut::Key(VK_CONTROL, false);
    if (!started) return -1;
    // A paint still pending when start-up returns comes from the message loop.
    while (g_firstPaint < 0) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        NotePaint();
        if (Since(g_start) > 600) break;
    }
    UnhookWindowsHookEx(g_hook);
    UnhookWindowsHookEx(g_sentHook);
    return startup;
}

void Result(const char* name, double seconds) {
    printf("RESULT %s %.6f\n", name, seconds);
    fprintf(stderr, "  %s %.6f\n", name, seconds);
}

template <class F>
double Median(int runs, F body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        body(i);
        times.push_back(Since(t0));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Dispatches whatever the thread's queue holds, paints included.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Runs the queue until the window and everything in it is painted.
bool PumpUntilPainted(HWND window) {
    auto t0 = Clock::now();
    for (;;) {
        Pump();
        if (Painted(window)) return true;
        if (Since(t0) > 60) return false;
        Sleep(0);
    }
}

// Everything the card's synthesizer port has been written.
std::vector<uint8_t> Wire() {
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

// Runs the queue until a program change reaches the synthesizer's port after byte `from` of
// the wire. Inside SysEx every data byte is below 0x80, so a byte 0xCn is a program change.
bool PumpUntilProgramChange(size_t from) {
    auto t0 = Clock::now();
    for (;;) {
        Pump();
        std::vector<uint8_t> wire = Wire();
        for (size_t i = from; i < wire.size(); ++i)
            if ((wire[i] & 0xF0) == 0xC0) return true;
        from = wire.size();
        if (Since(t0) > 20) return false;
        Sleep(0);
    }
}

// Runs of the figures that take milliseconds, where a busy machine's noise needs more of them.
const int kQuickRuns = 21;

// The two memory reports every page activation makes, as one round trip pair.
double MemoryReports(DWORD synth) {
    return Median(kQuickRuns, [&](int) {
        DWORD a = 0, b = 0;
        ZelcomReportConfiguration(synth, &a, &b);
        ZelcomReportFreeMemory(synth, &a, &b);
    });
}

// Painting `page` again with nothing changed, once: what any switch to it costs at least.
double RepaintOnce(CWnd* page) {
    auto t0 = Clock::now();
    RedrawWindow(page->m_hWnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    PumpUntilPainted(page->m_hWnd);
    return Since(t0);
}

double Repaint(CWnd* page) {
    return Median(kQuickRuns, [&](int) { RepaintOnce(page); });
}

double MedianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Starts the editor without reading the synthesizer's bank (Ctrl held), the bench's own
// objects go in afterwards.
CZelEditDlg* StartBare() {
    if (StartEditor(false) < 0) return nullptr;
    Pump();
    return theApp.m_mainDialog;
}

// Takes `step` on `program` when the program still fits one frame after it.
template <class Step>
void GrowWithin(CZelProgram& program, Step step) {
    std::vector<BYTE> before(program.Size());
    program.Build(before.data());
    step();
    if (program.Size() > MAX_FRAME_RECORD)
        program.Parse(before.data(), static_cast<UINT>(before.size()));
}

// The heaviest program one frame carries, built in the scratch bank through the editor's model
// and written to the synthesizer: 32 layers, every layer with an ENV, an LFO and a FUN, global
// segments of each kind, then full modulator lists (8 per CCD, both filters on) layer by layer
// and more local envelopes until the frame is full.
WORD MakeHeavyProgram(CZelEditDlg* hub, WORD id) {
    CZelProgram program(0);
    program.m_inScratch = TRUE;
    program.m_scratchBank = hub->m_scratchId;
    program.m_synth = hub->m_synthId;
    program.NewProgram(id, "Heavy");
    program.SetLayerCount(32);
    // The first layer's keys lie inside the Patch page's keyboard, where its ends can be dragged.
    program.SetLayerField(0, LAYER_LOW_KEY, 48);
    program.SetLayerField(0, LAYER_HIGH_KEY, 72);
    using Count = WORD (CZelProgram::*)(UINT);
    for (Count count : {&CZelProgram::SetGlobalEnvCount, &CZelProgram::SetGlobalLfoCount,
                        &CZelProgram::SetGlobalFunCount})
        GrowWithin(program, [&] { (program.*count)(2); });
    using LocalCount = WORD (CZelProgram::*)(UINT, UINT);
    for (UINT l = 0; l < 32; ++l)
        for (LocalCount count : {&CZelProgram::SetLocalEnvCount, &CZelProgram::SetLocalLfoCount,
                                 &CZelProgram::SetLocalFunCount})
            GrowWithin(program, [&] { (program.*count)(l, 1); });
    for (UINT l = 0; l < 32; ++l) {
        GrowWithin(program, [&] { program.SetPitchModCount(l, MAX_MODULATORS); });
        GrowWithin(program, [&] { program.SetAmpModCount(l, MAX_MODULATORS); });
        for (UINT f = 0; f < 2; ++f)
            GrowWithin(program, [&] {
                program.SetFilterConfig(l, f, 1);
                program.SetFilterModCount(l, f, MAX_MODULATORS);
            });
    }
    for (UINT n = 2; n <= 4; ++n)
        for (UINT l = 0; l < 32; ++l) GrowWithin(program, [&] { program.SetLocalEnvCount(l, n); });
    std::vector<BYTE> block(program.Size());
    program.Build(block.data());
    return LOWORD(ZelcomInsertProgramInSynthBank(hub->m_synthId, block.data(), id));
}

// The program as the synthesizer bank of the library holds it.
std::vector<BYTE> StoredProgram(DWORD synth, WORD id) {
    std::vector<BYTE> block(ZelcomGetSizeOfProgramInSynthBank(synth, id));
    ZelcomGetProgramInSynthBank(synth, block.data(), id);
    return block;
}

// Times `edit` (its input injected) until its program change is on the wire, and then the
// bare insert and program change of the blocks the edits left, alternately as the edits did.
void EditFigures(CZelEditDlg* hub, const char* name, WORD id, std::function<void(int)> edit) {
    std::vector<BYTE> blocks[2];
    Result((std::string("edit-") + name).c_str(), Median(9, [&](int i) {
               size_t from = Wire().size();
               edit(i);
               if (!PumpUntilProgramChange(from)) {
                   fprintf(stderr, "the %s edit sent no program change\n", name);
                   fflush(stdout);
                   _exit(6);
               }
               if (i < 2) blocks[i] = StoredProgram(hub->m_synthId, id);
           }));
    Result((std::string("bare-") + name).c_str(), Median(9, [&](int i) {
               size_t from = Wire().size();
               ZelcomInsertProgramInSynthBank(hub->m_synthId, blocks[i % 2].data(), id);
               ZelcomSendProgramChange(hub->m_synthId, 0, id);
               PumpUntilProgramChange(from);
           }));
}

// Shows `page` of the main sheet and waits until it is painted; the time it took.
double ShowPage(CZelEditDlg* hub, CPropertyPage* page) {
    auto t0 = Clock::now();
    hub->m_sheet->SetActivePage(page);
    PumpUntilPainted(hub->m_hWnd);
    return Since(t0);
}

// `layerOnly` stops after the Layer page's figures (the "layer" scenario, for profiling them).
int HeavyScenario(bool layerOnly) {
    CZelEditDlg* hub = StartBare();
    if (!hub) return 3;
    const WORD id = 300;
    if (WORD result = MakeHeavyProgram(hub, id)) {
        fprintf(stderr, "the heavy program was refused: %u\n", result);
        for (const auto& line : zel::hw::MachineHardware().card(0).mpu()->synth().log())
            fprintf(stderr, "  %s\n", line.c_str());
        return 4;
    }
    std::vector<BYTE> heavy = StoredProgram(hub->m_synthId, id);
    fprintf(stderr, "heavy program: %zu bytes, %u layers\n", heavy.size(), heavy[24]);
    // Chosen on the Bank page's synthesizer side, as a click on its line does.
    hub->m_program->Load(FALSE, hub->m_scratchId, hub->m_synthId, id);
    hub->m_currentLayer = 0;
    hub->m_layerReload = 1;
    CZelPropSheet* sheet = hub->m_sheet;
    PumpUntilPainted(hub->m_hWnd);

    // The Layer page from the Patch page, its layer read afresh each time. Each switch is
    // followed by a repaint of the page as it stands, so that a busy machine's changing load
    // weighs on both figures alike.
    CZelLayerPage* layerPage = sheet->m_layerPage;
    std::vector<double> switches, repaints;
    for (int i = 0; i < kQuickRuns; ++i) {
        ShowPage(hub, sheet->m_patchPage);
        hub->m_layerReload = 1;
        switches.push_back(ShowPage(hub, layerPage));
        repaints.push_back(RepaintOnce(layerPage));
    }
    Result("layer-switch", MedianOf(switches));
    Result("layer-repaint", MedianOf(repaints));
    HWND layers = GetDlgItem(layerPage->m_hWnd, IDC_LAYER_COMBO);
    Result("layer-change", Median(kQuickRuns, [&](int i) {
               SendMessageA(layers, CB_SETCURSEL, static_cast<WPARAM>(1 - i % 2), 0);
               SendMessageA(layerPage->m_hWnd, WM_COMMAND,
                            MAKEWPARAM(IDC_LAYER_COMBO, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(layers));
               PumpUntilPainted(hub->m_hWnd);
           }));
    if (layerOnly) return 0;

    // A spin step on the Pitch page: a click on the coarse tuning's up or down arrow.
    VSpinCtrl& spin = layerPage->m_ccdSheet->m_pitchPage->m_coarse;
    EditFigures(hub, "spin", id, [&](int i) {
        RECT r;
        GetClientRect(spin.m_hWnd, &r);
        ut::Click(spin.m_hWnd, r.right / 2, i % 2 ? r.bottom - 3 : 2);
    });

    // The Patch page from the Layer page.
    std::vector<double> patchSwitches;
    for (int i = 0; i < kQuickRuns; ++i) {
        ShowPage(hub, sheet->m_layerPage);
        patchSwitches.push_back(ShowPage(hub, sheet->m_patchPage));
    }
    std::sort(patchSwitches.begin(), patchSwitches.end());
    Result("patch-switch", patchSwitches[patchSwitches.size() / 2]);
    Result("patch-reports", MemoryReports(hub->m_synthId));

    // The first layer's key range: its high end dragged 40 pixels to the left and back, as the
    // mouse does it. The layer changes above left the second layer selected, and a press on
    // another layer's bar only selects that bar: the first bar is chosen by a click beforehand.
    CZelPatchPage* patchPage = sheet->m_patchPage;
    HWND keys = GetDlgItem(patchPage->m_hWnd, IDC_KEYRANGE);
    auto* range = static_cast<VKeyRange*>(CWnd::FromHandlePermanent(keys));
    auto barRow = [&] { return (range->m_bars[0].rect.top + range->m_bars[0].rect.bottom) / 2; };
    ut::Click(keys, (range->m_bars[0].rect.left + range->m_bars[0].rect.right) / 2, barRow());
    PumpUntilPainted(hub->m_hWnd);
    EditFigures(hub, "bar", id, [&](int i) {
        int from = range->m_bars[0].rect.right, row = barRow();
        int to = from + (i % 2 ? 40 : -40);
        ut::Mouse(keys, WM_LBUTTONDOWN, from, row);
        Pump();
        ut::Mouse(keys, WM_MOUSEMOVE, to, row);
        Pump();
        ut::Mouse(keys, WM_LBUTTONUP, to, row);
    });

    // The first layer's volume trackbar, one step up, then down.
    HWND fader = GetDlgItem(patchPage->m_hWnd, IDC_LAYERFADER);
    HWND volume = GetDlgItem(fader, IDC_FADER_VOLUME_FIRST);
    EditFigures(hub, "fader", id, [&](int i) {
        ::SetFocus(volume);
        ut::Press(i % 2 ? VK_DOWN : VK_UP);
    });
    return 0;
}

// The machine's drive C as the host sees it, with a folder TEMP.
std::filesystem::path TempFolder() {
    std::filesystem::path folder = zel::machine().DriveC() / "TEMP";
    std::filesystem::create_directories(folder);
    return folder;
}

// A 16-bit WAV file of `frames` frames of a quiet ramp.
bool WriteWav(const std::filesystem::path& path, int channels, int rate, int frames) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<short> data(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<short>(i % 2000 - 1000);
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
    return true;
}

// Add From Disk of the named files of C:\TEMP, answering the explorer dialog as a user does.
void AddFromDisk(CZelKeymapPage* page, const std::vector<std::u16string>& names) {
    namespace fd = zel::comdlg::testing;
    ut::SetModalHandler([&](HWND dialog) {
        if (!fd::IsFileDialog(dialog)) {
            char text[256] = {};
            GetDlgItemTextA(dialog, 0xFFFF, text, sizeof text);
            fprintf(stderr, "answered: %s\n", text);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        fd::TypeFileNames(dialog, names);
        fd::PressOk(dialog);
    });
    // What the Add From Disk button runs, with no row selected: the files go at the end.
    page->AddFromDisk(-1);
}

int KeymapScenario() {
    CZelEditDlg* hub = StartBare();
    if (!hub) return 3;
    CZelPropSheet* sheet = hub->m_sheet;
    CZelKeymapPage* page = sheet->m_keymapPage;
    std::filesystem::path folder = TempFolder();
    SetWaveDir("C:\\TEMP");
    // 128 short mono files, added sixteen at a time (what one explorer selection holds).
    std::vector<std::u16string> names;
    for (int i = 0; i < 128; ++i) {
        char name[16];
        snprintf(name, sizeof name, "w%03d.wav", i);
        if (!WriteWav(folder / name, 1, 22050, 16)) return 4;
        names.emplace_back(name, name + strlen(name));
    }
    ShowPage(hub, page);
    // A load that fails (a reply of the synthesizer that came too late on a busy machine) stops
    // its selection and takes its file away again: the rows are always the first files, and
    // the rest is added again.
    int rows = 0;
    for (int tries = 0; rows < 128 && tries < 40; ++tries) {
        size_t next = static_cast<size_t>(rows);
        AddFromDisk(page,
                    std::vector<std::u16string>(names.begin() + next,
                                                names.begin() + std::min<size_t>(next + 16, 128)));
        rows = page->m_list.GetItemCount();
    }
    fprintf(stderr, "keymap rows: %d\n", rows);
    if (rows != 128) return 5;

    std::vector<double> switches;
    for (int i = 0; i < kQuickRuns; ++i) {
        ShowPage(hub, sheet->m_patchPage);
        switches.push_back(ShowPage(hub, page));
    }
    std::sort(switches.begin(), switches.end());
    Result("keymap-switch", switches[switches.size() / 2]);
    Result("keymap-reports", MemoryReports(hub->m_synthId));
    Result("keymap-repaint", Repaint(page));

    Result("refresh", Median(9, [&](int) { page->RefreshWaves(false); }));
    std::vector<CStringA> paths;
    for (const std::u16string& name : names)
        paths.push_back(CStringA("C:\\TEMP\\") + std::string(name.begin(), name.end()).c_str());
    Result("file-times", Median(9, [&](int) {
               for (const CStringA& path : paths) {
                   CFileStatus status;
                   CFile::GetStatus(path, status);
               }
           }));
    return 0;
}

// A minute of stereo 16-bit samples in C:\TEMP, for the two scenarios of the download.
const char kMinute[] = "minute.wav";
bool WriteMinute() {
    return WriteWav(TempFolder() / kMinute, 2, 8000, 8000 * 60);
}

// Add From Disk of the minute into the empty keymap 0 on the virtual clock.
int AddFromDiskScenario() {
    if (!WriteMinute()) return 4;
    CZelEditDlg* hub = StartBare();
    if (!hub) return 3;
    SetWaveDir("C:\\TEMP");
    CZelKeymapPage* page = hub->m_sheet->m_keymapPage;
    ShowPage(hub, page);
    zel::Clock& clock = zel::sched::TheClock();
    auto virtual0 = clock.Poll();
    auto t0 = Clock::now();
    AddFromDisk(page, {u"minute.wav"});
    Result("add-disk", Since(t0));
    Result("add-disk-wire", double(clock.Poll() - virtual0) / 1e7);
    return page->m_list.GetItemCount() == 2 ? 0 : 5;
}

// The same download through the library alone.
int SendWavScenario() {
    if (!WriteMinute()) return 4;
    ZelcomInitialize();
    if (!ZelcomInitializeSynth(0, 0)) return 2;
    zel::Clock& clock = zel::sched::TheClock();
    auto virtual0 = clock.Poll();
    auto t0 = Clock::now();
    DWORD result = ZelcomSendWAVToSampleSlot(0, "C:\\TEMP\\minute.wav", 60, 0, 330, 331);
    Result("send-wav", Since(t0));
    Result("send-wav-wire", double(clock.Poll() - virtual0) / 1e7);
    return result == 0 ? 0 : 5;
}

// ---- the scenarios, each in a process of its own ---------------------------------------------

int Scenario(const std::string& name) {
    // Boxes would wait for a user who is not there: each is reported and cancelled.
    ut::SetModalHandler([](HWND modal) {
        char text[256] = {};
        GetDlgItemTextA(modal, 0xFFFF, text, sizeof text);
        fprintf(stderr, "unexpected window: %s\n", text);
        PostMessageA(modal, WM_COMMAND, IDCANCEL, 0);
    });
    // A minute of stereo samples needs more sample memory than the card's default.
    bool minute = name == "add-disk" || name == "send-wav";
    std::string card = minute ? "sample memory = 16777216\n" : "";
    if (!StartMachine(card)) return 2;
    if (name == "api") {
        // The transport bound: the library alone reads the synthesizer's bank.
        ZelcomInitialize();
        if (!ZelcomInitializeSynth(0, 0)) return 2;
        auto t0 = Clock::now();
        ZelcomGetAllDatabaseInfo(0);
        Result("api-read", Since(t0));
        return 0;
    }
    if (name == "heavy" || name == "layer") return HeavyScenario(name == "layer");
    if (name == "keymap") return KeymapScenario();
    if (name == "add-disk") return AddFromDiskScenario();
    if (name == "send-wav") return SendWavScenario();
    bool full = name == "full";
    double startup = StartEditor(full);
    if (startup < 0 || g_firstPaint < 0) return 3;
    Result(full ? "paint-full" : "paint-empty", g_firstPaint);
    Result(full ? "startup-full" : "startup-empty", startup);
    if (!full) return 0;

    CZelEditDlg* hub = theApp.m_mainDialog;
    // A program written through the model: every rename rebuilds, inserts and changes program.
    const WORD id = 5;
    CZelProgram program(0);
    program.Load(FALSE, 0, hub->m_synthId, id);
    Result("write-editor",
           Median(9, [&](int i) { program.SetName(i % 2 ? "Bench odd" : "Bench even"); }));
    // The same two blocks built once, so that every insert changes the stored program too.
    std::vector<BYTE> blocks[2];
    for (int i = 0; i < 2; ++i) {
        blocks[i].resize(ZelcomGetSizeOfProgramInSynthBank(0, id));
        ZelcomGetProgramInSynthBank(0, blocks[i].data(), id);
        const char* name = i ? "Bench odd" : "Bench even";
        memset(&blocks[i][6], 0, 16);
        memcpy(&blocks[i][6], name, strlen(name));
    }
    Result("write-bare", Median(9, [&](int i) {
               ZelcomInsertProgramInSynthBank(0, blocks[(i + 1) % 2].data(), id);
               ZelcomSendProgramChange(0, 0, id);
           }));

    // The Bank page made active again from the Patch page, against the two reports it makes.
    CZelPropSheet* sheet = hub->m_sheet;
    std::vector<double> activations;
    for (int i = 0; i < 9; ++i) {
        sheet->SetActivePage(1);
        auto t0 = Clock::now();
        sheet->SetActivePage(0);
        activations.push_back(Since(t0));
    }
    std::sort(activations.begin(), activations.end());
    Result("activation", activations[activations.size() / 2]);
    Result("memory-reports", Median(9, [&](int) {
               DWORD a = 0, b = 0;
               ZelcomReportConfiguration(0, &a, &b);
               ZelcomReportFreeMemory(0, &a, &b);
           }));
    return 0;
}

// Runs one scenario in a child process on a fresh root and collects its results.
// Scenarios on the virtual clock name it.
bool RunChild(const std::string& scenario, std::map<std::string, double>* results,
              bool virtualClock = false) {
    std::string root = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
    if (!mkdtemp(root.data())) return false;
    std::string command =
        std::string(virtualClock ? "ZEL_BENCH_CLOCK=virtual " : "") + "ZEL_ROOT='" + root + "' '" +
        std::filesystem::read_symlink("/proc/self/exe").string() + "' --scenario " + scenario;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    char line[256];
    while (fgets(line, sizeof line, child)) {
        char name[64];
        double value = 0;
        if (sscanf(line, "RESULT %63s %lf", name, &value) == 2) (*results)[name] = value;
    }
    int status = pclose(child);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (status != 0) printf("scenario %s failed (status %d)\n", scenario.c_str(), status);
    return status == 0;
}

void Ratio(const char* what, double value, double reference, double target) {
    if (value <= 0 && reference <= 0) return;  // a scenario not run
    double ratio = reference > 0 ? value / reference : 0;
    printf("%-34s %9.3f s  reference %9.3f s  ratio %6.2f (target <= %.2f) %s\n", what, value,
           reference, ratio, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

// The bench's machine: a fresh root, the real clock, no windows on the screen. The machine
// calls this before it starts, also when a linked library reaches it before main.
extern "C" __attribute__((visibility("default"))) void ZelMachineEnvironment() {
    if (*g_root) return;
    if (const char* root = getenv("ZEL_ROOT"); root && *root) {
        snprintf(g_root, sizeof g_root, "%s", root);
    } else {
        std::string made = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        if (!mkdtemp(made.data())) abort();
        snprintf(g_root, sizeof g_root, "%s", made.c_str());
        setenv("ZEL_ROOT", g_root, 1);
    }
    const char* clock = getenv("ZEL_BENCH_CLOCK");
    if (clock && strcmp(clock, "virtual") == 0)
        setenv("ZEL_CLOCK", "virtual", 1);
    else
        unsetenv("ZEL_CLOCK");
    setenv("ZEL_PRESENTER", "off", 1);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--scenario") {
        ZelMachineEnvironment();
        int status = Scenario(argv[2]);
        fflush(stdout);
        // The editor and the library stay as they are: the process ends here.
        _exit(status);
    }
    std::map<std::string, double> r;
    bool ok = true;
    // A scenario's name on the command line runs that one alone (and "api" with "full").
    std::vector<std::string> chosen(argv + 1, argv + argc);
    auto wanted = [&](const char* scenario) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), scenario) != chosen.end();
    };
    for (const char* scenario : {"empty", "full", "api", "heavy", "keymap"})
        if (wanted(scenario)) ok = RunChild(scenario, &r) && ok;
    // The heavy program's Layer page figures alone, only when named.
    if (!chosen.empty() && wanted("layer")) ok = RunChild("layer", &r) && ok;
    for (const char* scenario : {"add-disk", "send-wav"})
        if (wanted(scenario)) ok = RunChild(scenario, &r, true) && ok;
    if (r.count("paint-full"))
        printf(
            "first paint, bank read %.3f s, no bank %.3f s (a user should feel at most 0.200 s)\n",
            r["paint-full"], r["paint-empty"]);
    Ratio("first paint: full bank / none", r["paint-full"], r["paint-empty"], 1.2);
    Ratio("start-up with the bank read", r["startup-full"], r["api-read"], 1.2);
    Ratio("program write through the editor", r["write-editor"], r["write-bare"], 1.25);
    Ratio("Bank page activation", r["activation"], r["memory-reports"], 1.5);
    Ratio("Layer page switch, heavy program", r["layer-switch"], r["layer-repaint"], 1.5);
    Ratio("layer change on the Layer page", r["layer-change"], r["layer-repaint"], 1.5);
    Ratio("Patch page switch, heavy program", r["patch-switch"], r["patch-reports"], 1.5);
    for (const char* edit : {"spin", "bar", "fader"}) {
        std::string what = std::string("edit to the wire: ") + edit;
        Ratio(what.c_str(), r[std::string("edit-") + edit], r[std::string("bare-") + edit], 1.25);
    }
    Ratio("Keymap page switch, 128 elements", r["keymap-switch"],
          r["keymap-reports"] + r["keymap-repaint"], 1.5);
    Ratio("Add From Disk, one minute stereo", r["add-disk"], r["send-wav"], 1.1);
    Ratio("  the same on the (virtual) wire", r["add-disk-wire"], r["send-wav-wire"], 1.1);
    Ratio("refresh of 128 unchanged rows", r["refresh"], r["file-times"], 2.0);
    return ok ? 0 : 1;
}
