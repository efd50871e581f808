// The graphic equalizer: each channel runs through up to ten fixed second-order band-pass
// sections (fewer at 11025 and 22050 Hz, where the top octaves lie above the band), each
// section's output weighted by its band's gain, summed, and scaled by the main gain.
#include <initguid.h>

#include <afxmt.h>
#include <math.h>
#include <streams.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effect.h"
#include "effectpage.h"
#include "resource.h"
#include "vgrapheq.h"

namespace {

// MERIT_DO_NOT_USE keeps the filter out of automatic graph building; an application has to add it
// by name or class id.
const AMOVIESETUP_FILTER kSetup = {&CLSID_GraphicEq, u"Quorvel Graphic Equalizer", MERIT_DO_NOT_USE,
                                   2, g_sudEffectPins};

// The main gain takes the index after the last band, so one array of eleven holds all the
// settings.
constexpr int kBands = 10, kMain = 10, kIndices = 11;

// The sections' coefficients, single-precision constants used in double.
struct Section {
    // There is no b1 because a section makes no use of the previous input: y = b0*x + b2*x2 -
    // a1*y1 - a2*y2. The values stay float so that widening them gives the same doubles
    // everywhere; 0.0016f and 0.0016 differ.
    float a1, a2, b0, b2;
};
constexpr Section kSections[kBands] = {
    {-1.9968f, 0.9969f, 0.0016f, -0.0016f},  {-1.9937f, 0.9937f, 0.0031f, -0.0031f},
    {-1.9872f, 0.9875f, 0.0062f, -0.0062f},  {-1.9739f, 0.9752f, 0.0124f, -0.0124f},
    {-1.946f, 0.951f, 0.0245f, -0.0245f},    {-1.885f, 0.9042f, 0.0479f, -0.0479f},
    {-1.7435f, 0.8167f, 0.0916f, -0.09162f}, {-1.3963f, 0.6614f, 0.1693f, -0.1693f},
    {-0.5435f, 0.40321f, 0.2984f, -0.2984f}, {0.6173f, 0.4365f, 0.2818f, -0.2818f},
};

// G(i) = (i / 255)^3 rounded to four places, for i = 0..255.
const double* GainTable() {
    // A local static is built once, on the first call, and C++ makes that first call thread-safe.
    static const struct Table {
        double g[256];
        Table() {
            for (int i = 0; i < 256; ++i) {
                double x = i / 255.0;
                // Index 128 gives 0.50196 cubed, or 0.1265 after rounding, and 255 gives 1.
                // Indices up to 9 round to 0 and are silent; 10 gives 0.0001.
                g[i] = round(x * x * x * 10000) / 10000;
            }
        }
    } table;
    return table.g;
}

// The gain of an index; indices outside 0..255 take the nearest end of the table.
inline double Gain(const double* table, LONG index) {
    // The clamp is made here and not where an index is stored, so a caller reads back the value it
    // set: -1 is kept as -1 but sounds like 0, and 300 sounds like 255.
    return table[index < 0 ? 0 : index > 255 ? 255 : index];
}

// One channel: its sections with their histories, and the gain indices.
class CEqChannel {
  public:
    explicit CEqChannel(double rate) { SetRate(rate); }

    // The band count and coefficients for a rate; the histories carry on.
    void SetRate(double rate) {
        LONG whole = static_cast<LONG>(SaturateDouble(rate, 0, 2147483647));
        // The rates are matched exactly; any other rate, even a lower one such as 8000, gets ten
        // sections.
        m_n = whole == 11025 ? 8 : whole == 22050 ? 9 : 10;
        for (int j = 0; j < m_n; ++j) {
            // The rows are taken from the end of the table. With eight sections slot 0 uses row 2
            // and slot 7 uses row 9. A quarter of the rate moves a row's centre down two octaves,
            // so starting two rows later keeps each slot, and the gain that belongs to it, on the
            // same frequency. Slots past m_n keep their old coefficients.
            const Section& s = kSections[j + kBands - m_n];
            m_a1[j] = s.a1;
            m_a2[j] = s.a2;
            m_b0[j] = s.b0;
            m_b2[j] = s.b2;
        }
    }
    // The indices become gains here, once per change, so the sample loop multiplies without any
    // lookup. A rate change needs no new call, because the gains go by slot and not by table row.
    void SetGains(const LONG (&indices)[kIndices]) {
        const double* table = GainTable();
        for (int i = 0; i < kIndices; ++i) m_gains[i] = Gain(table, indices[i]);
    }

    // `count` samples `stride` samples apart, in place.
    void Run(BYTE* p, LONG count, int stride, bool wide) {
#if defined(__SSE2__)
        // The section count becomes a template argument so that the inner loops have fixed
        // lengths. SetRate sets m_n to 8, 9 or 10, which these three calls cover.
        if (m_n == 8) return RunPairs<8>(p, count, stride, wide);
        if (m_n == 9) return RunPairs<9>(p, count, stride, wide);
        return RunPairs<10>(p, count, stride, wide);
#else
        for (LONG i = 0; i < count; ++i)
            Store(p, i * stride, wide, Process(Load(p, i * stride, wide)));
#endif
    }

  private:
    // The index counts samples, so it is doubled for 16-bit data. 8-bit samples are widened to the
    // 16-bit range, which lets both widths share the same arithmetic and limits.
    static double Load(const BYTE* p, LONG i, bool wide) {
        return wide ? ReadSample16(p + 2 * i) : Widen8(p[i]);
    }
    static void Store(BYTE* p, LONG i, bool wide, double out) {
        // The weighted sum can go well past 16 bits, so it is limited before the cast; a plain
        // cast would wrap a loud peak to the opposite sign.
        LONG v = SaturateDouble(out, -32768, 32767);
        if (wide)
            WriteSample16(p + 2 * i, static_cast<SHORT>(v));
        else
            p[i] = Narrow8(v);
    }

    // One sample, section by section; the sum runs in slot order.
    double Process(double x) {
        double s = 0;
        for (int j = 0; j < m_n; ++j) {
            // The sections are parallel: each takes the same input x, not the output of the one
            // before. y must be computed before the histories move, and each older value is copied
            // before the newer one replaces it.
            double y = m_b0[j] * x + m_b2[j] * m_x2[j] - m_a1[j] * m_y1[j] - m_a2[j] * m_y2[j];
            m_x2[j] = m_x1[j];
            m_x1[j] = x;
            m_y2[j] = m_y1[j];
            m_y1[j] = y;
            s += y * m_gains[j];
        }
        // With all gains at 1 the sum is multiplied by 5. At the default index of 128 the factor
        // on each section is 0.1265 * 0.1265 * 5, about 0.08.
        return m_gains[kMain] * s * 5.0;
    }

#if defined(__SSE2__)
    // The same arithmetic, two sections to a register: each lane computes exactly what the
    // scalar code does, and the weighted outputs are summed in slot order.
    template <int N>
    void RunPairs(BYTE* p, LONG count, int stride, bool wide) {
        // Rounded up, so nine sections take five pairs. The tenth lane then computes with whatever
        // slot 9 holds, and its result is dropped below.
        constexpr int P = (N + 1) / 2;
        __m128d a1[P], a2[P], b0[P], b2[P], x1[P], x2[P], y1[P], y2[P], g[P];
        for (int k = 0; k < P; ++k) {
            // Pair k holds slots 2k and 2k + 1. The loads are the unaligned kind because an array
            // of double promises no 16-byte alignment. Coefficients and histories stay in locals
            // for the whole run, and the members are brought up to date at the end.
            a1[k] = _mm_loadu_pd(m_a1 + 2 * k);
            a2[k] = _mm_loadu_pd(m_a2 + 2 * k);
            b0[k] = _mm_loadu_pd(m_b0 + 2 * k);
            b2[k] = _mm_loadu_pd(m_b2 + 2 * k);
            x1[k] = _mm_loadu_pd(m_x1 + 2 * k);
            x2[k] = _mm_loadu_pd(m_x2 + 2 * k);
            y1[k] = _mm_loadu_pd(m_y1 + 2 * k);
            y2[k] = _mm_loadu_pd(m_y2 + 2 * k);
            g[k] = _mm_loadu_pd(m_gains + 2 * k);
        }
        const double mainGain = m_gains[kMain];
        for (LONG i = 0; i < count; ++i) {
            const double xs = Load(p, i * stride, wide);
            const __m128d x = _mm_set1_pd(xs);
            double terms[2 * P];
            for (int k = 0; k < P; ++k) {
                // The additions and subtractions follow the order in Process. Regrouping them, or
                // fusing a multiply with an add, could change the last bit and break the match
                // with the scalar code.
                __m128d y = _mm_add_pd(_mm_mul_pd(b0[k], x), _mm_mul_pd(b2[k], x2[k]));
                y = _mm_sub_pd(y, _mm_mul_pd(a1[k], y1[k]));
                y = _mm_sub_pd(y, _mm_mul_pd(a2[k], y2[k]));
                x2[k] = x1[k];
                x1[k] = x;
                y2[k] = y1[k];
                y1[k] = y;
                _mm_storeu_pd(terms + 2 * k, _mm_mul_pd(y, g[k]));
            }
            double s = 0;
            // Stopping at N leaves out the spare term when there are nine sections. Adding the
            // lanes in pairs instead would round differently.
            for (int j = 0; j < N; ++j) s += terms[j];
            Store(p, i * stride, wide, mainGain * s * 5.0);
        }
        // Only the active slots' histories are written back: an inactive one keeps its own.
        double tmp[2 * P];
        // The pairs go through a scratch array because storing the fifth pair straight into a
        // member would also overwrite slot 9 when N is 9.
        auto back = [&](const __m128d* v, double* to) {
            for (int k = 0; k < P; ++k) _mm_storeu_pd(tmp + 2 * k, v[k]);
            for (int j = 0; j < N; ++j) to[j] = tmp[j];
        };
        back(x1, m_x1);
        back(x2, m_x2);
        back(y1, m_y1);
        back(y2, m_y2);
    }
#endif

    int m_n = 10;
    // One more entry than there are sections, so that pairs of them load as one.
    double m_a1[kBands + 2] = {}, m_a2[kBands + 2] = {}, m_b0[kBands + 2] = {},
                         m_b2[kBands + 2] = {};
    // The inputs are kept for each section although active slots all receive the same x. A slot
    // idle at a lower rate keeps its old inputs and outputs and resumes from them when the rate
    // brings it back.
    double m_x1[kBands + 2] = {}, m_x2[kBands + 2] = {}, m_y1[kBands + 2] = {},
                         m_y2[kBands + 2] = {};
    double m_gains[kIndices + 1] = {};
};

// Holds the settings and one equalizer channel for each side. Setters and streaming calls may come
// from different threads, and both use the channel objects, so one lock covers them.
class CGraphEqProcessor : public CSampleProcessor, public IVGraphEqParams {
  public:
    // The channels start with ten sections and zero gains, so the default indices have to be
    // pushed into both before any audio runs.
    CGraphEqProcessor() : m_Left(44100), m_Right(44100) {
        CSingleLock lock(&m_ParamLock, TRUE);
        for (LONG& i : m_Indices) i = 128;
        m_Left.SetGains(m_Indices);
        m_Right.SetGains(m_Indices);
    }

// The interface has a separate pair of methods for each band. The macro writes each pair as a call
// to Put or Get with a fixed slot, which keeps the slot in range without a check.
#define ZEL_EQ_BAND(name, n)                        \
    STDMETHODIMP put_##name(LONG index) override {  \
        return Put(n, index);                       \
    }                                               \
    STDMETHODIMP get_##name(LONG* index) override { \
        return Get(n, index);                       \
    }
    ZEL_EQ_BAND(Band0, 0)
    ZEL_EQ_BAND(Band1, 1)
    ZEL_EQ_BAND(Band2, 2)
    ZEL_EQ_BAND(Band3, 3)
    ZEL_EQ_BAND(Band4, 4)
    ZEL_EQ_BAND(Band5, 5)
    ZEL_EQ_BAND(Band6, 6)
    ZEL_EQ_BAND(Band7, 7)
    ZEL_EQ_BAND(Band8, 8)
    ZEL_EQ_BAND(Band9, 9)
    ZEL_EQ_BAND(Main, kMain)
#undef ZEL_EQ_BAND

    void SetWaveFormat(const WAVEFORMATEX* pwfx) override {
        // The base call comes first because the rate is then read from m_wfx. The new rate is set
        // under the lock so that the section count cannot change in the middle of a buffer.
        CSampleProcessor::SetWaveFormat(pwfx);
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Left.SetRate(m_wfx.nSamplesPerSec);
        m_Right.SetRate(m_wfx.nSamplesPerSec);
    }

    // The four entry points differ in two things passed to Filter: the stride between samples of
    // one channel, and the sample width. For 8-bit mono a byte is a frame, so the count passes
    // through unchanged.
    HRESULT Process8Mono(BYTE* p, LONG bytes) override {
        return Filter(p, bytes, 1, false);
    }
    HRESULT Process8Stereo(BYTE* p, LONG frames) override {
        return Filter(p, frames, 2, false);
    }
    HRESULT Process16Mono(BYTE* p, LONG samples) override {
        return Filter(p, samples, 1, true);
    }
    HRESULT Process16Stereo(BYTE* p, LONG frames) override {
        return Filter(p, frames, 2, true);
    }

  protected:
    // Stores the index as given and refreshes both channels under one lock, so left and right
    // change together and between buffers. An index out of range is accepted with S_OK.
    HRESULT Put(int n, LONG index) {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Indices[n] = index;
        m_Left.SetGains(m_Indices);
        m_Right.SetGains(m_Indices);
        return S_OK;
    }
    HRESULT Get(int n, LONG* index) {
        // The pointer is checked before the lock is taken, and a null one returns E_POINTER.
        CheckPointer(index, E_POINTER);
        CSingleLock lock(&m_ParamLock, TRUE);
        *index = m_Indices[n];
        return S_OK;
    }

    HRESULT Filter(BYTE* p, LONG frames, int channels, bool wide) {
        // An empty buffer returns before the lock is taken and leaves the histories as they are.
        if (frames <= 0) return S_OK;
        // The channel objects are used under the lock for the whole buffer.
        CSingleLock lock(&m_ParamLock, TRUE);
        const int bytes = wide ? 2 : 1;
        // Samples are interleaved, so each channel steps over the other. In 16-bit stereo the left
        // side is at bytes 0, 4, 8 and the right at 2, 6, 10. Mono uses the left channel alone,
        // and the right one's histories stand still.
        m_Left.Run(p, frames, channels, wide);
        if (channels == 2) m_Right.Run(p + bytes, frames, channels, wide);
        return S_OK;
    }

    // Guards m_Indices and both channels, with their gains, section counts and histories.
    CCriticalSection m_ParamLock;
    LONG m_Indices[kIndices];
    CEqChannel m_Left, m_Right;
};

class CGraphEqFilter : public CEffectFilter, public CGraphEqProcessor {
  public:
    // The effect base is constructed before the processor base, so the processor pointer it
    // receives refers to an object that is not built yet. It can be stored at this point but not
    // called through.
    CGraphEqFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
        : CEffectFilter(pName, pUnk, CLSID_GraphicEq, phr, this, CLSID_GraphicEqPage, &kSetup) {}
    // The allocation does not throw: a failure is reported through phr with a null result, as no
    // C++ exception may cross into the COM caller.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* f = new (std::nothrow) CGraphEqFilter(nullptr, pUnk, phr);
        if (!f) *phr = E_OUTOFMEMORY;
        return f;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The parameter interface comes from the processor base, which the effect base does not
        // answer for here, so it is handled first and all other ids are passed on.
        if (riid == IID_IVGraphEqParams)
            return GetInterface(static_cast<IVGraphEqParams*>(this), ppv);
        return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
    }
};

// Eleven inverted sliders (top = 255), each with a read-only field showing its index.
class CGraphEqPage : public CEffectPage<IVGraphEqParams> {
  public:
    explicit CGraphEqPage(LPUNKNOWN pUnk)
        : CEffectPage<IVGraphEqParams>(pUnk, IID_IVGraphEqParams) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* page = new (std::nothrow) CGraphEqPage(pUnk);
        if (!page) *phr = E_OUTOFMEMORY;
        return page;
    }
    // Edits are already in the filter by the time Apply is pressed, so nothing is sent. Reading
    // the values back makes them the ones a later Cancel restores.
    HRESULT OnApplyChanges() override {
        ReadAll(m_Saved);
        return S_OK;
    }

  protected:
    struct Column {
        int slider, edit;
    };
    // A row's position is the setting's index, with the main gain last, as in kMain. The loops
    // over kIndices depend on that order.
    static constexpr Column kColumns[kIndices] = {
        {IDC_SLIDER0, IDC_VALUE0}, {IDC_SLIDER1, IDC_VALUE1},         {IDC_SLIDER2, IDC_VALUE2},
        {IDC_SLIDER3, IDC_VALUE3}, {IDC_SLIDER4, IDC_VALUE4},         {IDC_SLIDER5, IDC_VALUE5},
        {IDC_SLIDER6, IDC_VALUE6}, {IDC_SLIDER7, IDC_VALUE7},         {IDC_SLIDER8, IDC_VALUE8},
        {IDC_SLIDER9, IDC_VALUE9}, {IDC_SLIDER_MAIN, IDC_VALUE_MAIN},
    };

    // Turns an index back into the interface's separate methods, so the rest of the page can loop.
    // Index 10, the main gain, takes the default branch.
    void Put(int band, LONG v) {
        IVGraphEqParams* q = m_pParams;
        switch (band) {
            case 0:
                q->put_Band0(v);
                break;
            case 1:
                q->put_Band1(v);
                break;
            case 2:
                q->put_Band2(v);
                break;
            case 3:
                q->put_Band3(v);
                break;
            case 4:
                q->put_Band4(v);
                break;
            case 5:
                q->put_Band5(v);
                break;
            case 6:
                q->put_Band6(v);
                break;
            case 7:
                q->put_Band7(v);
                break;
            case 8:
                q->put_Band8(v);
                break;
            case 9:
                q->put_Band9(v);
                break;
            default:
                q->put_Main(v);
                break;
        }
    }
    // Must map indices in the same way as Put, or a Cancel would write saved values into the wrong
    // bands.
    void Get(int band, LONG* v) {
        IVGraphEqParams* q = m_pParams;
        switch (band) {
            case 0:
                q->get_Band0(v);
                break;
            case 1:
                q->get_Band1(v);
                break;
            case 2:
                q->get_Band2(v);
                break;
            case 3:
                q->get_Band3(v);
                break;
            case 4:
                q->get_Band4(v);
                break;
            case 5:
                q->get_Band5(v);
                break;
            case 6:
                q->get_Band6(v);
                break;
            case 7:
                q->get_Band7(v);
                break;
            case 8:
                q->get_Band8(v);
                break;
            case 9:
                q->get_Band9(v);
                break;
            default:
                q->get_Main(v);
                break;
        }
    }

    void ReadAll(LONG (&values)[kIndices]) {
        for (int i = 0; i < kIndices; ++i) Get(i, &values[i]);
    }
    // The saved values are the raw indices, so a setting outside 0..255 also comes back unchanged.
    void RestoreParameters() override {
        for (int i = 0; i < kIndices; ++i) Put(i, m_Saved[i]);
    }
    void InitControls(HWND hDlg) override {
        // The values are read before the controls are filled, because both the sliders and the
        // fields are set from m_Saved.
        ReadAll(m_Saved);
        for (int i = 0; i < kIndices; ++i) {
            // The range comes before the position, since a trackbar limits a position to its
            // current range.
            SendDlgItemMessageW(hDlg, kColumns[i].slider, TBM_SETRANGE, FALSE, MAKELONG(0, 255));
            // A vertical trackbar has its smallest position at the top, so index 128 goes to
            // position 127. The subtraction is done in 64 bits because a very negative index would
            // overflow a LONG.
            SendDlgItemMessageW(hDlg, kColumns[i].slider, TBM_SETPOS, TRUE,
                                static_cast<LPARAM>(255 - static_cast<LONGLONG>(m_Saved[i])));
            // TRUE shows the number as signed. An index of -50 reads as -50 in the field while the
            // slider rests at the end of its range.
            SetDlgItemInt(hDlg, kColumns[i].edit, static_cast<UINT>(m_Saved[i]), TRUE);
        }
    }
    // The fields are read-only: commands change nothing.
    void OnCommand(int, int) override {}
    void OnScroll(HWND control) override {
        for (int i = 0; i < kIndices; ++i) {
            if (!IsControl(control, kColumns[i].slider)) continue;
            // The same inversion as in InitControls: a thumb at the top, position 0, gives 255.
            // The new index goes to the filter at once, so the change is heard while the slider
            // moves.
            int index = 255 - static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
            Put(i, index);
            MarkDirty();
            SetDlgItemInt(m_Dlg, kColumns[i].edit, static_cast<UINT>(index), TRUE);
        }
    }

    // What Cancel puts back: the values read when the page opened, or at the last Apply.
    LONG m_Saved[kIndices] = {};
};

}  // namespace

CFactoryTemplate g_Templates[] = {{u"Quorvel Graphic Equalizer", &CLSID_GraphicEq,
                                   CGraphEqFilter::CreateInstance, nullptr, nullptr},
                                  {u"Graphic Equalizer Property Page", &CLSID_GraphicEqPage,
                                   CGraphEqPage::CreateInstance, nullptr, nullptr}};
// The base classes walk g_Templates by this count, so it must change with the number of entries.
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
