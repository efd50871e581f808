// Helpers for the filter libraries' tests: a filter registered and created by CLSID in a graph
// between a spy source and a spy sink, buffers run through it, the scalar-path switch, and the
// filter's property page shown in the standard property frame under the modal script hook.
#pragma once
#include <commctrl.h>
#include <gtest/gtest.h>
#include <olectl.h>
#include <stdlib.h>
#include <streams.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "graphspy.h"
#include "regserver.h"
#include "zel/testing.h"

namespace qfxtest {

// Hides MMX from the filters' processor check for the life of the scope, so the scalar paths
// run on this machine.
class ScalarPaths {
  public:
    explicit ScalarPaths(bool on = true) {
        if (on) setenv("ZEL_FILTERS_SCALAR", "1", 1);
    }
    ~ScalarPaths() { unsetenv("ZEL_FILTERS_SCALAR"); }
};

// Hides the 512-bit vector extension for the life of the scope, so the 256-bit block loops
// run on a machine that has both.
class NarrowVectors {
  public:
    explicit NarrowVectors(bool on = true) {
        if (on) setenv("ZEL_FILTERS_NO512", "1", 1);
    }
    ~NarrowVectors() { unsetenv("ZEL_FILTERS_NO512"); }
};

// The pin of a filter by index (a new reference).
inline IPin* PinOf(IBaseFilter* filter, int index) {
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    if (index > 0) pins->Skip(static_cast<ULONG>(index));
    if (pins->Next(1, &pin, nullptr) != S_OK) pin = nullptr;
    pins->Release();
    return pin;
}

// One filter of a library in a graph of its own.
class FilterGraph {
  public:
    FilterGraph(const char* module, REFCLSID clsid) {
        EXPECT_EQ(S_OK, zeltest::RegisterServer(module));
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&filter)));
        if (graph && filter) {
            EXPECT_EQ(S_OK, graph->AddFilter(filter, u"effect"));
        }
    }
    ~FilterGraph() {
        if (graph) graph->Release();
        if (filter) filter->Release();
        if (source) source->Release();
        if (sink) sink->Release();
    }
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    template <class I>
    I* Query(REFIID iid) {
        I* p = nullptr;
        filter->QueryInterface(iid, reinterpret_cast<void**>(&p));
        if (p) p->Release();  // the filter lives as long as this object
        return p;
    }

    // Adds a spy source of `buffers` in `type` and connects it to the filter's input.
    HRESULT ConnectSource(const CMediaType& type, std::vector<std::vector<BYTE>> buffers) {
        source = new zelspy::SpySource(&log, type, std::move(buffers));
        source->AddRef();
        HRESULT hr = graph->AddFilter(source, u"source");
        if (FAILED(hr)) return hr;
        IPin* in = PinOf(filter, 0);
        hr = graph->ConnectDirect(source->GetPin(0), in, nullptr);
        if (in) in->Release();
        return hr;
    }
    // Adds a spy sink (taking `accepted`, or any audio) and connects the filter's output to it.
    HRESULT ConnectSink(std::vector<CMediaType> accepted = {}) {
        sink = new zelspy::SpySink(&log, std::move(accepted));
        sink->AddRef();
        HRESULT hr = graph->AddFilter(sink, u"sink");
        if (FAILED(hr)) return hr;
        IPin* out = PinOf(filter, 1);
        hr = graph->ConnectDirect(out, sink->GetPin(0), nullptr);
        if (out) out->Release();
        return hr;
    }
    // Source, filter and sink connected, run to the end; the bytes the sink received.
    std::vector<BYTE> RunThrough(const CMediaType& type, std::vector<std::vector<BYTE>> buffers) {
        EXPECT_EQ(S_OK, ConnectSource(type, std::move(buffers)));
        EXPECT_EQ(S_OK, ConnectSink());
        return Run();
    }
    // Runs the connected graph to its first event (expected EC_COMPLETE); the bytes received.
    std::vector<BYTE> Run(long expected = EC_COMPLETE) {
        EXPECT_EQ(expected, zelspy::RunToFirstEvent(graph));
        return sink ? sink->Bytes() : std::vector<BYTE>{};
    }

    zelspy::CallLog log;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* filter = nullptr;
    zelspy::SpySource* source = nullptr;
    zelspy::SpySink* sink = nullptr;
};

// Splits bytes into buffers of the given sizes (the rest in a last buffer).
inline std::vector<std::vector<BYTE>> Split(const std::vector<BYTE>& bytes,
                                            std::vector<size_t> sizes) {
    std::vector<std::vector<BYTE>> out;
    size_t at = 0;
    for (size_t n : sizes) {
        if (at >= bytes.size()) break;
        n = std::min(n, bytes.size() - at);
        out.emplace_back(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at + n));
        at += n;
    }
    if (at < bytes.size()) out.emplace_back(bytes.begin() + static_cast<long>(at), bytes.end());
    return out;
}

// Splits bytes into buffers of `size` bytes (the last one shorter when they do not divide).
inline std::vector<std::vector<BYTE>> Chunks(const std::vector<BYTE>& bytes, size_t size) {
    std::vector<std::vector<BYTE>> out;
    for (size_t at = 0; at < bytes.size(); at += size)
        out.emplace_back(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(std::min(bytes.size(), at + size)));
    return out;
}

inline std::vector<BYTE> Bytes16(const std::vector<int16_t>& s) {
    std::vector<BYTE> b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = static_cast<BYTE>(s[i]);
        b[2 * i + 1] = static_cast<BYTE>(static_cast<uint16_t>(s[i]) >> 8);
    }
    return b;
}
inline std::vector<int16_t> Samples16(const std::vector<BYTE>& b) {
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}
// Reproducible noise covering the whole sample range, extremes included.
inline std::vector<int16_t> Noise16(size_t n, uint32_t seed = 1) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = static_cast<int16_t>(seed >> 16);
    }
    if (n > 0) s[0] = -32768;
    if (n > 1) s[n - 1] = 32767;
    return s;
}
inline std::vector<BYTE> Noise8(size_t n, uint32_t seed = 1) {
    std::vector<BYTE> s(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = static_cast<BYTE>(seed >> 24);
    }
    if (n > 0) s[0] = 0;
    if (n > 1) s[n - 1] = 255;
    return s;
}

// The filter's (first) property page in the standard property frame; `script` runs while it
// is shown, with the frame and the page's dialog (the window holding control `controlId`), and
// must close the frame.
// Returns what the frame call returned.
inline HRESULT ShowPage(IUnknown* object, int controlId,
                        const std::function<void(HWND frame, HWND page)>& script) {
    ISpecifyPropertyPages* specify = nullptr;
    HRESULT hr =
        object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
    if (FAILED(hr)) return hr;
    CAUUID pages{};
    hr = specify->GetPages(&pages);
    specify->Release();
    if (FAILED(hr)) return hr;
    struct Search {
        int id;
        HWND found;
    };
    zel::user::testing::SetModalHandler([&](HWND frame) {
        Search search{controlId, nullptr};
        EnumChildWindows(
            frame,
            [](HWND w, LPARAM lp) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lp);
                if (GetDlgCtrlID(w) != s->id) return TRUE;
                s->found = GetParent(w);
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        EXPECT_NE(nullptr, search.found) << "no control " << controlId;
        if (search.found) script(frame, search.found);
    });
    hr = OleCreatePropertyFrame(nullptr, 0, 0, u"Effect", 1, &object, pages.cElems, pages.pElems, 0,
                                0, nullptr);
    zel::user::testing::SetModalHandler(nullptr);
    CoTaskMemFree(pages.pElems);
    return hr;
}

// A path for a test's PNG, in the test's machine root.
inline std::string SnapshotPath(const char* name) {
    const char* root = getenv("ZEL_ROOT");
    return (std::filesystem::path(root ? root : "/tmp") / name).string();
}

// Raw PCM through a sox effect chain without dither (8-bit unsigned, 16-bit signed); the
// output bytes, empty when sox failed.
inline std::vector<BYTE> Sox(const std::vector<BYTE>& input, int bits, int channels, int rate,
                             const std::string& effects, const std::string& inputOptions = "") {
    auto dir = std::filesystem::path(SnapshotPath("sox"));
    std::filesystem::create_directories(dir);
    std::string raw = "-t raw -r " + std::to_string(rate) + " -e " +
                      (bits == 8 ? "unsigned" : "signed") + " -b " + std::to_string(bits) + " -c " +
                      std::to_string(channels);
    {
        std::ofstream f(dir / "in.raw", std::ios::binary);
        f.write(reinterpret_cast<const char*>(input.data()),
                static_cast<std::streamsize>(input.size()));
    }
    std::string cmd = "cd '" + dir.string() + "' && sox -D -V1 " + inputOptions + " " + raw +
                      " in.raw " + raw + " out.raw " + effects;
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream f(dir / "out.raw", std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace qfxtest
