// Drivers, format tags and formats as a program lists them (the wave editor's Save As lists),
// driver changes through the Drivers32 key and acmDriverAdd, and what bad requests get.
#include <map>

#include <msacmdrv.h>

#include "support.h"

using namespace acmtest;

namespace {

// Registers the three drivers before each test, since the counts and orders expected below depend
// on exactly those, and a test here deletes one of the entries.
class Formats : public ::testing::Test {
  protected:
    void SetUp() override { RegisterDrivers(); }
};

// The defaulted comparison lets whole lists be compared at once, by name and number together.
struct TagEntry {
    std::string name;
    DWORD tag;
    bool operator==(const TagEntry&) const = default;
};

// Builds the list the way the editor does: every driver's tags by index, first name kept.
std::vector<TagEntry> TagList() {
    std::vector<TagEntry> list;
    // The callback captures nothing, as the API takes a plain function pointer; the list travels
    // through the instance value instead.
    auto cb = [](HACMDRIVERID id, DWORD_PTR inst, DWORD) -> BOOL {
        auto& list = *reinterpret_cast<std::vector<TagEntry>*>(inst);
        ACMDRIVERDETAILSA dd{};
        dd.cbStruct = sizeof dd;
        // TRUE means go on, so a driver that cannot be described or opened is skipped without
        // ending the enumeration.
        if (acmDriverDetailsA(id, &dd, 0)) return TRUE;
        HACMDRIVER had;
        if (acmDriverOpen(&had, id, 0)) return TRUE;
        // Tag indexes count from zero within one driver, so the query needs that driver's open
        // handle.
        for (DWORD i = 0; i < dd.cFormatTags; ++i) {
            ACMFORMATTAGDETAILSA t{};
            t.cbStruct = sizeof t;
            t.dwFormatTagIndex = i;
            if (acmFormatTagDetailsA(had, &t, ACM_FORMATTAGDETAILSF_INDEX)) continue;
            // More than one driver can report the same tag. PCM heads the expected list although
            // the PCM converter is enumerated last, because an earlier driver already reported it.
            bool have = false;
            for (auto& e : list) have |= e.tag == t.dwFormatTag;
            if (!have) list.push_back({t.szFormatTag, t.dwFormatTag});
        }
        acmDriverClose(had, 0);
        return TRUE;
    };
    EXPECT_EQ(acmDriverEnum(cb, reinterpret_cast<DWORD_PTR>(&list), 0), 0u);
    return list;
}

// Enumerates the formats of one tag over all drivers and returns their names in order. If formats
// is given, it also receives a copy of each record. An unknown tag is no error: the enumeration
// succeeds without a callback and the list is empty.
std::vector<std::string> FormatNames(WORD tag, std::vector<std::vector<BYTE>>* formats = nullptr) {
    struct Out {
        std::vector<std::string> names;
        std::vector<std::vector<BYTE>>* formats;
    } out{{}, formats};
    // The largest size among the drivers is asked for first, so the one buffer can take whichever
    // format is enumerated.
    DWORD size = 0;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), 0u);
    std::vector<BYTE> buf(size);
    // With ACM_FORMATENUMF_WFORMATTAG the filter is read from the record that pwfx points to, so
    // the tag has to be there before the call.
    reinterpret_cast<WAVEFORMATEX*>(buf.data())->wFormatTag = tag;
    ACMFORMATDETAILSA d{};
    d.cbStruct = sizeof d;
    d.pwfx = reinterpret_cast<WAVEFORMATEX*>(buf.data());
    d.cbwfx = size;
    d.dwFormatTag = tag;
    auto cb = [](HACMDRIVERID, LPACMFORMATDETAILSA fd, DWORD_PTR inst, DWORD) -> BOOL {
        auto& o = *reinterpret_cast<Out*>(inst);
        o.names.push_back(fd->szFormat);
        if (o.formats) {
            // The record is copied because the enumeration reuses its buffer. PCM records are 18
            // bytes whatever cbSize says; others add cbSize, which makes 20 for IMA ADPCM.
            auto* p = reinterpret_cast<BYTE*>(fd->pwfx);
            o.formats->emplace_back(
                p, p + 18 + (fd->pwfx->wFormatTag == WAVE_FORMAT_PCM ? 0 : fd->pwfx->cbSize));
        }
        return TRUE;
    };
    EXPECT_EQ(acmFormatEnumA(nullptr, &d, cb, reinterpret_cast<DWORD_PTR>(&out),
                             ACM_FORMATENUMF_WFORMATTAG),
              0u);
    return out.names;
}

TEST_F(Formats, ListsAsTheSaveAsDialogShowsThem) {
    // The top byte is the major version and the next one the minor, so this is 4.0.
    EXPECT_EQ(acmGetVersion(), 0x04000000u);
    EXPECT_EQ(TagList(),
              (std::vector<TagEntry>{
                  {"PCM", 1}, {"IMA ADPCM", 0x11}, {"CCITT A-Law", 6}, {"CCITT u-Law", 7}}));
    DWORD size = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), 0u);
    // The IMA record is the largest, with two bytes for the samples per block after the 18 common
    // ones.
    EXPECT_EQ(size, sizeof(IMAADPCMWAVEFORMAT));
    DWORD count = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_COUNT_DRIVERS, &count), 0u);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_COUNT_CODECS, &count), 0u);
    // The PCM converter changes formats within one tag, so it counts as a driver but not as a
    // codec.
    EXPECT_EQ(count, 2u);

    auto pcm = FormatNames(WAVE_FORMAT_PCM);
    // Four rates, two sample sizes and two channel counts make 16. The channels vary fastest and
    // the rate slowest, so index 13 is 3 * 4 + 1: the last rate, 8 bits, stereo.
    ASSERT_EQ(pcm.size(), 16u);
    EXPECT_EQ(pcm.front(), "8.000 kHz, 8 Bit, Mono");
    EXPECT_EQ(pcm[13], "44.100 kHz, 8 Bit, Stereo");
    EXPECT_EQ(pcm.back(), "44.100 kHz, 16 Bit, Stereo");

    std::vector<std::vector<BYTE>> formats;
    auto ima = FormatNames(WAVE_FORMAT_IMA_ADPCM, &formats);
    EXPECT_EQ(ima,
              (std::vector<std::string>{"8.000 kHz, 4 Bit, Mono", "8.000 kHz, 4 Bit, Stereo",
                                        "11.025 kHz, 4 Bit, Mono", "11.025 kHz, 4 Bit, Stereo",
                                        "22.050 kHz, 4 Bit, Mono", "22.050 kHz, 4 Bit, Stereo",
                                        "44.100 kHz, 4 Bit, Mono", "44.100 kHz, 4 Bit, Stereo"}));
    // The standard IMA records: block align, samples per block, byte rate.
    auto* last = reinterpret_cast<IMAADPCMWAVEFORMAT*>(formats.back().data());
    EXPECT_EQ(last->wfx.nBlockAlign, 2048);
    // (2048 - 8) * 8 / (4 * 2) + 1 = 2041: the bytes after two 4-byte headers hold 4-bit samples
    // for two channels, and the headers supply one more.
    EXPECT_EQ(last->wSamplesPerBlock, 2041);
    // The exact quotient is about 44251.25, and the fraction is dropped.
    EXPECT_EQ(last->wfx.nAvgBytesPerSec, 44251u);  // 44100 · 2048 / 2041
    EXPECT_EQ(last->wfx.cbSize, 2);
    EXPECT_EQ(FormatNames(WAVE_FORMAT_ALAW).size(), 8u);
    // No driver knows this tag.
    EXPECT_TRUE(FormatNames(0x1234).empty());

    // Details of a given format, as the chooser shows the current one.
    WAVEFORMATEX cd = Pcm(44100, 16, 2);
    // Only pwfx names the format here; the driver handle is null, so the manager has to find a
    // driver that knows it.
    ACMFORMATDETAILSW w{};
    w.cbStruct = sizeof w;
    w.pwfx = &cd;
    w.cbwfx = sizeof cd;
    ASSERT_EQ(acmFormatDetailsW(nullptr, &w, ACM_FORMATDETAILSF_FORMAT), 0u);
    EXPECT_EQ(std::u16string(w.szFormat), u"44.100 kHz, 16 Bit, Stereo");
}

TEST_F(Formats, SuggestsTheDecodedFormatAndHonoursRestrictions) {
    std::vector<BYTE> ima(sizeof(IMAADPCMWAVEFORMAT));
    WAVEFORMATEX pcm = Pcm(22050, 16, 2);
    reinterpret_cast<WAVEFORMATEX*>(ima.data())->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    // 20 is the full size of an IMA record, the least that holds the answer.
    ASSERT_EQ(acmFormatSuggest(nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(ima.data()), 20,
                               ACM_FORMATSUGGESTF_WFORMATTAG),
              0u);
    WAVEFORMATEX back{};
    // Without flags the tag is left to the driver, which must offer the PCM format the ADPCM was
    // made from.
    ASSERT_EQ(acmFormatSuggest(nullptr, reinterpret_cast<WAVEFORMATEX*>(ima.data()), &back,
                               sizeof back, 0),
              0u);
    // The first 16 bytes are all the fields before cbSize.
    EXPECT_EQ(memcmp(&back, &pcm, 16), 0);
    // A rate the PCM converter must supply.
    WAVEFORMATEX want{};
    // Only the fields named by the flags are read as demands. The tag and channel count are left
    // open, and the answer keeps the stereo of the source.
    want.nSamplesPerSec = 8000;
    want.wBitsPerSample = 8;
    ASSERT_EQ(
        acmFormatSuggest(nullptr, &pcm, &want, sizeof want,
                         ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE),
        0u);
    WAVEFORMATEX expected = Pcm(8000, 8, 2);
    EXPECT_EQ(memcmp(&want, &expected, 16), 0);
}

TEST_F(Formats, DriversFollowTheKeyAndAdding) {
    // Enumerates anew at every call, so each result shows the drivers as they are at that moment.
    auto names = [] {
        std::vector<std::string> out;
        acmDriverEnum(
            [](HACMDRIVERID id, DWORD_PTR inst, DWORD) -> BOOL {
                ACMDRIVERDETAILSA d{};
                d.cbStruct = sizeof d;
                acmDriverDetailsA(id, &d, 0);
                reinterpret_cast<std::vector<std::string>*>(inst)->push_back(d.szShortName);
                return TRUE;
            },
            reinterpret_cast<DWORD_PTR>(&out), 0);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"IMA ADPCM", "CCITT G.711", "PCM Converter"}));
    // Deleting the value must take effect at once, within the running process.
    ASSERT_TRUE(SetDriver(u"msacm.msg711", nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"IMA ADPCM", "PCM Converter"}));
    WAVEFORMATEX pcm = Pcm(8000, 16, 1);
    // An 8-bit mono PCM record has the block size and byte rate of A-Law too, so only the tag
    // needs changing.
    auto law = Pcm(8000, 8, 1);
    law.wFormatTag = WAVE_FORMAT_ALAW;
    // ACM_STREAMOPENF_QUERY only asks whether the conversion is possible, so no stream handle is
    // needed and nothing has to be closed.
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &pcm, &law, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE));
    // Added back by name, then disabled: gone from the list and from conversions.
    HACMDRIVERID id = nullptr;
    // The value has to exist before the next call, which adds the driver by its alias.
    ASSERT_TRUE(SetDriver(u"msacm.msg711", u"msg711.acm"));
    ASSERT_EQ(acmDriverAddW(&id, nullptr, reinterpret_cast<LPARAM>(u"msacm.msg711"), 0,
                            ACM_DRIVERADDF_NAME),
              0u);
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &pcm, &law, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              0u);
    ASSERT_EQ(acmDriverPriority(id, 0, ACM_DRIVERPRIORITYF_DISABLE), 0u);
    // Disabled drivers are left out because the enumeration passes no flag that asks for them.
    EXPECT_EQ(names().size(), 2u);
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &pcm, &law, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE));
    ASSERT_EQ(acmDriverPriority(id, 0, ACM_DRIVERPRIORITYF_ENABLE), 0u);
    // An open driver cannot be removed.
    HACMDRIVER had;
    ASSERT_EQ(acmDriverOpen(&had, id, 0), 0u);
    EXPECT_EQ(acmDriverRemove(id, 0), static_cast<MMRESULT>(ACMERR_BUSY));
    HACMDRIVERID back = nullptr;
    EXPECT_EQ(acmDriverID(reinterpret_cast<HACMOBJ>(had), &back, 0), 0u);
    EXPECT_EQ(back, id);
    // A message in the user range reaches the driver, which does not know it. DRV_OPEN belongs to
    // the manager's own handling of a driver, so it is refused as a bad parameter instead.
    EXPECT_EQ(acmDriverMessage(had, ACMDM_USER + 1, 0, 0),
              static_cast<LRESULT>(MMSYSERR_NOTSUPPORTED));
    EXPECT_EQ(acmDriverMessage(had, DRV_OPEN, 0, 0), static_cast<LRESULT>(MMSYSERR_INVALPARAM));
    ASSERT_EQ(acmDriverClose(had, 0), 0u);
    // The same call that was busy above succeeds once the handle is closed.
    EXPECT_EQ(acmDriverRemove(id, 0), 0u);
    EXPECT_EQ(names().size(), 2u);
    // A handle that was closed must be recognised as stale, even with its driver gone.
    EXPECT_EQ(acmDriverClose(had, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

// A driver a program adds as a function comes first and is asked first.
LRESULT CALLBACK LocalDriver(DWORD_PTR, HACMDRIVERID, UINT msg, LPARAM p1, LPARAM) {
    switch (msg) {
        case DRV_LOAD:
        case DRV_ENABLE:
        case DRV_OPEN:
        case DRV_CLOSE:
        case DRV_DISABLE:
        case DRV_FREE:
            // Nonzero means success for these messages; zero would refuse the load or the open.
            return 1;
        case ACMDM_DRIVER_DETAILS: {
            auto* d = reinterpret_cast<ACMDRIVERDETAILSW*>(p1);
            // 12 bytes are the five letters and the terminator at two bytes each.
            memcpy(d->szShortName, u"Local", 12);
            // The local flag is not set here; the manager adds it, as the metric in the next test
            // shows.
            d->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CONVERTER;
            return 0;
        }
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

TEST_F(Formats, FunctionDriversAreLocal) {
    HACMDRIVERID id = nullptr;
    // A driver given as a function pointer lives in this process only, so combining it with the
    // global flag is refused.
    EXPECT_EQ(acmDriverAddA(&id, GetModuleHandleA(nullptr), reinterpret_cast<LPARAM>(&LocalDriver),
                            0, ACM_DRIVERADDF_FUNCTION | ACM_DRIVERADDF_GLOBAL),
              static_cast<MMRESULT>(MMSYSERR_INVALFLAG));
    ASSERT_EQ(acmDriverAddA(&id, GetModuleHandleA(nullptr), reinterpret_cast<LPARAM>(&LocalDriver),
                            0, ACM_DRIVERADDF_FUNCTION),
              0u);
    HACMDRIVERID first = nullptr;
    // Returning FALSE after the first driver stops the enumeration, so first keeps the head of the
    // list.
    acmDriverEnum(
        [](HACMDRIVERID h, DWORD_PTR inst, DWORD) -> BOOL {
            *reinterpret_cast<HACMDRIVERID*>(inst) = h;
            return FALSE;
        },
        reinterpret_cast<DWORD_PTR>(&first), 0);
    EXPECT_EQ(first, id);
    DWORD support = 0, local = 0;
    ASSERT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(id), ACM_METRIC_DRIVER_SUPPORT, &support), 0u);
    EXPECT_EQ(support, static_cast<DWORD>(ACMDRIVERDETAILS_SUPPORTF_CONVERTER |
                                          ACMDRIVERDETAILS_SUPPORTF_LOCAL));
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_COUNT_LOCAL_DRIVERS, &local), 0u);
    EXPECT_EQ(local, 1u);
    // Conversions still find the installed drivers past the local one.
    WAVEFORMATEX a = Pcm(8000, 16, 1), b = Pcm(11025, 16, 1);
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &a, &b, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), 0u);
    // Added drivers belong to the process, not to the fixture; one left behind would change the
    // counts other tests expect.
    EXPECT_EQ(acmDriverRemove(id, 0), 0u);
}

TEST_F(Formats, BadRequestsFailWithTheirCodes) {
    WAVEFORMATEX pcm = Pcm(8000, 16, 1);
    struct Case {
        const char* what;
        WAVEFORMATEX src;
        MMRESULT expect;
    };
    // Each copy differs from a valid format in one field, so a failure points at that check alone.
    WAVEFORMATEX zeroAlign = pcm, zeroRate = pcm, zeroChannels = pcm, unknown = pcm, odd = pcm;
    zeroAlign.nBlockAlign = 0;
    zeroRate.nSamplesPerSec = 0;
    zeroChannels.nChannels = 0;
    unknown.wFormatTag = 0x4242;
    odd.nBlockAlign = 3;  // does not match 16-bit mono
    for (Case c : {Case{"zero block align", zeroAlign, ACMERR_NOTPOSSIBLE},
                   Case{"zero rate", zeroRate, ACMERR_NOTPOSSIBLE},
                   Case{"zero channels", zeroChannels, ACMERR_NOTPOSSIBLE},
                   Case{"unknown tag", unknown, ACMERR_NOTPOSSIBLE},
                   Case{"wrong block align", odd, ACMERR_NOTPOSSIBLE}}) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null value so that the check below proves the failed open cleared it.
        HACMSTREAM s = reinterpret_cast<HACMSTREAM>(1);
        EXPECT_EQ(acmStreamOpen(&s, nullptr, &c.src, &pcm, nullptr, 0, 0, 0), c.expect);
        EXPECT_EQ(s, nullptr);
        WAVEFORMATEX out{};
        EXPECT_EQ(acmFormatSuggest(nullptr, &c.src, &out, sizeof out, 0),
                  static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE));
    }
    // Without the query flag there must be a place for the handle, even when the formats are fine.
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &pcm, &pcm, nullptr, 0, 0, 0),
              static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_COUNT_DRIVERS, nullptr),
              static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // The sample rate merely serves as a DWORD to point at; what is tested is the unknown handle.
    EXPECT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(0x7777), ACM_METRIC_DRIVER_SUPPORT,
                         &pcm.nSamplesPerSec),
              static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));

    // A stream's headers: unprepared, grown past what was prepared, closing while prepared.
    WAVEFORMATEX dst = Pcm(8000, 8, 1);
    HACMSTREAM s;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &pcm, &dst, nullptr, 0, 0, 0), 0u);
    // 64 source bytes are 32 samples of 16 bits, and out has room for all 32 results at 8 bits.
    std::vector<BYTE> src(64), out(32);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = src.data();
    h.cbSrcLength = 64;
    h.pbDst = out.data();
    // Only half of out is offered, which limits the later conversion to 16 samples.
    h.cbDstLength = 16;
    EXPECT_EQ(acmStreamConvert(s, &h, 0), static_cast<MMRESULT>(ACMERR_UNPREPARED));
    ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), 0u);
    // The destination holds 16 of the 32 samples: only those are taken.
    ASSERT_EQ(acmStreamConvert(s, &h, 0), 0u);
    EXPECT_EQ(h.cbSrcLengthUsed, 32u);
    EXPECT_EQ(h.cbDstLengthUsed, 16u);
    // 32 bytes still fit in out, but the header was prepared for 16, and that is the limit that
    // counts.
    h.cbDstLength = 32;
    EXPECT_EQ(acmStreamConvert(s, &h, 0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    EXPECT_EQ(acmStreamClose(s, 0), static_cast<MMRESULT>(ACMERR_BUSY));
    // The prepared length is put back because unpreparing expects the header as it was prepared.
    h.cbDstLength = 16;
    ASSERT_EQ(acmStreamUnprepareHeader(s, &h, 0), 0u);
    // The header is unprepared again, so getting this code and not ACMERR_UNPREPARED shows that
    // the flags are checked first.
    EXPECT_EQ(acmStreamConvert(s, &h, 0xFF00), static_cast<MMRESULT>(MMSYSERR_INVALFLAG));
    EXPECT_EQ(acmStreamClose(s, 0), 0u);
    EXPECT_EQ(acmStreamClose(s, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

}  // namespace
