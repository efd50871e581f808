// The noise gate in a graph: every sample against a gate written from the algorithm, across
// parameter tables, formats and buffers; golden behaviours (Amount 0, full gating, a threshold
// of 0, independent channels, a restart after a put); and its page.
#include <math.h>

#include "filtertest.h"
#include "vnoisegate.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

// Streams are run through the built filter library and compared with RefGate, a second
// implementation of the gate, or with values worked out by hand. Reference feeds a whole stream to
// fresh RefGate objects, one per channel, so an exact match also shows that buffer boundaries
// leave the output unchanged. The later tests check the restart after a put by playing a stream
// twice, and drive the property page through its controls. Parameters are set before a graph runs,
// since a put in mid-stream would restart the gates.
struct Params {
    LONG threshold, attack, release, amount;
};

// One channel of the gate, from the algorithm.
struct RefGate {
    // A new object is in the restarted state, with envelope 0 and gain 1, so one is made for each
    // stream. The comparison is exact, so the arithmetic has to round as the filter's does.
    double p, a, r, Th, K, alpha = 0, beta = 0, c = 0, e = 0, v = 0, g = 1, t = 0;
    RefGate(double rate, const Params& s) {
        p = 1 - 1000 / rate;
        a = s.attack ? 1 - 1000 / (s.attack * rate) : 0;
        r = s.release ? 1 - 1000 / (s.release * rate) : 0;
        Th = s.threshold * 327.67;
        K = 1 - s.amount * 0.01;
        if (K > 0.5) {
            alpha = 2 * (K - 0.5);
            beta = 1 - alpha;
        } else {
            c = 2 * Th * (0.5 - K);
            e = Th - c;
        }
    }
    // Returns the gated sample cut toward zero and limited to 16 bits, so 9954.6 gives 9954.
    int Step(int x) {
        if (fabs(v) < 1e-200) v = 0;
        v = std::max(p * v, fabs(static_cast<double>(x)));
        if (Th == 0 || v >= Th)
            t = 1;
        else if (K == 0)
            t = 0;
        else if (K > 0.5)
            t = (v / Th) * beta + alpha;
        else
            t = v > c ? (v - c) / e : 0;
        double d = t - g;
        if (fabs(d) < 1e-200) d = 0;
        if (fabs(g) < 1e-200) g = 0;
        g = g < t ? std::min(t - d * a, t) : std::max(r * g, t);
        double out = x * g;
        // Only NaN differs from itself, and converting it to int would be undefined.
        if (!(out == out)) return 0;
        return out >= 32767 ? 32767 : out <= -32768 ? -32768 : static_cast<int>(out);
    }
};

std::vector<BYTE> Reference(const std::vector<BYTE>& in, WORD bits, WORD channels, DWORD rate,
                            const Params& s) {
    RefGate gates[2] = {RefGate(rate, s), RefGate(rate, s)};
    if (bits == 8) {
        std::vector<BYTE> out = in;
        // Bytes are widened to the 16-bit scale around 128. The shift back rounds down, so the two
        // signs differ: at gain 0.995, byte 156 becomes 7168, then 7132, then 27 and ends as 155,
        // while byte 100 becomes -7132, then -28 and stays 100.
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = static_cast<BYTE>((gates[i % channels].Step((in[i] - 128) * 256) >> 8) + 128);
        return out;
    }
    auto x = Samples16(in);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(gates[i % channels].Step(x[i]));
    return Bytes16(x);
}

void Set(IVNoiseGateParams* p, const Params& s) {
    p->put_Threshold(s.threshold);
    p->put_Attack(s.attack);
    p->put_Release(s.release);
    p->put_Amount(s.amount);
}

// Noise whose level swells and fades, so the gate opens and closes.
std::vector<int16_t> Swelling(size_t n, uint32_t seed) {
    auto s = Noise16(n, seed);
    // The level peaks about every 1571 values. The index counts interleaved values, so in stereo a
    // swell lasts half as many frames.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(s[i] * fabs(sin(i * 0.002)));
    return s;
}

TEST(NoiseGate, EverySampleFollowsTheGateLaw) {
    zeltest::ComScope com;
    // The rows reach each branch of the law: amounts 25 and 75 on either side of 0.5, amount 50
    // exactly on it, amount 100 with its target of 0, times of 0 and a threshold of 0. Values
    // beyond the page's ranges are included too: amount 150 gives K = -0.5, which puts c at twice
    // the threshold, so the target below the threshold is 0, and amount -20 gives a gain above 1.
    const Params table[] = {{50, 5, 5, 100},       {20, 1, 30, 25}, {10, 0, 0, 75},
                            {0, 5, 5, 100},        {30, 2, 8, 0},   {40, -20, 3, 150},
                            {100, 9999, 9999, 50}, {30, 5, 5, -20}};
    const DWORD rate = 22050;
    for (WORD bits : {WORD(8), WORD(16)}) {
        for (WORD channels : {WORD(1), WORD(2)}) {
            for (const Params& s : table) {
                SCOPED_TRACE(::testing::Message() << bits << "/" << channels << " th "
                                                  << s.threshold << " amount " << s.amount);
                // The size of one frame in bytes. Buffer sizes are multiples of it, because the
                // filter takes the first sample of each buffer as the left channel.
                size_t frames = 3000, block = bits / 8 * channels;
                auto wide = Swelling(frames * channels, 11);
                std::vector<BYTE> in = Bytes16(wide);
                if (bits == 8) {
                    // Bytes16 made two bytes per sample; 8-bit audio needs one, so the vector is
                    // halved and then overwritten.
                    in.resize(wide.size());
                    for (size_t i = 0; i < wide.size(); ++i)
                        in[i] = static_cast<BYTE>((wide[i] >> 8) + 128);
                }
                FilterGraph fg("qfxnoisegate.ax", CLSID_NoiseGate);
                Set(fg.Query<IVNoiseGateParams>(IID_IVNoiseGateParams), s);
                auto out = fg.RunThrough(AudioType(rate, bits, channels),
                                         Split(in, {7 * block, 1000 * block}));
                EXPECT_EQ(Reference(in, bits, channels, rate, s), out);
            }
        }
    }
}

TEST(NoiseGate, GoldenBehaviours) {
    zeltest::ComScope com;
    const DWORD rate = 44100;
    const double r = 1 - 1000.0 / (5 * rate);
    {
        // Full gating at threshold 50: a steady 10000 falls by r per sample; 20000 passes.
        FilterGraph fg("qfxnoisegate.ax", CLSID_NoiseGate);
        // The threshold is 16383.5. The left channel stays below it and gives 9954, 9909 and 9864,
        // while the right stays above and keeps gain 1, which also shows that the channels do not
        // share an envelope.
        auto out = Samples16(fg.RunThrough(AudioType(rate, 16, 2),
                                           {Bytes16({10000, 20000, 10000, 20000, 10000, 20000})}));
        EXPECT_EQ((std::vector<int16_t>{static_cast<int16_t>(10000 * r), 20000,
                                        static_cast<int16_t>(10000 * r * r), 20000,
                                        static_cast<int16_t>(10000 * r * r * r), 20000}),
                  out);
    }
    {
        // Amount 0 leaves the stream alone; so does a threshold of 0.
        for (Params s : {Params{50, 5, 5, 0}, Params{0, 5, 5, 100}}) {
            FilterGraph fg("qfxnoisegate.ax", CLSID_NoiseGate);
            Set(fg.Query<IVNoiseGateParams>(IID_IVNoiseGateParams), s);
            auto in = Bytes16(Swelling(2000, 3));
            EXPECT_EQ(in, fg.RunThrough(AudioType(rate, 16, 1), {in}));
        }
    }
    {
        // Amount 25 in silence settles at gain 0.5: a small signal after a long silence halves.
        FilterGraph fg("qfxnoisegate.ax", CLSID_NoiseGate);
        Set(fg.Query<IVNoiseGateParams>(IID_IVNoiseGateParams), {50, 5, 5, 25});
        // The gain needs about 153 samples to fall by 0.99546 each time from 1 to 0.5, far fewer
        // than the silence here. The final 2 lifts the target slightly above 0.5, so the product
        // is just over 1 and is cut to 1.
        std::vector<int16_t> in(20000, 0);
        in.back() = 2;
        auto out = Samples16(fg.RunThrough(AudioType(rate, 16, 1), {Bytes16(in)}));
        EXPECT_EQ(1, out.back());
    }
}

TEST(NoiseGate, APutRestartsTheGatesOpen) {
    zeltest::ComScope com;
    FilterGraph fg("qfxnoisegate.ax", CLSID_NoiseGate);
    auto* params = fg.Query<IVNoiseGateParams>(IID_IVNoiseGateParams);
    // At 1000 the input is below the threshold, and the output drops under 1, and so to 0, after
    // about 1520 samples.
    std::vector<int16_t> quiet(3000, 1000);
    auto first = Samples16(fg.RunThrough(AudioType(44100, 16, 1), {Bytes16(quiet)}));
    EXPECT_EQ(0, first.back());  // closed by now
    // 5 is already the release time, so the restart comes from the put itself and not from a
    // changed value.
    ASSERT_EQ(S_OK, params->put_Release(5));
    ASSERT_EQ(S_OK, zelspy::SetSamplePositions(fg.graph, 0, 3000));
    auto both = Samples16(fg.Run());
    // The sink keeps the samples of both runs, so index 3000 is the first sample of the second. It
    // should be 995; a gain carried over from the first run would give 0.
    ASSERT_EQ(6000u, both.size());
    const double r = 1 - 1000.0 / (5 * 44100);
    EXPECT_EQ(static_cast<int16_t>(1000 * r), both[3000]);  // gain r after the restart at 1
    LONG v = 0;
    params->get_Release(&v);
    EXPECT_EQ(5, v);
    EXPECT_EQ(E_POINTER, params->get_Amount(nullptr));
}

TEST(NoiseGatePage, FieldsShowAndWriteTheParameters) {
    // Windows and property pages belong to a single-threaded apartment.
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxnoisegate.ax", CLSID_NoiseGate);
    auto* params = fg.Query<IVNoiseGateParams>(IID_IVNoiseGateParams);
    LONG v = 0;
    ASSERT_EQ(S_OK, ShowPage(fg.filter, 1003, [&](HWND frame, HWND page) {
                  WCHAR b[16] = {};
                  // These are the edit control ids from resource.h, in the order threshold,
                  // attack, release, amount; 1011 below is the release up-down.
                  const std::pair<int, const char16_t*> shown[] = {
                      {1003, u"50"}, {1007, u"5"}, {1008, u"5"}, {1009, u"100"}};
                  for (auto [id, text] : shown) {
                      GetDlgItemTextW(page, id, b, 16);
                      EXPECT_EQ(std::u16string(text), b) << id;
                  }
                  // The reply has the maximum in its low word and the minimum in its high word, so
                  // this means 0 to 9999.
                  EXPECT_EQ(MAKELONG(9999, 0), SendDlgItemMessageW(page, 1011, UDM_GETRANGE, 0, 0));
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("noisegate-page.png")));
                  // Setting the text raises EN_CHANGE, so the filter has the new amount at once,
                  // before any Apply.
                  SetDlgItemTextW(page, 1009, u"40");
                  params->get_Amount(&v);
                  EXPECT_EQ(40, v);
                  SetDlgItemTextW(page, 1007, u"120");
                  params->get_Attack(&v);
                  EXPECT_EQ(120, v);
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    // Cancel has to bring back the values read when the page opened, since nothing was applied in
    // between.
    params->get_Amount(&v);
    EXPECT_EQ(100, v);
    params->get_Attack(&v);
    EXPECT_EQ(5, v);
}

}  // namespace
