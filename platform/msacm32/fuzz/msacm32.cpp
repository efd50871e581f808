// Fuzzes conversion streams: the input chooses a pair of formats (the source format bytes come
// straight from the input, so block align, cbSize and the IMA block size are arbitrary), then
// the rest is converted in chunks of fuzzed sizes.
#include <msacm.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Registered() {
    HKEY key;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE,
                      u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key))
        return false;
    auto set = [&](const char16_t* name, const char16_t* file) {
        std::u16string v = file;
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * 2));
    };
    set(u"msacm.imaadpcm", u"imaadp32.acm");
    set(u"msacm.msg711", u"msg711.acm");
    set(u"msacm.pcmconv", u"pcmconv.acm");
    RegCloseKey(key);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Registered();
    // Each format: the record and its first two extra bytes (an IMA block's sample count).
    constexpr size_t kRecord = sizeof(WAVEFORMATEX) + 2;
    if (!ready || size < 2 + 2 * kRecord) return 0;
    uint8_t chunk = data[0] | 1;
    bool toPcm = data[1] & 1;
    data += 2;
    size -= 2;
    // A record with room for the extra bytes the fuzzed cbSize names.
    std::vector<BYTE> a(sizeof(WAVEFORMATEX) + 64), b(sizeof(WAVEFORMATEX) + 64);
    memcpy(a.data(), data, kRecord);
    memcpy(b.data(), data + kRecord, kRecord);
    data += 2 * kRecord;
    size -= 2 * kRecord;
    auto* fa = reinterpret_cast<WAVEFORMATEX*>(a.data());
    auto* fb = reinterpret_cast<WAVEFORMATEX*>(b.data());
    fa->cbSize = static_cast<WORD>(fa->cbSize % 64);
    fb->cbSize = static_cast<WORD>(fb->cbSize % 64);
    if (toPcm) {  // often a PCM partner the drivers accept, else both fuzzed
        fb->wFormatTag = WAVE_FORMAT_PCM;
        fb->nChannels = fa->nChannels;
        fb->nSamplesPerSec = fa->nSamplesPerSec;
        fb->wBitsPerSample = 16;
        fb->nBlockAlign = static_cast<WORD>(2 * fb->nChannels);
    }
    HACMSTREAM s;
    if (acmStreamOpen(&s, nullptr, fa, fb, nullptr, 0, 0, 0)) return 0;
    std::vector<BYTE> in(data, data + size);
    size_t at = 0;
    bool first = true;
    while (at < in.size()) {
        DWORD n = static_cast<DWORD>(std::min<size_t>(in.size() - at, chunk * 16u));
        DWORD outSize = 0;
        if (acmStreamSize(s, n, &outSize, ACM_STREAMSIZEF_SOURCE) || outSize == 0 ||
            outSize > (1u << 22))
            break;
        std::vector<BYTE> src(in.begin() + static_cast<ptrdiff_t>(at),
                              in.begin() + static_cast<ptrdiff_t>(at + n));
        std::vector<BYTE> dst(outSize);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = src.data();
        h.cbSrcLength = n;
        h.pbDst = dst.data();
        h.cbDstLength = outSize;
        if (acmStreamPrepareHeader(s, &h, 0)) break;
        bool last = at + n >= in.size();
        DWORD flags = (first ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : 0);
        MMRESULT rc = acmStreamConvert(s, &h, flags);
        acmStreamUnprepareHeader(s, &h, 0);
        if (rc || h.cbSrcLengthUsed == 0) break;
        at += h.cbSrcLengthUsed;
        first = false;
    }
    acmStreamClose(s, 0);
    return 0;
}
