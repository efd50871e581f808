// The editor's start on a long file against the work it cannot avoid, measured in the same
// run: from the start of the application object until both panes of the file's window have
// painted, against one whole-file peak read of the same file by a stream of its own. The
// panes share their coarse read of the file, so the start should cost little more than that
// one read. Warm cache. Prints both times and the ratio, and a miss above 1.3. "--smoke" runs
// the same steps on a ten-second file and only checks that they work.
#include <afxext.h>
#include <afxole.h>
#include <ole2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audiostream.h"
#include "mainfrm.h"
#include "splitfrm.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavapp.h"
#include "wavdoc.h"
#include "wavview.h"
#include "zel/machine.h"

namespace {

CWavorin32App theApp;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

HRESULT Register(const char* module) {
    HMODULE h = LoadLibraryA(module);
    if (!h) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    HRESULT hr = entry ? entry() : E_FAIL;
    FreeLibrary(h);
    return hr;
}

// A PCM file of `frames` 16-bit stereo frames at 44.1 kHz, written in large pieces.
void WriteLongFile(const std::filesystem::path& path, DWORD frames) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.put(char(v >> (8 * i)));
    };
    DWORD bytes = frames * 4;
    out.write("RIFF", 4), put(36 + bytes, 4), out.write("WAVEfmt ", 8), put(16, 4);
    put(1, 2), put(2, 2), put(44100, 4), put(176400, 4), put(4, 2), put(16, 2);
    out.write("data", 4), put(bytes, 4);
    std::vector<char> block(1 << 20);
    uint32_t x = 1;
    for (auto& c : block) c = char((x = x * 1664525 + 1013904223) >> 24);
    for (DWORD left = bytes; left;) {
        DWORD n = std::min<DWORD>(left, DWORD(block.size()));
        out.write(block.data(), n);
        left -= n;
    }
}

// Runs the window messages that are waiting now.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    const DWORD frames = smoke ? 441000 : 44100u * 3600;
    for (const char* server : {"qfilesource.ax", "wavewrt.ax", "peakread.ax", "silence.ax",
                               "impconv.ax", "qlevelwatch.ax", "qblockrender.ax"})
        if (FAILED(Register(server))) {
            fprintf(stderr, "cannot register %s\n", server);
            return 1;
        }
    VInfoTable table(KmResourceModule());
    VInfoTable::SetAppTable(&table);
    CreateFolderPath("C:\\Bench\\Temp");
    VSectionDefault().SetTempPath("C:\\Bench\\Temp");
    // The document window comes up at a fixed size, as the first start shows it.
    VSectionDefault().SetAutoMaxView(FALSE);
    std::filesystem::path file = zel::machine().DriveC() / "Bench" / "long.wav";
    WriteLongFile(file, frames);
    int status = 0;

    // The reference: one whole-file peak read, as wide as the overview pane will be.
    if (FAILED(OleInitialize(nullptr))) return 1;
    double peaks = 0;
    {
        CWavorin32Doc doc;
        VAudioStream warm(&doc, "C:\\Bench\\long.wav");
        warm.PrepareOverviewPeaks(0, warm.GetLength() - 1, 400);  // warms the cache
    }
    {
        CWavorin32Doc doc;
        VAudioStream stream(&doc, "C:\\Bench\\long.wav");
        auto start = Clock::now();
        stream.PrepareOverviewPeaks(0, stream.GetLength() - 1, 400);
        peaks = Seconds(start);
    }
    OleUninitialize();

    // The start: the application object on the command line the patch editor gives it.
    std::string line = "\"C:\\Bench\\long.wav\"";
    theApp.m_lpCmdLine = line.data();
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
    auto start = Clock::now();
    BOOL started = theApp.InitInstance();
    VMainWaveView* pane = nullptr;
    VOverView* overview = nullptr;
    if (started) {
        Pump();
        auto* frame = dynamic_cast<CMainFrame*>(theApp.m_pMainWnd);
        auto* child = frame ? dynamic_cast<VSplitterFrame*>(frame->MDIGetActive()) : nullptr;
        if (child) {
            pane = dynamic_cast<VMainWaveView*>(child->splitter.GetPane(1, 0));
            auto* box = dynamic_cast<VOverViewContainer*>(child->splitter.GetPane(0, 0));
            overview = box ? box->overviewPane : nullptr;
        }
        if (pane && overview) {
            pane->UpdateWindow();
            overview->UpdateWindow();
        }
    }
    double startup = Seconds(start);
    if (!started || !pane || !overview || !pane->painted || !overview->painted) {
        fprintf(stderr, "the editor did not show the file\n");
        status = 1;
    }
    double ratio = peaks > 0 ? startup / peaks : 0;
    printf("file: %u frames, %.1f MB\n", frames, frames * 4 / 1048576.0);
    printf("%-32s %8.3f s   reference %8.3f s   ratio %5.2f%s\n", "start to both panes painted",
           startup, peaks, ratio, !smoke && ratio > 1.3 ? "   MISS (above 1.3)" : "");
    if (theApp.m_pMainWnd) {
        for (POSITION t = theApp.GetFirstDocTemplatePosition(); t;) {
            CDocTemplate* tmpl = theApp.GetNextDocTemplate(t);
            for (POSITION d = tmpl->GetFirstDocPosition(); d;)
                tmpl->GetNextDoc(d)->SetModifiedFlag(FALSE);
        }
        theApp.m_pMainWnd->DestroyWindow();
        theApp.m_pMainWnd = nullptr;
    }
    theApp.ExitInstance();
    std::filesystem::remove(file);
    return status;
}
