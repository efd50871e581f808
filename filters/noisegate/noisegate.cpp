// The noise gate: per channel, a peak follower (1 ms decay), a gate law that turns the
// envelope into a target gain below the threshold, and attack and release smoothing of the
// gain. A parameter put or a new format restarts both gates open (gain 1, envelope 0).
#include <initguid.h>

#include <afxmt.h>
#include <math.h>
#include <streams.h>

#include "effect.h"
#include "effectpage.h"
#include "resource.h"
#include "vnoisegate.h"

namespace {

// Buffers of 8- or 16-bit PCM are gated in place. The four Process8 and Process16 entry points
// lead to Gate, which hands each sample to the CGateChannel of its channel and writes the
// saturated result back. Settings arrive through IVNoiseGateParams, which the property page uses
// too, and every put or new format goes through Reconfigure to set up both channels afresh. One
// lock, m_ParamLock, covers the settings and the gate state, so streaming and control calls can
// come from different threads.
const AMOVIESETUP_FILTER kSetup = {&CLSID_NoiseGate, u"Quorvel NoiseGate", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

// Values that shrink by a factor on each sample would otherwise creep into the subnormal range,
// below about 2.2e-308, where arithmetic can be much slower.
constexpr double kTiny = 1e-200;  // smaller magnitudes are flushed to 0

struct GateSettings {
    LONG threshold, attack, release, amount;
};

// One channel's gate.
class CGateChannel {
  public:
    explicit CGateChannel(double rate, const GateSettings& s) { Configure(rate, s); }

    // Times become per-sample factors: 5 ms at 44100 Hz gives 1 - 1000 / 220500 = 0.99546. A time
    // of 0 is kept out of the division and gives the factor 0, which makes the gain jump to its
    // target in one sample.
    void Configure(double rate, const GateSettings& s) {
        m_t = 0;
        m_rate = rate;
        m_p = 1 - 1000 / rate;
        m_v = 0;
        m_a = s.attack ? 1 - 1000 / (s.attack * rate) : 0;
        m_r = s.release ? 1 - 1000 / (s.release * rate) : 0;
        m_g = 1;  // the gate starts open
        // Full scale is 32767, so a threshold of 50 becomes 16383.5 in 16-bit sample units.
        m_Th = s.threshold * 327.67;
        m_K = 1 - s.amount * 0.01;
        // Only the constants for one side of 0.5 are set, so Process must branch on m_K in the
        // same way or it would read stale ones. Amount 25 gives m_K 0.75 and m_alpha = m_beta =
        // 0.5: the target runs from 0.5 in silence to 1 at the threshold. Amount 75 gives m_K 0.25
        // and m_c = m_e = half the threshold: the target is 0 up to m_c, then climbs to 1.
        if (m_K > 0.5) {
            m_alpha = 2 * (m_K - 0.5);
            m_beta = 1 - m_alpha;
        } else {
            m_c = 2 * m_Th * (0.5 - m_K);
            m_e = m_Th - m_c;
        }
    }

    // Takes a sample on the 16-bit scale and returns it unsaturated. With the default settings at
    // 44100 Hz, a first sample of 10000 is below 16383.5, so the target is 0, the gain goes from 1
    // to 0.99546 and the result is about 9954.6.
    double Process(double x) {
        // Envelope.
        if (fabs(m_v) < kTiny) m_v = 0;
        // A louder sample lifts the envelope at once; otherwise it decays by m_p, about 0.977 at
        // 44100 Hz, so the zero crossings of a loud wave do not read as silence.
        m_v = fmax(m_p * m_v, fabs(x));
        // Target gain.
        if (m_Th == 0 || m_v >= m_Th)
            m_t = 1;
        else if (m_K == 0)
            m_t = 0;
        else if (m_K > 0.5)
            m_t = (m_v / m_Th) * m_beta + m_alpha;
        else
            m_t = m_v > m_c ? (m_v - m_c) / m_e : 0;
        // Gain, moving toward the target.
        double d = m_t - m_g;
        if (fabs(d) < kTiny) d = 0;
        if (fabs(m_g) < kTiny) m_g = 0;
        // With positive times, opening shrinks the distance to the target by m_a per sample, while
        // closing multiplies the gain itself by m_r. fmin and fmax stop either one at the target.
        if (m_g < m_t)
            m_g = fmin(m_t - d * m_a, m_t);
        else
            m_g = fmax(m_r * m_g, m_t);
        return x * m_g;
    }

  private:
    double m_rate = 44100, m_p = 0, m_v = 0;
    double m_a = 0, m_r = 0;
    double m_Th = 0, m_K = 0, m_alpha = 0, m_beta = 0, m_c = 0, m_e = 0, m_g = 1, m_t = 0;
};

class CNoiseGateProcessor : public CSampleProcessor, public IVNoiseGateParams {
  public:
    CNoiseGateProcessor()
        : m_Left(44100, kDefaults), m_Right(44100, kDefaults), m_Settings(kDefaults) {}

    STDMETHODIMP put_Threshold(LONG v) override { return Put(&GateSettings::threshold, v); }
    STDMETHODIMP get_Threshold(LONG* v) override { return Get(&GateSettings::threshold, v); }
    STDMETHODIMP put_Attack(LONG v) override { return Put(&GateSettings::attack, v); }
    STDMETHODIMP get_Attack(LONG* v) override { return Get(&GateSettings::attack, v); }
    STDMETHODIMP put_Release(LONG v) override { return Put(&GateSettings::release, v); }
    STDMETHODIMP get_Release(LONG* v) override { return Get(&GateSettings::release, v); }
    STDMETHODIMP put_Amount(LONG v) override { return Put(&GateSettings::amount, v); }
    STDMETHODIMP get_Amount(LONG* v) override { return Get(&GateSettings::amount, v); }

    void SetWaveFormat(const WAVEFORMATEX* pwfx) override {
        // The base class goes first because Reconfigure reads m_wfx, which this class does not set
        // itself.
        CSampleProcessor::SetWaveFormat(pwfx);
        CSingleLock lock(&m_ParamLock, TRUE);
        Reconfigure();
    }

    HRESULT Process8Mono(BYTE* p, LONG bytes) override { return Gate(p, bytes, 1, false); }
    HRESULT Process8Stereo(BYTE* p, LONG frames) override { return Gate(p, frames, 2, false); }
    HRESULT Process16Mono(BYTE* p, LONG samples) override { return Gate(p, samples, 1, true); }
    HRESULT Process16Stereo(BYTE* p, LONG frames) override { return Gate(p, frames, 2, true); }

  protected:
    static constexpr GateSettings kDefaults{50, 5, 5, 100};

    // Stores any LONG as given. Even a put of the current value restarts the gates.
    HRESULT Put(LONG GateSettings::*field, LONG v) {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Settings.*field = v;
        Reconfigure();
        return S_OK;
    }
    HRESULT Get(LONG GateSettings::*field, LONG* v) {
        CheckPointer(v, E_POINTER);
        CSingleLock lock(&m_ParamLock, TRUE);
        *v = m_Settings.*field;
        return S_OK;
    }
    // Under the parameter lock. Until a format arrives the gates run at 44100 Hz.
    void Reconfigure() {
        double rate = m_wfx.nSamplesPerSec ? m_wfx.nSamplesPerSec : 44100;
        m_Left.Configure(rate, m_Settings);
        m_Right.Configure(rate, m_Settings);
    }

    // Samples are interleaved and the index starts at 0 on each call, so a stereo buffer must
    // begin with a left sample and hold whole frames. The gates keep their state between calls.
    HRESULT Gate(BYTE* p, LONG frames, int channels, bool wide) {
        // The whole buffer under the lock: a put cannot fall between two of its samples.
        CSingleLock lock(&m_ParamLock, TRUE);
        CGateChannel* gates[2] = {&m_Left, &m_Right};
        const LONG samples = frames * channels;
        for (LONG i = 0; i < samples; ++i) {
            // The mask is 0 for mono, which stays on m_Left, and 1 for stereo, which alternates.
            CGateChannel* gate = gates[i & (channels - 1)];
            if (wide) {
                double out = gate->Process(ReadSample16(p + 2 * i));
                // The gain can exceed 1: amount -20 makes m_alpha 1.4, so after silence a sudden
                // 30000 could come out near 41800 and has to be limited.
                WriteSample16(p + 2 * i, static_cast<SHORT>(SaturateDouble(out, -32768, 32767)));
            } else {
                double out = gate->Process(Widen8(p[i]));
                p[i] = Narrow8(SaturateDouble(out, -32768, 32767));
            }
        }
        return S_OK;
    }

    CCriticalSection m_ParamLock;
    CGateChannel m_Left, m_Right;
    GateSettings m_Settings;
};

class CNoiseGateFilter : public CEffectFilter, public CNoiseGateProcessor {
  public:
    // CEffectFilter is constructed before CNoiseGateProcessor, so the processor pointer passed
    // here may be kept but not called until construction is over.
    CNoiseGateFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
        : CEffectFilter(pName, pUnk, CLSID_NoiseGate, phr, this, CLSID_NoiseGatePage, &kSetup) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* f = new (std::nothrow) CNoiseGateFilter(nullptr, pUnk, phr);
        if (!f) *phr = E_OUTOFMEMORY;
        return f;
    }
    // IVNoiseGateParams brings its own IUnknown methods; this forwards them to the owner, so all
    // interfaces share one reference count.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IVNoiseGateParams)
            return GetInterface(static_cast<IVNoiseGateParams*>(this), ppv);
        return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
    }
};

// Four fields with up-downs: threshold, attack, release, amount.
class CNoiseGatePage : public CEffectPage<IVNoiseGateParams> {
  public:
    explicit CNoiseGatePage(LPUNKNOWN pUnk)
        : CEffectPage<IVNoiseGateParams>(pUnk, IID_IVNoiseGateParams) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* page = new (std::nothrow) CNoiseGatePage(pUnk);
        if (!page) *phr = E_OUTOFMEMORY;
        return page;
    }
    // After Apply the current values become the ones that RestoreParameters goes back to.
    HRESULT OnApplyChanges() override {
        ReadAll(m_Saved);
        return S_OK;
    }

  protected:
    struct Field {
        int edit, spin, high;
    };
    // The order is the index used by Put, ReadAll and m_Saved, and must match in all of them.
    static constexpr Field kFields[4] = {
        {IDC_THRESHOLD, IDC_THRESHOLD_SPIN, 100},
        {IDC_ATTACK, IDC_ATTACK_SPIN, 9999},
        {IDC_RELEASE, IDC_RELEASE_SPIN, 9999},
        {IDC_AMOUNT, IDC_AMOUNT_SPIN, 100},
    };

    void Put(int i, LONG v) {
        switch (i) {
            case 0:
                m_pParams->put_Threshold(v);
                break;
            case 1:
                m_pParams->put_Attack(v);
                break;
            case 2:
                m_pParams->put_Release(v);
                break;
            default:
                m_pParams->put_Amount(v);
                break;
        }
    }

    void ReadAll(LONG (&values)[4]) {
        m_pParams->get_Threshold(&values[0]);
        m_pParams->get_Attack(&values[1]);
        m_pParams->get_Release(&values[2]);
        m_pParams->get_Amount(&values[3]);
    }
    void RestoreParameters() override {
        for (int i = 0; i < 4; ++i) Put(i, m_Saved[i]);
    }
    void InitControls(HWND hDlg) override {
        // Read before the fields are filled, because setting a field's text raises EN_CHANGE,
        // which can lead to a put.
        ReadAll(m_Saved);
        for (int i = 0; i < 4; ++i) {
            // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so
            // the range is 0 to high.
            SendDlgItemMessageW(hDlg, kFields[i].spin, UDM_SETRANGE, 0,
                                MAKELONG(kFields[i].high, 0));
            SetDlgItemInt(hDlg, kFields[i].edit, static_cast<UINT>(m_Saved[i]), TRUE);
        }
    }
    void OnCommand(int id, int code) override {
        // Each change of a field reconfigures the gates.
        if (code != EN_CHANGE) return;
        for (int i = 0; i < 4; ++i) {
            if (id != kFields[i].edit) continue;
            Put(i, FieldValue(id));
            MarkDirty();
        }
    }
    // Nothing to do, as parameters are written from the EN_CHANGE of the fields.
    void OnScroll(HWND) override {}

    LONG m_Saved[4] = {50, 5, 5, 100};
};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Quorvel NoiseGate", &CLSID_NoiseGate, CNoiseGateFilter::CreateInstance, nullptr, nullptr},
    {u"NoiseGate Property Page", &CLSID_NoiseGatePage, CNoiseGatePage::CreateInstance, nullptr,
     nullptr}};
// Must equal the number of entries in g_Templates, since the class factory code searches that
// many.
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
