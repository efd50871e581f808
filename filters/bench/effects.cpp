// Ten minutes of 44.1 kHz 16-bit stereo through each in-place effect (source -> effect ->
// null renderer, rendering at once), beside memcpy of the same bytes (a copy right before each
// graph run; the ratio is the median of the three runs') and the nearest sox effect on the same
// file, all in one run. Prints MB/s and both ratios and names every miss
// of the targets: each effect faster than its sox equivalent, and the five simple ones
// (volume, DC offset, linear fade, inverter, distortion) within 3x of memcpy. An argument
// runs only the effects whose names contain it.
#include <initguid.h>

#include <stdlib.h>
#include <streams.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dcoffset/vdcoffset.h"
#include "distort/vdistort.h"
#include "fade/vfade.h"
#include "grapheq/vgrapheq.h"
#include "invert/vinvert.h"
#include "noisegate/vnoisegate.h"
#include "volume/vvolume.h"

// The file source, when its library is installed beside these.
DEFINE_GUID(CLSID_QFileSource, 0x8FD7B541, 0xF184, 0x11D0, 0xB1, 0x11, 0x44, 0x45, 0x53, 0x54, 0x00,
            0x00);
DEFINE_GUID(CLSID_BenchSource, 0x3C6A1F40, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21, 0x7B,
            0x02);
DEFINE_GUID(CLSID_BenchSink, 0x3C6A1F41, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21, 0x7B,
            0x02);

CFactoryTemplate g_Templates[1] = {{u"bench", &CLSID_BenchSink, nullptr, nullptr, nullptr}};
// A count of zero offers no class to the base classes' factory code, which refers to both names at
// link time. The array still has one entry because standard C++ has no arrays of length zero.
int g_cTemplates = 0;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const DWORD kRate = 44100;
// A frame is two channels of two bytes, so the block align is 4 and the byte rate 44100 * 4 =
// 176400. The source pin offers this format and WriteWave puts its first 16 bytes into the file,
// so both source kinds carry the same sound.
const WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};

// Serves the bytes from memory in 64 KB samples, copying them as a file reader would.
class CMemoryStream;
class CMemorySource : public CSource {
  public:
    explicit CMemorySource(const std::vector<BYTE>* data);
    // Borrowed, not copied: the vector must outlive the filter and keep its size while a graph
    // runs, since the pin reads straight from it on its worker thread.
    const std::vector<BYTE>* m_data;
};
class CMemoryStream : public CSourceStream {
  public:
    CMemoryStream(HRESULT* phr, CMemorySource* filter)
        : CSourceStream(TEXT("memory"), phr, filter, u"Output"), m_source(filter) {}
    HRESULT GetMediaType(CMediaType* pmt) override {
        return CreateAudioMediaType(&kFormat, pmt, TRUE);
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* req) override {
        // Starting from the request keeps a prefix that the other side asked for; count, size and
        // alignment are overwritten. 65536 bytes hold 16384 whole 4-byte frames, so a full buffer
        // of that size ends on a frame boundary.
        ALLOCATOR_PROPERTIES want = *req, got{};
        want.cBuffers = 4;
        want.cbBuffer = 65536;
        want.cbAlign = 1;
        return alloc->SetProperties(&want, &got);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        const auto& data = *m_source->m_data;
        // S_FALSE makes CSourceStream send the end of stream, which RunGraph needs to get its
        // EC_COMPLETE. With 64 KB buffers the 105,840,000 bytes of main go out as 1614 full
        // samples and one of 64,896 bytes, and the call after that ends here.
        if (m_at >= data.size()) return S_FALSE;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        size_t n = std::min<size_t>(static_cast<size_t>(sample->GetSize()), data.size() - m_at);
        memcpy(p, data.data() + m_at, n);
        sample->SetActualDataLength(static_cast<long>(n));
        m_at += n;
        return S_OK;
    }
    HRESULT OnThreadStartPlay() override {
        // Runs on the worker thread at each start of play, before the first FillBuffer, so a
        // source that is started again begins at the first byte.
        m_at = 0;
        return S_OK;
    }

  private:
    CMemorySource* m_source;
    size_t m_at = 0;
};
CMemorySource::CMemorySource(const std::vector<BYTE>* data)
    : CSource(TEXT("memory source"), nullptr, CLSID_BenchSource), m_data(data) {
    HRESULT hr = S_OK;
    // The result of new is not kept because the CSourceStream constructor adds the pin to its
    // CSource, which then owns and deletes it. The body stands down here because it needs the
    // complete stream class.
    new CMemoryStream(&hr, this);
}

// Takes any audio and renders every sample at once.
class CNullSink : public CBaseRenderer {
  public:
    CNullSink() : CBaseRenderer(CLSID_BenchSink, TEXT("null"), nullptr, &m_hr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return *mt->Type() == MEDIATYPE_Audio ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    // S_OK tells the base renderer to draw without waiting for the sample's time stamp. A success
    // value of S_FALSE would make it schedule the sample on the clock instead.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
        return S_OK;
    }

  private:
    HRESULT m_hr = S_OK;
};

// Gives the filter's pin at a zero-based place in its enumeration, or null if the enumeration is
// shorter. The pin comes with a reference that the caller must release. RunGraph takes pin 0 of an
// effect as its input and pin 1 as its output.
IPin* Pin(IBaseFilter* f, int index) {
    IEnumPins* e = nullptr;
    IPin* p = nullptr;
    f->EnumPins(&e);
    if (index) e->Skip(static_cast<ULONG>(index));
    e->Next(1, &p, nullptr);
    e->Release();
    return p;
}

// Loads the module just long enough to call its DllRegisterServer. A missing library and a missing
// entry point both give E_FAIL, which main treats as fatal but MakeSource takes as a sign to use
// memory.
HRESULT Register(const char* module) {
    HMODULE h = LoadLibraryA(module);
    if (!h) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
    HRESULT hr = entry ? entry() : E_FAIL;
    FreeLibrary(h);
    return hr;
}

// A source on the file when the file source is there, else on the bytes in memory.
IBaseFilter* MakeSource(const std::string& path, const std::vector<BYTE>* data, bool* fromFile) {
    IBaseFilter* f = nullptr;
    if (SUCCEEDED(Register("qfilesource.ax")) &&
        SUCCEEDED(CoCreateInstance(CLSID_QFileSource, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, reinterpret_cast<void**>(&f)))) {
        IFileSourceFilter* load = nullptr;
        // The path is turned into a DOS path on drive Z, so /tmp/a/in.wav becomes Z:\tmp\a\in.wav.
        std::u16string name = u"Z:";
        for (char c : path) name += static_cast<char16_t>(c == '/' ? '\\' : c);
        if (SUCCEEDED(f->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load))) &&
            SUCCEEDED(load->Load(name.c_str(), nullptr))) {
            load->Release();
            *fromFile = true;
            return f;
        }
        // Either step may have failed, so load can still be null here. Dropping the filter as well
        // leaves nothing of the attempt behind before the memory source takes over.
        if (load) load->Release();
        f->Release();
    }
    *fromFile = false;
    auto* m = new CMemorySource(data);
    // A filter made with new starts at zero references, while CoCreateInstance hands out one. This
    // AddRef evens that out, so the caller releases the result once in either case.
    m->AddRef();
    return m;
}

// Seconds to run the whole stream through the effect (best of three).
// Runs the graph three times, each right after one run of `reference`; gives the best time
// and, in `vsReference`, the median of each run's time over its reference's, so that a load
// that comes and goes weighs on both sides alike.
double RunGraph(REFCLSID effect, const std::function<void(IUnknown*)>& configure,
                const std::string& path, const std::vector<BYTE>& data, bool* fromFile,
                const std::function<double()>& reference, double* vsReference) {
    double best = 1e9;
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        // Graph, effect, source and sink are built anew for each round, so no round inherits
        // stream position or filter state from the one before. Building them lies outside the
        // measured time.
        IGraphBuilder* graph = nullptr;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&graph));
        IBaseFilter* fx = nullptr;
        if (FAILED(CoCreateInstance(effect, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&fx)))) {
            fprintf(stderr, "effect not created\n");
            exit(1);
        }
        configure(fx);
        IBaseFilter* source = MakeSource(path, &data, fromFile);
        auto* sink = new CNullSink;
        sink->AddRef();
        graph->AddFilter(source, u"source");
        graph->AddFilter(fx, u"effect");
        graph->AddFilter(sink, u"sink");
        // These three pins carry references and are released at the end of the round. The sink's
        // pin comes from GetPin below, which adds no reference, so it must not be released.
        IPin *so = Pin(source, 0), *fi = Pin(fx, 0), *fo = Pin(fx, 1);
        if (FAILED(graph->ConnectDirect(so, fi, nullptr)) ||
            FAILED(graph->ConnectDirect(fo, sink->GetPin(0), nullptr))) {
            fprintf(stderr, "graph not connected\n");
            exit(1);
        }
        IMediaFilter* mf = nullptr;
        graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
        mf->SetSyncSource(nullptr);  // no clock: nothing waits for its time
        mf->Release();
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        // The copy is timed after the graph is built and directly before Run, so that both halves
        // of the ratio see nearly the same machine load.
        double referenceTime = reference();
        auto t = Clock::now();
        control->Run();
        long code = 0;
        LONG_PTR a, b;
        // Run does not wait for the stream to finish, so this thread blocks until an event ends
        // it. Other events are freed and passed over. The clock is read right after the loop,
        // before Stop, which keeps the teardown out of the result.
        while (events->GetEvent(&code, &a, &b, INFINITE) == S_OK) {
            events->FreeEventParams(code, a, b);
            if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) break;
        }
        double elapsed = Seconds(t);
        best = std::min(best, elapsed);
        ratios.push_back(elapsed / referenceTime);
        control->Stop();
        if (code != EC_COMPLETE) {
            fprintf(stderr, "graph ended with event %ld\n", code);
            exit(1);
        }
        for (IUnknown* u :
             {static_cast<IUnknown*>(so), static_cast<IUnknown*>(fi), static_cast<IUnknown*>(fo),
              static_cast<IUnknown*>(control), static_cast<IUnknown*>(events)})
            u->Release();
        graph->Release();
        fx->Release();
        source->Release();
        sink->Release();
    }
    // With three ratios the middle one has index 3 / 2 = 1: 2.1, 5.0 and 2.4 sort to 2.1, 2.4, 5.0
    // and give 2.4, so one disturbed round does not decide the outcome. The best time may come
    // from a different round.
    std::sort(ratios.begin(), ratios.end());
    *vsReference = ratios[ratios.size() / 2];
    return best;
}

double Sox(const std::string& args) {
    double best = 1e9;
    for (int round = 0; round < 2; ++round) {
        auto t = Clock::now();
        // The time covers the whole command, including process start and reading the file. -D
        // turns dither off, so sox does no extra work on the samples, and -V1 keeps it quiet. A
        // failed command ends the benchmark, as its time would mean nothing.
        if (std::system(("sox -D -V1 " + args).c_str()) != 0) {
            fprintf(stderr, "sox failed: %s\n", args.c_str());
            exit(1);
        }
        best = std::min(best, Seconds(t));
    }
    return best;
}

void WriteWave(const std::string& path, const std::vector<BYTE>& data) {
    std::ofstream f(path, std::ios::binary);
    auto put = [&](const void* p, size_t n) {
        f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    };
    // The RIFF size counts everything after its own field: "WAVE" (4), the fmt chunk (8 + 16), the
    // data header (8) and the samples. For 105,840,000 bytes of samples that is 105,840,036.
    DWORD fmtSize = 16, size = static_cast<DWORD>(data.size()), riff = 4 + 8 + 16 + 8 + size;
    put("RIFF", 4), put(&riff, 4), put("WAVE", 4), put("fmt ", 4), put(&fmtSize, 4);
    put(&kFormat, 16), put("data", 4), put(&size, 4), put(data.data(), data.size());
}

template <class I>
I* Params(IUnknown* fx, REFIID iid) {
    I* p = nullptr;
    fx->QueryInterface(iid, reinterpret_cast<void**>(&p));
    p->Release();  // the filter keeps it alive
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // An argument picks the effects whose names contain it.
    const std::string only = argc > 1 ? argv[1] : "";
    auto dir = std::filesystem::temp_directory_path() / ("zelbench-fx-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "root");
    // A ZEL_ROOT from the caller is kept; otherwise the variable points into this process's own
    // directory. It is set before COM starts and before the first module registers.
    if (!getenv("ZEL_ROOT")) setenv("ZEL_ROOT", (dir / "root").c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (const char* lib : {"qfxvolume.ax", "qfxdcoffset.ax", "qfxfade.ax", "qfxinvert.ax",
                            "qfxdistort.ax", "qfxnoisegate.ax", "qfxgrapheq.ax"})
        if (FAILED(Register(lib))) {
            fprintf(stderr, "%s not registered\n", lib);
            return 1;
        }

    const DWORD frames = kRate * 600;
    std::vector<BYTE> pcm(size_t{frames} * 4);
    for (DWORD i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // The peak is at most 12000 + 6000 + 300 = 18300, well inside 16 bits. The last part
            // is a remainder of 0 to 600 less 300; the unsigned product wraps for large i, which
            // leaves the remainder in that range. The channels differ in their first sine.
            auto v = static_cast<int16_t>(12000 * std::sin(i * (0.031 + 0.017 * c)) +
                                          6000 * std::sin(i * 0.0007) + (i * 7919 % 601) - 300);
            // Channels are interleaved: frame 1, channel 1 is sample 1 * 2 + 1 = 3 and starts at
            // byte 6.
            memcpy(&pcm[(size_t{i} * 2 + c) * 2], &v, 2);
        }
    std::string path = (dir / "in.wav").string();
    WriteWave(path, pcm);
    const double mb = pcm.size() / 1e6;

    std::vector<BYTE> copy(pcm.size());
    auto copyOnce = [&] {
        auto t = Clock::now();
        memcpy(copy.data(), pcm.data(), pcm.size());
        return Seconds(t);
    };
    double memcpyTime = 1e9;
    // This best of five serves only the heading line. The limit of 3x is checked against the
    // copies that RunGraph times beside each of its runs.
    for (int round = 0; round < 5; ++round) memcpyTime = std::min(memcpyTime, copyOnce());
    printf("10 min 44.1 kHz 16-bit stereo, %.1f MB; memcpy %.0f MB/s\n", mb, mb / memcpyTime);

    std::string eq;
    // Builds one chain of ten one-octave bands at 3 dB each. Every piece begins with a space, and
    // the table below drops the first one with substr(1).
    for (double f : {31.25, 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0})
        eq += " equalizer " + std::to_string(f) + " 1o 3";
    struct Effect {
        const char* name;
        CLSID clsid;
        std::function<void(IUnknown*)> configure;
        std::string sox;
        bool simple;
    };
    const Effect effects[] = {
        {"volume 50 %", CLSID_VolumeControl,
         [](IUnknown* f) { Params<IVVolumeParams>(f, IID_IVVolumeParams)->put_Gain(50); },
         "vol 0.5", true},
        {"DC offset", CLSID_DcOffset,
         [](IUnknown* f) {
             auto* p = Params<IVDcOffsetParams>(f, IID_IVDcOffsetParams);
             p->put_LeftOffset(100);
             p->put_RightOffset(-100);
         },
         "dcshift 0.003", true},
        {"linear fade", CLSID_Fade,
         [](IUnknown* f) {
             auto* p = Params<IVFadeParams>(f, IID_IVFadeParams);
             p->put_StartLevel(0);
             p->put_EndLevel(100);
             p->put_Curve(0);
             p->put_Time(600000);
         },
         "fade t 600", true},
        {"inverter", CLSID_Inverter, [](IUnknown*) {}, "vol -1", true},
        {"distortion", CLSID_Distortion, [](IUnknown*) {}, "overdrive", true},
        {"noise gate", CLSID_NoiseGate, [](IUnknown*) {},
         "compand .005,.005 -inf,-50.1,-inf,-50,-50 0 -90", false},
        {"graphic EQ", CLSID_GraphicEq, [](IUnknown*) {}, eq.substr(1), false},
    };
    int misses = 0;
    bool fromFile = false;
    for (const Effect& e : effects) {
        // The match is on case and on any part of the name: "fade" picks "linear fade", "Fade"
        // picks nothing. If no name matches, no row is printed and the summary reports memory and
        // 0 misses.
        if (!only.empty() && std::string(e.name).find(only) == std::string::npos) continue;
        double vsMemcpy = 0;
        double ours = RunGraph(e.clsid, e.configure, path, pcm, &fromFile, copyOnce, &vsMemcpy);
        double sox = Sox(path + " -t null - " + e.sox);
        // Both times are for the same sound, so their quotient is the speed-up: 1.2 s for sox
        // against 0.3 s here gives 4.0. Equal times give 1 and count as a miss.
        double vsSox = sox / ours;
        printf(
            "%-12s %8.0f MB/s  %5.1fx memcpy time  sox %7.0f MB/s (%s)  %5.1fx faster than sox\n",
            e.name, mb / ours, vsMemcpy, mb / sox, e.sox.substr(0, 20).c_str(), vsSox);
        if (vsSox <= 1) {
            printf("  MISS: %s is not faster than sox\n", e.name);
            ++misses;
        }
        if (e.simple && vsMemcpy > 3) {
            printf("  MISS: %s is not within 3x of memcpy\n", e.name);
            ++misses;
        }
    }
    // Misses are only reported; the exit status stays 0. The source named is the one that the last
    // graph used.
    printf("source: %s; %d target(s) missed\n", fromFile ? "file source" : "memory", misses);
    CoUninitialize();
    std::filesystem::remove_all(dir);
    return 0;
}
