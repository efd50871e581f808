// A filter library registered by the tool: its COM keys and filter data, the graph manager
// inserting its converter between two pins that do not agree, and its removal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "filters/spyfilters.h"
#include "graphspy.h"
#include "regserver.h"

using namespace zelspy;

namespace {

// Runs the tool that lies beside the test program, found through /proc/self/exe so that the
// working directory does not matter. The arguments go through the shell as they stand. Returns the
// exit code, or -1 when the process did not exit normally, for example when a signal ended it.
int RunRegsvr32(const std::string& args) {
    auto tool = std::filesystem::canonical("/proc/self/exe").parent_path() / "regsvr32.exe";
    int status = std::system((tool.string() + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the path of a class key below HKEY_CLASSES_ROOT. CHARS_IN_GUID includes the terminator,
// and rest must bring its own leading backslash.
std::u16string Key(REFCLSID clsid, const char16_t* rest = u"") {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    return std::u16string(u"CLSID\\") + text + rest;
}

bool HasKey(const std::u16string& subkey) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::u16string String(const std::u16string& subkey, const char16_t* name) {
    char16_t buffer[260] = {};
    // Leaves the last of the 260 characters out of the read. It stays zero, so the result is
    // terminated even if the stored value is not.
    DWORD size = sizeof buffer - 2, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<none>";
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return buffer;
}

// A missing key gives 0xFFFFFFFF and a missing value gives 0; neither equals a value the test
// looks for.
DWORD Dword(const std::u16string& subkey, const char16_t* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

// The tool runs as a process of its own, so what is read here has really reached the shared
// registry. Registration and removal are checked in one test because the second half needs the
// keys written by the first.
TEST(Registration, ToolWritesClassKeysAndFilterDataAndRemovesThem) {
    ASSERT_EQ(0, RunRegsvr32("/s ZSPYFILT.DLL"));
    EXPECT_EQ(u"Spy Converter", String(Key(CLSID_SpyConverter), nullptr));
    // Looks for the file name inside the value, so a path in front of it is allowed.
    EXPECT_NE(std::u16string::npos,
              String(Key(CLSID_SpyConverter, u"\\InprocServer32"), nullptr).find(u"ZSPYFILT.DLL"));
    EXPECT_EQ(u"Both", String(Key(CLSID_SpyConverter, u"\\InprocServer32"), u"ThreadingModel"));
    EXPECT_EQ(DWORD(MERIT_NORMAL), Dword(Key(CLSID_SpyConverter), u"Merit"));
    EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), Dword(Key(CLSID_SpyDoNotUse), u"Merit"));
    // 1 is PINDIR_OUTPUT.
    EXPECT_EQ(1u, Dword(Key(CLSID_SpyConverter, u"\\Pins\\Output"), u"Direction"));
    // Media types are stored as nested keys, the major type above its subtype.
    EXPECT_TRUE(HasKey(Key(CLSID_SpyConverter,
                           u"\\Pins\\Input\\Types\\{73647561-0000-0010-8000-00AA00389B71}"
                           u"\\{00000001-0000-0010-8000-00AA00389B71}")));
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(CLSID_SpyConverter, text, CHARS_IN_GUID);
    // Besides its class key, each filter has an entry under Filter, which must also be gone after
    // the removal below.
    EXPECT_EQ(u"Spy Converter", String(std::u16string(u"Filter\\") + text, nullptr));

    ASSERT_EQ(0, RunRegsvr32("/s /u ZSPYFILT.DLL"));
    EXPECT_FALSE(HasKey(Key(CLSID_SpyConverter)));
    EXPECT_FALSE(HasKey(Key(CLSID_SpyDoNotUse)));
    EXPECT_FALSE(HasKey(std::u16string(u"Filter\\") + text));
}

TEST(Registration, ConnectInsertsARegisteredConverterButNeverADoNotUseFilter) {
    zeltest::ComScope com;
    // Registers the library for itself instead of relying on the test above, which ends by
    // removing it.
    ASSERT_EQ(S_OK, zeltest::RegisterServer("ZSPYFILT.DLL"));
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    CallLog log;
    std::vector<BYTE> data{0, 128, 255, 64};
    // The graph's references keep both filters alive, so these pointers are valid until graph is
    // released.
    auto* source = new SpySource(&log, AudioType(22050, 8, 1), {data});
    auto* sink = new SpySink(&log, {AudioType(44100, 16, 2)});
    graph->AddFilter(source, u"source");
    graph->AddFilter(sink, u"sink");
    // The source has 22050/8/1 and the sink takes only 44100/16/2. No direct connection is
    // possible, so success means that a filter was put in between.
    ASSERT_EQ(S_OK, graph->Connect(source->GetPin(0), sink->GetPin(0)));

    IEnumFilters* filters = nullptr;
    ASSERT_EQ(S_OK, graph->EnumFilters(&filters));
    std::vector<CLSID> classes;
    IBaseFilter* f = nullptr;
    // Next returns each filter with a reference, which is released once its class is noted.
    while (filters->Next(1, &f, nullptr) == S_OK) {
        CLSID clsid;
        f->GetClassID(&clsid);
        classes.push_back(clsid);
        f->Release();
    }
    filters->Release();
    EXPECT_EQ(1, std::count(classes.begin(), classes.end(), CLSID_SpyConverter));
    EXPECT_EQ(0, std::count(classes.begin(), classes.end(), CLSID_SpyDoNotUse));

    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    ASSERT_EQ(S_OK, control->Run());
    long code = 0;
    LONG_PTR p1, p2;
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
    EXPECT_EQ(EC_COMPLETE, code);
    std::vector<short> expected;
    // Twice the rate and two channels turn each input byte into four equal 16-bit values. Silence
    // at 128 becomes 0, while 0 becomes -32768, 255 becomes 32512 and 64 becomes -16384.
    for (BYTE b : data)
        for (int k = 0; k < 4; k++) expected.push_back(short((b - 128) * 256));
    auto bytes = sink->Bytes();
    // The sizes must agree, here 16 values or 32 bytes, before memcmp may read that many bytes
    // from both.
    ASSERT_EQ(expected.size() * 2, bytes.size());
    EXPECT_EQ(0, memcmp(expected.data(), bytes.data(), bytes.size()));
    control->Stop();
    control->Release();
    events->Release();
    // Zero shows that neither the inserted converter nor the spies still hold the graph.
    EXPECT_EQ(0u, graph->Release());
}

}  // namespace
