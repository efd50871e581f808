// Shared pieces of the outside filters' tests: files on drive C: made and read on the host
// (sox writes them, libsndfile reads them), and a graph that reads a WAVE file through the
// system's source filter and WAVE parser, positioned in samples, into a filter of the test.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphspy.h"
#include "regserver.h"
#include "zel/machine.h"

namespace filtertest {

inline std::filesystem::path HostPath(const std::string& name) {
    auto dir = zel::machine().DriveC() / "TEMP";
    std::filesystem::create_directories(dir);
    return dir / name;
}
inline std::u16string WindowsPath(const std::string& name) {
    std::u16string s = u"C:\\TEMP\\";
    for (char c : name) s += char16_t(c);
    return s;
}
inline std::vector<BYTE> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const std::filesystem::path& p, const std::vector<BYTE>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Runs sox with the arguments, file names taken in the C:\TEMP folder on the host.
inline int Sox(const std::string& args) {
    return std::system(
        ("cd '" + HostPath("").string() + "' && sox -V1 " + args + " 2>/dev/null").c_str());
}

// A chunk of a RIFF file found by walking its chunks; empty when absent.
inline std::vector<BYTE> Chunk(const std::vector<BYTE>& file, const char* tag) {
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        uint32_t size = file[pos + 4] | file[pos + 5] << 8 | file[pos + 6] << 16 |
                        uint32_t(file[pos + 7]) << 24;
        size_t end = std::min(file.size(), pos + 8 + size);
        if (memcmp(&file[pos], tag, 4) == 0)
            return std::vector<BYTE>(file.begin() + long(pos + 8), file.begin() + long(end));
        pos += 8 + size + (size & 1);
    }
    return {};
}

// What libsndfile reads of a file: its frame count and channels, and its samples as 16-bit.
struct Sound {
    bool opened = false;
    sf_count_t frames = 0;
    int channels = 0, rate = 0, format = 0;
    std::vector<short> samples;
};
inline Sound ReadSound(const std::filesystem::path& p) {
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) return s;
    s.opened = true;
    s.frames = info.frames;
    s.channels = info.channels;
    s.rate = info.samplerate;
    s.format = info.format;
    s.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

inline IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION want) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == want) break;
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
    return pin;
}

// A graph manager with a WAVE file's source and parser in it. Filters added with Add are
// released with the graph.
class Graph {
  public:
    Graph() {
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    }
    ~Graph() {
        for (IBaseFilter* f : filters) f->Release();
        if (graph) graph->Release();
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    IBaseFilter* Add(REFCLSID clsid, const char16_t* name) {
        IBaseFilter* f = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(&f));
        EXPECT_EQ(S_OK, hr);
        if (FAILED(hr)) return nullptr;
        EXPECT_EQ(S_OK, graph->AddFilter(f, name));
        filters.push_back(f);
        return f;
    }
    // The source filter and WAVE parser for a file; the parser's output pin (caller releases).
    IPin* Source(const std::u16string& path) {
        IBaseFilter* reader = nullptr;
        HRESULT hr = graph->AddSourceFilter(path.c_str(), nullptr, &reader);
        EXPECT_EQ(S_OK, hr);
        if (FAILED(hr)) return nullptr;
        filters.push_back(reader);
        IBaseFilter* parser = Add(CLSID_WAVEParser, u"parser");
        IPin* out = FirstPin(reader, PINDIR_OUTPUT);
        IPin* in = FirstPin(parser, PINDIR_INPUT);
        EXPECT_EQ(S_OK, graph->ConnectDirect(out, in, nullptr));
        out->Release();
        in->Release();
        return FirstPin(parser, PINDIR_OUTPUT);
    }
    HRESULT ConnectDirect(IBaseFilter* from, IBaseFilter* to) {
        IPin* out = FirstPin(from, PINDIR_OUTPUT);
        IPin* in = FirstPin(to, PINDIR_INPUT);
        HRESULT hr = graph->ConnectDirect(out, in, nullptr);
        out->Release();
        in->Release();
        return hr;
    }
    HRESULT ConnectDirect(IPin* out, IBaseFilter* to) {
        IPin* in = FirstPin(to, PINDIR_INPUT);
        HRESULT hr = graph->ConnectDirect(out, in, nullptr);
        in->Release();
        return hr;
    }
    // Positions first..last in samples and runs to the first event; its code.
    long Run(LONGLONG first, LONGLONG last) {
        EXPECT_EQ(S_OK, zelspy::SetSamplePositions(graph, first, last));
        return zelspy::RunToFirstEvent(graph);
    }
    long Run() { return zelspy::RunToFirstEvent(graph); }

    IGraphBuilder* graph = nullptr;
    std::vector<IBaseFilter*> filters;
};

}  // namespace filtertest
