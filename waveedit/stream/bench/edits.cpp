// The editor's edits on a long file against plain file copies measured in the same run: a
// ten-second cut and a paste against cp of the file, and reading the whole file's peaks
// against one sequential read of it. Warm cache, one run each; the peaks are read three
// times, each right after a read of the same file, and the median of the three ratios counts,
// so that a load that comes and goes weighs on both sides alike. Prints the times, the ratios
// (ours / reference) and each ratio above 1.5 as a miss. "--smoke" runs the same steps on a
// ten-second file and only checks that they work.
#include <afxole.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audiostream.h"
#include "undo.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavdoc.h"
#include "zel/machine.h"
#include "zel/paths.h"

namespace {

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

std::filesystem::path Host(const std::string& relative) {
    return zel::machine().DriveC() / relative;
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

double TimeCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string command = "cp " + from.string() + " " + to.string();
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    double s = Seconds(start);
    std::filesystem::remove(to);
    return s;
}

double TimeRead(const std::filesystem::path& path) {
    std::vector<char> buffer(1 << 20);
    auto start = Clock::now();
    std::ifstream in(path, std::ios::binary);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount()) {
    }
    return Seconds(start);
}

int misses = 0;
void Report(const char* what, double ours, double reference, bool smoke) {
    double ratio = reference > 0 ? ours / reference : 0;
    printf("%-28s %8.3f s   reference %8.3f s   ratio %5.2f%s\n", what, ours, reference, ratio,
           !smoke && ratio > 1.5 ? "   MISS (above 1.5)" : "");
    if (!smoke && ratio > 1.5) ++misses;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    const DWORD frames = smoke ? 441000 : 44100u * 3600;
    if (FAILED(OleInitialize(nullptr))) return 1;
    for (const char* server : {"qfilesource.ax", "wavewrt.ax", "peakread.ax", "silence.ax"})
        if (FAILED(Register(server))) {
            fprintf(stderr, "cannot register %s\n", server);
            return 1;
        }
    VInfoTable table(KmResourceModule());
    VInfoTable::SetAppTable(&table);
    CreateFolderPath("C:\\Bench\\Temp");
    VSectionDefault().SetTempPath("C:\\Bench\\Temp");
    std::filesystem::path file = Host("Bench/long.wav"), copy = Host("Bench/copy.wav");
    WriteLongFile(file, frames);
    TimeCopy(file, copy);  // warms the cache
    double cp = TimeCopy(file, copy);
    // A new file's pages cost far more to write into where the memory under them was never
    // touched (a virtual machine's host backs guest memory on first use) than where a deleted
    // file's pages are taken again. The reference cp writes into the pages of the warming copy;
    // each timed edit gets the same start: a copy of the file written and deleted just before.
    auto recycle = [&] { TimeCopy(file, copy); };
    int status = 0;
    {
        CWavorin32Doc doc;
        VAudioStream stream(&doc, "C:\\Bench\\long.wav");
        DWORD first = frames / 6, last = first + 441000 / (smoke ? 10 : 1);
        recycle();
        auto start = Clock::now();
        CUndoStreamEdit* cut = stream.CutSelection(first, last);
        double cutTime = Seconds(start);
        recycle();
        start = Clock::now();
        DWORD at = frames / 2, to = at;
        CUndoStreamEdit* paste = stream.PasteSelection(at, to);
        double pasteTime = Seconds(start);
        // The whole file's peaks, each read after a sequential read of the stream's file.
        struct Pair {
            double peaks, read;
        };
        std::vector<Pair> pairs;
        for (int round = 0; round < 3; ++round) {
            double before =
                TimeRead(zel::paths::Resolve(stream.GetPath().GetString()).value_or(""));
            stream.InvalidateOverviewPeaks();
            start = Clock::now();
            stream.PrepareOverviewPeaks(0, stream.GetLength() - 1, 400);
            pairs.push_back({Seconds(start), before});
        }
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
            return a.peaks * b.read < b.peaks * a.read;
        });
        if (!cut || !paste || stream.GetLength() != frames || !stream.CurrentLeft()) {
            fprintf(stderr, "an edit failed\n");
            status = 1;
        }
        printf("file: %u frames, %.1f MB\n", frames, frames * 4 / 1048576.0);
        Report("cut of ten seconds vs cp", cutTime, cp, smoke);
        Report("paste vs cp", pasteTime, cp, smoke);
        Report("whole-file peaks vs read", pairs[1].peaks, pairs[1].read, smoke);
        delete paste;
        delete cut;
    }
    OleSetClipboard(nullptr);
    std::filesystem::remove(file);
    OleUninitialize();
    if (!smoke && misses) printf("%d of 3 ratios above 1.5\n", misses);
    return status;
}
