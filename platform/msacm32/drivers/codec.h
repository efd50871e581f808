// What each compression driver library provides to the shared driver entry (DriverProc): its
// names, its format tags with their standard formats, and its converters.
#pragma once
#include <msacmdrv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::acmdrv {

using Format = std::vector<BYTE>;  // a WAVEFORMATEX with its extra bytes

inline const WAVEFORMATEX& Wfx(const Format& f) {
    return *reinterpret_cast<const WAVEFORMATEX*>(f.data());
}
Format MakePcm(DWORD rate, WORD bits, WORD channels);
// The description a format list shows: "44.100 kHz, 16 Bit, Stereo".
std::u16string Describe(DWORD rate, WORD bits, WORD channels);
// Whether `wfx` is a PCM format the drivers convert: 8 or 16 bits, one or two channels, a
// sensible rate and the block align and byte rate that follow from them.
bool IsPcm(const WAVEFORMATEX* wfx);
// The standard PCM formats every driver lists for the PCM tag.
std::vector<Format> StandardPcm();
extern const DWORD kStandardRates[4];

// One open conversion. Convert fills the used lengths of the header.
class Converter {
  public:
    virtual ~Converter() = default;
    // The output bytes at most produced from `srcBytes` (toDst), or the input bytes that fill
    // at most `dstBytes` (!toDst); 0 when the size cannot be met.
    virtual DWORD Size(DWORD bytes, bool toDst) const = 0;
    virtual void Convert(ACMDRVSTREAMHEADER& h, DWORD flags) = 0;
    virtual void Reset() {}
};

struct Tag {
    WORD tag;
    const char16_t* name;
};

class Codec {
  public:
    virtual ~Codec() = default;
    virtual const char16_t* ShortName() const = 0;
    virtual const char16_t* LongName() const = 0;
    virtual DWORD Support() const = 0;
    virtual std::vector<Tag> Tags() const = 0;
    virtual std::vector<Format> Formats(WORD tag) const = 0;
    // Whether the driver knows `wfx` as one of its tag's formats (for format details).
    virtual bool Knows(const WAVEFORMATEX* wfx) const = 0;
    // A destination for `src` under the restrictions of `flags` (the fields of `dst` that
    // ACM_FORMATSUGGESTF_* name are fixed); false when none.
    virtual bool Suggest(const WAVEFORMATEX* src, Format& dst, DWORD flags) const = 0;
    virtual std::unique_ptr<Converter> Open(const WAVEFORMATEX* src,
                                            const WAVEFORMATEX* dst) const = 0;
};

// Each driver library defines this.
const Codec& TheCodec();

// Sample helpers shared by the converters.
inline int16_t ReadLe16(const BYTE* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
inline void WriteLe16(BYTE* p, int v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

}  // namespace zel::acmdrv
