// What every effect shares, seen on the volume filter: registration and its removal, the
// type negotiation around the agreed format, refused formats, pins and the page list.
#include "filtertest.h"
#include "vvolume.h"

using namespace qfxtest;
using zelspy::AudioType;

namespace {

// Reads a string value below HKEY_CLASSES_ROOT; a null name reads the key's default value. A key
// that cannot be opened, an absent value, a type other than REG_SZ and text too long for the
// buffer give "<missing>" alike, so a failed comparison shows that marker instead of an empty
// string.
std::u16string ReadString(const std::u16string& key, LPCWSTR name) {
    WCHAR buf[512] = {};
    DWORD size = sizeof buf, type = 0;
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return u"<missing>";
    LONG r = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : u"<missing>";
}
// Starts from 0xFFFFFFFF, which is what comes back when the key cannot be opened. The tests expect
// 0 for some values, so a default of 0 would let an absent key pass as a correct one.
DWORD ReadDword(const std::u16string& key, LPCWSTR name) {
    DWORD v = 0xFFFFFFFF, size = sizeof v, type = 0;
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return v;
    RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(h);
    return v;
}
bool KeyExists(const std::u16string& key) {
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Both paths are relative to HKEY_CLASSES_ROOT, the root the three helpers open. They are spelled
// out as text, so the registry is checked without going through the CLSID constants of the header.
const std::u16string kFilterKey = u"CLSID\\{DAFD1161-0FC0-11D0-B50B-008048B9AA2A}";
const std::u16string kPageKey = u"CLSID\\{DAFD1162-0FC0-11D0-B50B-008048B9AA2A}";

TEST(EffectShape, RegistersFilterAndPageAndRemovesThemAgain) {
    zeltest::ComScope com;
    ASSERT_EQ(S_OK, zeltest::RegisterServer("qfxvolume.ax"));
    EXPECT_EQ(u"Quorvel Volume Control", ReadString(kFilterKey, nullptr));
    EXPECT_EQ(u"Volume Control Property Page", ReadString(kPageKey, nullptr));
    // The filter and its page are two COM classes served by one library, so both need their own
    // server entry with the same threading model.
    for (const auto& key : {kFilterKey, kPageKey}) {
        EXPECT_EQ(u"Both", ReadString(key + u"\\InprocServer32", u"ThreadingModel"));
        std::u16string path = ReadString(key + u"\\InprocServer32", nullptr);
        // The stored path depends on where the library lies, so the check looks for the file name
        // inside it.
        EXPECT_NE(std::u16string::npos, path.find(u"qfxvolume.ax")) << key.size();
    }
    // 0x200000 is MERIT_DO_NOT_USE, the merit in the filter's setup data: automatic graph building
    // passes the filter over, and a program has to add it by its CLSID.
    EXPECT_EQ(0x200000u, ReadDword(kFilterKey, u"Merit"));
    // A pin's media types are registered as nested keys, major type and then subtype. Input and
    // output carry the same pair, so one suffix serves both checks.
    const std::u16string audioNull =
        u"\\Types\\{73647561-0000-0010-8000-00AA00389B71}\\{00000000-0000-0000-0000-000000000000}";
    // Direction is 0 for the input and 1 for the output, and ConnectsToPin of each pin names the
    // other one.
    EXPECT_EQ(0u, ReadDword(kFilterKey + u"\\Pins\\Input", u"Direction"));
    EXPECT_EQ(0u, ReadDword(kFilterKey + u"\\Pins\\Input", u"IsRendered"));
    EXPECT_EQ(u"Output", ReadString(kFilterKey + u"\\Pins\\Input", u"ConnectsToPin"));
    EXPECT_TRUE(KeyExists(kFilterKey + u"\\Pins\\Input" + audioNull));
    EXPECT_EQ(1u, ReadDword(kFilterKey + u"\\Pins\\Output", u"Direction"));
    EXPECT_EQ(u"Input", ReadString(kFilterKey + u"\\Pins\\Output", u"ConnectsToPin"));
    EXPECT_TRUE(KeyExists(kFilterKey + u"\\Pins\\Output" + audioNull));
    EXPECT_FALSE(KeyExists(kPageKey + u"\\Pins"));

    // The flag true turns the call into removal. What the first half found must be gone
    // afterwards, including the filter's entry under Filter, which lies outside the CLSID tree.
    ASSERT_EQ(S_OK, zeltest::RegisterServer("qfxvolume.ax", true));
    EXPECT_FALSE(KeyExists(kFilterKey));
    EXPECT_FALSE(KeyExists(kPageKey));
    EXPECT_FALSE(KeyExists(u"Filter\\{DAFD1161-0FC0-11D0-B50B-008048B9AA2A}"));
}

TEST(EffectShape, PinsPagesAndInterfaces) {
    zeltest::ComScope com;
    FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
    IPin* pin = nullptr;
    // FindPin takes the pin's id, "In" or "Out", which differs from the name "Input" or "Output"
    // that QueryPinInfo reports. A saved graph finds its pins by id, so changing one would break
    // it.
    ASSERT_EQ(S_OK, fg.filter->FindPin(u"In", &pin));
    PIN_INFO info{};
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    EXPECT_EQ(std::u16string(u"Input"), info.achName);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    // QueryPinInfo hands out a counted reference to the filter and FindPin one to the pin. Both
    // must be released here, or the filter would outlive the graph.
    info.pFilter->Release();
    pin->Release();
    ASSERT_EQ(S_OK, fg.filter->FindPin(u"Out", &pin));
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    EXPECT_EQ(std::u16string(u"Output"), info.achName);
    info.pFilter->Release();
    pin->Release();
    // Index 0 is the input and 1 the output, so null at 2 shows that there is no third pin.
    EXPECT_EQ(nullptr, PinOf(fg.filter, 2));

    auto* specify = fg.Query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    ASSERT_NE(nullptr, specify);
    CAUUID pages{};
    ASSERT_EQ(S_OK, specify->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_EQ(CLSID_VolumeControlPage, pages.pElems[0]);
    // GetPages allocates the array with the COM task allocator and the caller has to free it.
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(E_POINTER, specify->GetPages(nullptr));
    // The parameter interface answers for the same object.
    auto* params = fg.Query<IVVolumeParams>(IID_IVVolumeParams);
    // Going from the parameter interface back to IBaseFilter must give the very pointer the graph
    // holds; a separate object behind the parameters would fail here.
    IBaseFilter* back = nullptr;
    ASSERT_EQ(S_OK, params->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&back)));
    EXPECT_EQ(fg.filter, back);
    back->Release();
}

// Copies a type and gives the copy a format block of the stated length with zeros after the
// header. WAVEFORMATEX takes 18 bytes, so cbSize 2 goes with block 20 and cbSize 6 with block 24.
// The block must not be shorter than the header, or the memcpy would run past the vector.
CMediaType WithExtra(const CMediaType& base, WORD cbSize, ULONG block) {
    CMediaType mt(base);
    std::vector<BYTE> bytes(block, 0);
    memcpy(bytes.data(), base.Format(), sizeof(WAVEFORMATEX));
    reinterpret_cast<WAVEFORMATEX*>(bytes.data())->cbSize = cbSize;
    mt.SetFormat(bytes.data(), block);
    return mt;
}

TEST(EffectShape, TypesTheProcessorsCannotTakeAreRefusedAtConnection) {
    zeltest::ComScope com;
    auto with = [](WORD tag, WORD bits, WORD channels, DWORD rate, WORD align) {
        // The helper gets a usable rate even when the case asks for 0; the fields under test are
        // then written over its result.
        CMediaType mt = AudioType(rate ? rate : 8000, bits, channels);
        auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.Format());
        w->wFormatTag = tag;
        w->nSamplesPerSec = rate;
        w->nBlockAlign = align;
        return mt;
    };
    // In order: two compressed tags, 24 bits, four channels, rate 0, a block of 3 bytes where
    // 16-bit stereo needs 2 * 16 / 8 = 4, and no channels.
    const CMediaType refused[] = {
        with(WAVE_FORMAT_MULAW, 8, 1, 8000, 1), with(WAVE_FORMAT_ALAW, 8, 2, 8000, 2),
        with(WAVE_FORMAT_PCM, 24, 1, 8000, 3),  with(WAVE_FORMAT_PCM, 16, 4, 8000, 8),
        with(WAVE_FORMAT_PCM, 16, 2, 0, 4),     with(WAVE_FORMAT_PCM, 16, 2, 8000, 3),
        with(WAVE_FORMAT_PCM, 8, 0, 8000, 0),
    };
    for (const CMediaType& mt : refused) {
        SCOPED_TRACE(zelspy::FormatText(&mt));
        // A new graph for each type keeps one refusal from influencing the next.
        FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
        EXPECT_TRUE(FAILED(fg.ConnectSource(mt, {std::vector<BYTE>(8, 0x55)})));
    }
    // Not audio at all.
    FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
    CMediaType video = AudioType(8000, 8, 1);
    // Just the major type changes; the wave format stays the one accepted for audio below, so the
    // refusal can come from nothing else.
    video.SetType(&MEDIATYPE_Video);
    IPin* in = PinOf(fg.filter, 0);
    CMediaType audio = AudioType(8000, 8, 1);
    // S_FALSE counts as success for FAILED and SUCCEEDED, so the answers are compared exactly.
    EXPECT_EQ(S_FALSE, in->QueryAccept(&video));
    EXPECT_EQ(S_OK, in->QueryAccept(&audio));
    in->Release();
}

// The sink's agreed type as rate/bits/channels, for example "22050/16/1". The extra size does not
// appear in this text.
std::string Connected(FilterGraph& fg) {
    CMediaType mt = fg.sink->Connected();
    return zelspy::FormatText(&mt);
}

TEST(EffectShape, OutputMustMatchTheAgreedFormatButNotItsPcmExtraSize) {
    zeltest::ComScope com;
    {
        // Input at 22050 Hz with a 20-byte block: the sink's 44100 Hz is refused.
        FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
        // The input is connected first, because its format is the one the output then has to
        // match.
        ASSERT_EQ(S_OK, fg.ConnectSource(WithExtra(AudioType(22050, 16, 2), 2, 20),
                                         {Bytes16({1, 2, 3, 4})}));
        EXPECT_TRUE(FAILED(fg.ConnectSink({AudioType(44100, 16, 2)})));
        IPin* out = PinOf(fg.filter, 1);
        CMediaType faster = AudioType(44100, 16, 2), plain = AudioType(22050, 16, 2),
                   extra = WithExtra(plain, 6, 24);
        EXPECT_EQ(S_FALSE, out->QueryAccept(&faster));
        // The same format with another extra size is the same PCM.
        EXPECT_EQ(S_OK, out->QueryAccept(&extra));
        EXPECT_EQ(S_OK, out->QueryAccept(&plain));
        out->Release();
    }
    {
        // Connected both ways, the reconnect step leaves source and sink on one format, and
        // the samples pass processed.
        FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
        // At 50 % the factor is 512 of 1024, so 1000 and -1000 become exactly 500 and -500 and no
        // rounding rule matters.
        fg.Query<IVVolumeParams>(IID_IVVolumeParams)->put_Gain(50);
        ASSERT_EQ(S_OK, fg.ConnectSource(WithExtra(AudioType(22050, 16, 1), 2, 20),
                                         {Bytes16({1000, -1000})}));
        ASSERT_EQ(S_OK, fg.ConnectSink());
        EXPECT_EQ("22050/16/1", Connected(fg));
        EXPECT_EQ(Bytes16({500, -500}), fg.Run());
        // Disconnected and connected again at another rate, the filter takes the new one.
        IPin* in = PinOf(fg.filter, 0);
        IPin* out = PinOf(fg.filter, 1);
        // The graph's Disconnect breaks one end, so both pins of each connection are named. This
        // has to come before the old source is removed.
        ASSERT_EQ(S_OK, fg.graph->Disconnect(out));
        ASSERT_EQ(S_OK, fg.graph->Disconnect(fg.sink->GetPin(0)));
        ASSERT_EQ(S_OK, fg.graph->Disconnect(in));
        ASSERT_EQ(S_OK, fg.graph->Disconnect(fg.source->GetPin(0)));
        fg.graph->RemoveFilter(fg.source);
        fg.source->Release();
        // Clears the pointer just released, so that nothing uses it before a new source is
        // connected.
        fg.source = nullptr;
        ASSERT_EQ(S_OK, fg.ConnectSource(AudioType(8000, 8, 1), {{0, 255}}));
        // The sink stays from the first connection and the null type leaves the choice to the
        // pins. The result must be 8000/8/1, with nothing kept of 22050 Hz.
        ASSERT_EQ(S_OK, fg.graph->ConnectDirect(out, fg.sink->GetPin(0), nullptr));
        EXPECT_EQ("8000/8/1", Connected(fg));
        in->Release();
        out->Release();
    }
}

}  // namespace
