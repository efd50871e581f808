// Conversions through the installed drivers, checked against sox on the same input.
#include "support.h"

using namespace acmtest;

namespace {

// Inside the tests this class name hides the helper function of the same name, which is why they
// call it as ::acmtest::Convert. The drivers are registered anew for each test because tests
// elsewhere delete entries.
class Convert : public ::testing::Test {
  protected:
    void SetUp() override { RegisterDrivers(); }
};

// Gives the record as bytes for the caller to cast. cbSize stays 0, so the 18 bytes of
// WAVEFORMATEX are the whole format.
std::vector<BYTE> Law(WORD tag, WORD channels) {
    WAVEFORMATEX f = Pcm(8000, 8, channels);
    f.wFormatTag = tag;
    return std::vector<BYTE>(reinterpret_cast<BYTE*>(&f), reinterpret_cast<BYTE*>(&f) + sizeof f);
}

struct LawCase {
    WORD tag;
    const char* encoding;
};

TEST_F(Convert, G711MatchesSoxBothWays) {
    for (LawCase c : {LawCase{WAVE_FORMAT_ALAW, "a-law"}, LawCase{WAVE_FORMAT_MULAW, "u-law"}}) {
        SCOPED_TRACE(c.encoding);
        auto dir = HostDir();
        // Every 16-bit value once, so each segment boundary is crossed.
        std::vector<int16_t> ramp(65536);
        // The index is an int because it must reach 65536 to end the loop; the values run from
        // -32768 to 32767.
        for (int i = 0; i < 65536; ++i) ramp[i] = static_cast<int16_t>(i - 32768);
        WAVEFORMATEX pcm = Pcm(8000, 16, 1);
        auto law = Law(c.tag, 1);
        auto ours =
            ::acmtest::Convert(&pcm, reinterpret_cast<WAVEFORMATEX*>(law.data()), Bytes(ramp));
        WriteFile(dir / "ramp.raw", Bytes(ramp));
        // -D turns off dithering, whose noise would spoil a byte-for-byte comparison when samples
        // are narrowed to 8 bits.
        ASSERT_EQ(Sox("-D -t raw -r 8000 -c 1 -e signed -b 16 ramp.raw -t raw -e " +
                      std::string(c.encoding) + " -b 8 enc.raw"),
                  0)
            << "run in " << dir;
        EXPECT_EQ(FirstDifference(ours, ReadFile(dir / "enc.raw")), "equal");

        // The way back needs just the 256 possible codes to be exhaustive.
        std::vector<BYTE> codes(256);
        for (int i = 0; i < 256; ++i) codes[i] = static_cast<BYTE>(i);
        auto decoded = ::acmtest::Convert(reinterpret_cast<WAVEFORMATEX*>(law.data()), &pcm, codes);
        WriteFile(dir / "codes.raw", codes);
        ASSERT_EQ(Sox("-t raw -r 8000 -c 1 -e " + std::string(c.encoding) +
                      " -b 8 codes.raw -t raw -e signed -b 16 dec.raw"),
                  0);
        EXPECT_EQ(FirstDifference(decoded, ReadFile(dir / "dec.raw")), "equal");
    }
}

// Lets the installed driver fill in the block size and samples per block for the given PCM format.
// The result points into buf, so it lasts only until buf is resized or destroyed. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
WAVEFORMATEX* ImaFormat(std::vector<BYTE>& buf, DWORD rate, WORD channels) {
    // Zeroing also clears the tag, which the first suggestion relies on to be refused.
    buf.assign(sizeof(IMAADPCMWAVEFORMAT), 0);
    WAVEFORMATEX pcm = Pcm(rate, 16, channels);
    EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(buf.data()),
                               static_cast<DWORD>(buf.size()), ACM_FORMATSUGGESTF_WFORMATTAG),
              static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE))
        << "without a tag in the destination nothing is suggested";
    reinterpret_cast<WAVEFORMATEX*>(buf.data())->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(buf.data()),
                               static_cast<DWORD>(buf.size()), ACM_FORMATSUGGESTF_WFORMATTAG),
              0u);
    return reinterpret_cast<WAVEFORMATEX*>(buf.data());
}

// Our encoding decodes identically through sox's IMA decoder and ours; a file that sox encodes
// decodes through ours exactly as sox decodes it.
TEST_F(Convert, ImaAdpcmMatchesSoxDecoder) {
    struct Case {
        DWORD rate;
        WORD channels;
        size_t frames;
    };
    for (Case c : {Case{22050, 1, 5000}, Case{44100, 2, 9001}, Case{8000, 2, 505}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.frames);
        auto dir = HostDir();
        std::vector<BYTE> fmtBuf;
        WAVEFORMATEX* ima = ImaFormat(fmtBuf, c.rate, c.channels);
        ASSERT_EQ(ima->nChannels, c.channels);
        WAVEFORMATEX pcm = Pcm(c.rate, 16, c.channels);
        auto input = Bytes(Signal(c.frames, c.channels, 441, c.rate));

        // Chunks of 3000 bytes do not line up with blocks. At 44.1 kHz stereo a block covers 2041
        // frames, or 8164 bytes, so it takes three chunks to fill one, and the helper has to carry
        // what the stream leaves unused.
        auto encoded = ::acmtest::Convert(&pcm, ima, input, 3000);
        // The END flag must turn the last, partly filled block into a whole one.
        ASSERT_EQ(encoded.size() % ima->nBlockAlign, 0u);
        WriteFile(dir / "ours.wav", Wave(ima, encoded, static_cast<DWORD>(c.frames)));
        ASSERT_EQ(Sox("ours.wav -t raw -e signed -b 16 ours.raw"), 0) << "run in " << dir;
        // sox ignores "fact" and decodes the padding of the last block too.
        auto soxDecoded = ReadFile(dir / "ours.raw");
        ASSERT_GE(soxDecoded.size(), c.frames * pcm.nBlockAlign);
        soxDecoded.resize(c.frames * pcm.nBlockAlign);
        // In this direction 1000 bytes is less than the 2048 of a 44.1 kHz stereo block, so
        // decoding also has to wait for more input.
        auto decoded = ::acmtest::Convert(ima, &pcm, encoded, 1000);
        decoded.resize(c.frames * pcm.nBlockAlign);  // the padding of the last block goes
        EXPECT_EQ(FirstDifference(decoded, soxDecoded), "equal");
        // ADPCM follows the input closely.
        auto a = Samples(input), b = Samples(decoded);
        double err = 0;
        // The samples are promoted to int before subtracting, so the difference cannot overflow 16
        // bits.
        for (size_t i = 0; i < a.size(); ++i) err += std::abs(a[i] - b[i]);
        // A mean error of 1500 is 7.5% of the sine's peak of 20000.
        EXPECT_LT(err / a.size(), 1500);

        WriteFile(dir / "in.wav", Wave(&pcm, input, static_cast<DWORD>(c.frames)));
        ASSERT_EQ(Sox("-D in.wav -e ima-adpcm sox.wav"), 0);
        ASSERT_EQ(Sox("sox.wav -t raw -e signed -b 16 sox.raw"), 0);
        std::vector<BYTE> fmt, data;
        // The format comes from sox's own file, since its block size need not be the one our
        // driver suggests.
        ASSERT_TRUE(ParseWave(ReadFile(dir / "sox.wav"), fmt, data));
        auto ours = ::acmtest::Convert(reinterpret_cast<WAVEFORMATEX*>(fmt.data()), &pcm, data);
        auto expected = ReadFile(dir / "sox.raw");
        ASSERT_GE(ours.size(), expected.size());
        // Our output may run on into the padding of the last block, so only as much as sox wrote
        // is compared.
        ours.resize(expected.size());
        EXPECT_EQ(FirstDifference(ours, expected), "equal");
    }
}

TEST_F(Convert, TruncatedImaBlockDecodesWhatIsWhole) {
    std::vector<BYTE> fmtBuf;
    WAVEFORMATEX* ima = ImaFormat(fmtBuf, 22050, 2);
    WAVEFORMATEX pcm = Pcm(22050, 16, 2);
    // 2000 frames at 1017 per block make two blocks, the second one padded.
    auto blocks = ::acmtest::Convert(&pcm, ima, Bytes(Signal(2000, 2, 300, 22050)));
    auto whole = ::acmtest::Convert(ima, &pcm, blocks);
    // Cut the last block after its headers, two runs of four bytes (eight samples) per channel
    // and a stray byte: those 1 + 16 frames of the block come out, nothing past them.
    size_t lastBlock = blocks.size() - ima->nBlockAlign;
    // With 1024-byte blocks lastBlock is 1024, and the cut keeps 1024 + 8 + 16 + 1 = 1049 bytes.
    std::vector<BYTE> cut(blocks.begin(),
                          blocks.begin() + static_cast<ptrdiff_t>(lastBlock + 8 + 2 * 4 * 2 + 1));
    auto part = ::acmtest::Convert(ima, &pcm, cut);
    // One whole block and the cut one give 1017 + 17 = 1034 frames, or 4136 bytes of 16-bit
    // stereo.
    size_t frames = lastBlock / ima->nBlockAlign *
                        reinterpret_cast<IMAADPCMWAVEFORMAT*>(ima)->wSamplesPerBlock +
                    17;
    ASSERT_EQ(part.size(), frames * 4);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
}

// Rate changes by linear interpolation stay within the interpolation's error of sox's
// resampler for a tone well below the lower rate's limit, in whichever chunks they come.
TEST_F(Convert, RateChangesFollowSox) {
    struct Case {
        DWORD from, to;
        WORD channels;
    };
    // The cases cover an exact doubling, a reduction to a quarter in stereo, and a ratio that is
    // not a whole number.
    for (Case c : {Case{22050, 44100, 1}, Case{44100, 11025, 2}, Case{8000, 11025, 1}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto dir = HostDir();
        size_t frames = c.from;  // one second
        // The second channel carries twice the frequency of the first, 440 Hz against 220, so
        // swapped or mixed channels would show.
        std::vector<int16_t> tone(frames * c.channels);
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                tone[i * c.channels + ch] =
                    static_cast<int16_t>(16000 * std::sin(2 * M_PI * 220 * (ch + 1) * i / c.from));
        WAVEFORMATEX src = Pcm(c.from, 16, c.channels), dst = Pcm(c.to, 16, c.channels);
        auto whole = ::acmtest::Convert(&src, &dst, Bytes(tone));
        // 1234 bytes is 308 and a half stereo frames, so chunks end inside a frame. The result
        // matches only if the position between samples carries over from call to call.
        auto chunked = ::acmtest::Convert(&src, &dst, Bytes(tone), 1234);
        EXPECT_EQ(FirstDifference(whole, chunked), "equal");
        WriteFile(dir / "tone.raw", Bytes(tone));
        ASSERT_EQ(Sox("-t raw -r " + std::to_string(c.from) + " -c " + std::to_string(c.channels) +
                      " -e signed -b 16 tone.raw -t raw -r " + std::to_string(c.to) + " tone2.raw"),
                  0);
        auto ref = Samples(ReadFile(dir / "tone2.raw")), ours = Samples(whole);
        // The two may round the last position differently, so up to two frames of difference in
        // length are allowed.
        ASSERT_NEAR(static_cast<double>(ours.size()), static_cast<double>(ref.size()),
                    2.0 * c.channels);
        // Linear interpolation of a 440 Hz tone at these rates errs by well under 2% of the
        // amplitude; skip the resampler's settling at both ends.
        size_t n = std::min(ours.size(), ref.size());
        int worst = 0;
        // The margin is added to i instead of being taken from n, because n is unsigned and would
        // wrap for a short output.
        for (size_t i = 200 * c.channels; i + 200 * c.channels < n; ++i)
            worst = std::max(worst, std::abs(ours[i] - ref[i]));
        // 320 is 2% of the amplitude of 16000.
        EXPECT_LT(worst, 320);
    }
}

TEST_F(Convert, SampleSizeAndChannelsExact) {
    std::vector<BYTE> eight = {0, 0x80, 0xFF, 0x40};  // two stereo frames
    WAVEFORMATEX s8 = Pcm(11025, 8, 2), m16 = Pcm(11025, 16, 1), s16 = Pcm(11025, 16, 2),
                 m8 = Pcm(11025, 8, 1);
    // 8-bit samples are unsigned around 0x80 and scale by 256: 0 becomes -32768, 0x80 becomes 0,
    // 0xFF becomes 32512 and 0x40 becomes -16384. Mono is the mean of each pair: (-32768 + 0) / 2
    // = -16384 and (32512 - 16384) / 2 = 8064.
    EXPECT_EQ(Samples(::acmtest::Convert(&s8, &m16, eight)), (std::vector<int16_t>{-16384, 8064}));
    EXPECT_EQ(Samples(::acmtest::Convert(&s8, &s16, eight)),
              (std::vector<int16_t>{-32768, 0, 32512, -16384}));
    // The same means are narrowed: -16384 / 256 + 128 = 64, or 0x40, while 8064 / 256 = 31.5 loses
    // its half and gives 31 + 128 = 159, or 0x9F.
    EXPECT_EQ(::acmtest::Convert(&s16, &m8, Bytes({-32768, 0, 32512, -16384})),
              (std::vector<BYTE>{0x40, 0x9F}));
}

}  // namespace
