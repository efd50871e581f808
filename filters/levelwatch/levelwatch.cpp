// The level meter filter, its level follower and its property page.
#include "levelwatch.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "resource.h"

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_VolumeWatch, u"Quorvel Volume Watch", 0x200000, 2,
                                   g_sudEffectPins};

// How fast a level falls: after one second without signal it is about 0.18 % of itself.
constexpr double kDecayPerSecond = 6.329113924050633;
// In milliseconds; SetMediaType applies it whenever a format is set.
constexpr LONG kDefaultWindow = 55;
constexpr UINT_PTR kPageTimer = 101;

}  // namespace

// ---- Following the levels ----

HRESULT CLevelFollower::Process8Mono(BYTE* pData, LONG bytes) { return Follow(pData, bytes, 1, true); }
HRESULT CLevelFollower::Process8Stereo(BYTE* pData, LONG frames) {
    return Follow(pData, frames, 2, true);
}
HRESULT CLevelFollower::Process16Mono(BYTE* pData, LONG samples) {
    return Follow(pData, samples, 1, false);
}
HRESULT CLevelFollower::Process16Stereo(BYTE* pData, LONG frames) {
    return Follow(pData, frames, 2, false);
}

// Each sample first lets its channel's level decay, then lifts it to the sample's magnitude if
// that is greater, so a level rises at once and falls gradually. Level and frame counter carry
// over between buffers, so a window may span several of them.
HRESULT CLevelFollower::Follow(const BYTE* data, LONG frames, int channels, bool eightBit) {
    // The window and the decay change only while the filter is stopped.
    const DWORD window = m_window;
    for (LONG f = 0; f < frames; f++) {
        for (int c = 0; c < channels; c++) {
            // Brings 8-bit samples to the 16-bit scale: 255 becomes 32512 and 0 becomes -32768.
            double x = eightBit ? (double(*data++) - 128.0) * 256.0 : double(ReadSample16(data));
            if (!eightBit) data += 2;
            double& level = m_level[c];
            // Long silence would otherwise shrink the level into subnormal numbers, which many
            // processors handle slowly.
            if (level > -1e-200 && level < 1e-200) level = 0;
            level *= m_decay[c];
            if (std::fabs(x) > level) level = std::fabs(x);
        }
        if (++m_counter >= window) WriteEntries(channels);
    }
    return S_OK;
}

// Stores the level as it stands at the window's end, not the window's maximum. The lock keeps
// LevelAt and Stop away from a half-written step.
void CLevelFollower::WriteEntries(int channels) {
    CSingleLock lock(&m_ParamLock, TRUE);
    for (int c = 0; c < channels; c++) {
        LevelHistory& h = m_history[c];
        // An empty ring has no slot to write, and the modulo below would divide by zero.
        if (h.entries.empty()) continue;
        // A full-scale negative sample's 32768 does not fit an entry.
        h.entries[h.writePos] = SHORT(std::min(32767.0, std::trunc(m_level[c])));
        h.writePos = (h.writePos + 1) % DWORD(h.entries.size());
    }
    m_counter = 0;
    // Counts all windows since the start and never wraps with the ring; LevelAt uses it to find
    // the newest entry.
    m_entriesWritten += 1;
}

// ---- Filter ----

CUnknown* WINAPI CLevelMeterFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* filter = new (std::nothrow) CLevelMeterFilter(pUnk, phr);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CLevelMeterFilter::CLevelMeterFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CEffectFilter(nullptr, pUnk, CLSID_VolumeWatch, phr, this, CLSID_VolumeWatchPage, &kSetup) {}

STDMETHODIMP CLevelMeterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IVLevelMeter) return GetInterface(static_cast<IVLevelMeter*>(this), ppv);
    // Position and seeking requests are answered by the output pin, not by the filter itself.
    if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
        CBasePin* out = GetPin(1);
        if (!out) return E_NOINTERFACE;
        return out->NonDelegatingQueryInterface(riid, ppv);
    }
    return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CLevelMeterFilter::CheckInputType(const CMediaType* mtIn) {
    CheckPointer(mtIn, E_POINTER);
    // The order matters: the format tag is read only once the type and the length show that such a
    // structure is there. Other encodings such as A-law are refused, since Follow would misread
    // their bytes.
    if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->FormatType() != FORMAT_WaveFormatEx ||
        mtIn->FormatLength() < sizeof(PCMWAVEFORMAT) ||
        reinterpret_cast<const WAVEFORMATEX*>(mtIn->Format())->wFormatTag != WAVE_FORMAT_PCM)
        return E_FAIL;
    return CEffectFilter::CheckInputType(mtIn);
}

HRESULT CLevelMeterFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
    // Zeroed first because a PCM format block may be shorter than WAVEFORMATEX; the copy below is
    // limited to the smaller size.
    WAVEFORMATEX wfx{};
    if (pmt->pbFormat)
        memcpy(&wfx, pmt->pbFormat, std::min<size_t>(pmt->cbFormat, sizeof wfx));
    SetWaveFormat(&wfx);
    for (int c = 0; c < 2; c++) {
        // The fall per second spread over single samples: at 8000 Hz the factor is about 0.99921,
        // which after 8000 samples leaves about 0.18 %. A rate of 0 must not reach the division.
        m_decay[c] = wfx.nSamplesPerSec ? 1.0 - kDecayPerSecond / wfx.nSamplesPerSec : 0.0;
        m_level[c] = 0;
    }
    // Sizes the rings from the sample rate, so the format has to be set before. It also replaces
    // any interval chosen earlier, so callers set theirs after connecting.
    SetInterval(kDefaultWindow);
    return CEffectFilter::SetMediaType(direction, pmt);
}

STDMETHODIMP CLevelMeterFilter::SetInterval(LONG milliseconds) {
    // Follow reads the window without a lock, so it may change only while no buffers flow.
    if (m_State != State_Stopped) return E_UNEXPECTED;
    if (milliseconds <= 0) return E_INVALIDARG;
    const ULONGLONG rate = m_wfx.nSamplesPerSec;
    // At least one frame per entry, whatever the rate and window.
    ULONGLONG window = (ULONGLONG(milliseconds) * rate + 500) / 1000;
    m_window = DWORD(std::clamp<ULONGLONG>(window, 1, 0xFFFFFFFF));
    // For 33 ms at 44100 Hz the window is 1455 frames; 44100 / 1455 gives 30 whole windows a
    // second, so the ring has 300 entries. With no format yet the rate is 0 and so is the
    // capacity.
    const DWORD capacity = DWORD(rate / m_window * 10);
    for (LevelHistory& h : m_history) {
        h = LevelHistory{};
        try {
            h.entries.assign(capacity, 0);
        } catch (const std::bad_alloc&) {
            // The ring stays empty, which WriteEntries skips and LevelAt reports as 0, so the
            // filter still passes audio and the call still succeeds.
            h.allocationFailed = TRUE;
        }
    }
    m_counter = 0;
    return S_OK;
}

HRESULT CLevelMeterFilter::StartStreaming() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_counter = 0;
    m_entryOffset = 0;
    m_entriesWritten = 0;
    // Levels are looked up by clock time, so without a clock the start is refused.
    if (!m_pClock) return VFW_E_NO_CLOCK;
    // Slot 0 must hold the first window after m_startTime, because LevelAt derives the slot from
    // the time elapsed since then.
    for (LevelHistory& h : m_history) h.writePos = 0;
    return m_pClock->GetTime(&m_startTime);
}

STDMETHODIMP CLevelMeterFilter::Stop() {
    HRESULT hr = CEffectFilter::Stop();
    CSingleLock lock(&m_ParamLock, TRUE);
    // Done after the base class has stopped, so windows completed up to then are wiped too. The
    // rings keep their size and read as silence.
    for (LevelHistory& h : m_history) std::fill(h.entries.begin(), h.entries.end(), SHORT(0));
    return hr;
}

// Turns the time since the start into a fractional entry number, folds it into the ring and blends
// the two neighbouring entries. Without a clock, a ring or a sample rate the answer is 0.
LONG CLevelMeterFilter::LevelAt(int channel) {
    CSingleLock lock(&m_ParamLock, TRUE);
    const LevelHistory& h = m_history[channel];
    const DWORD capacity = DWORD(h.entries.size());
    if (!m_pClock || capacity == 0 || m_wfx.nSamplesPerSec == 0) return 0;
    REFERENCE_TIME now = 0;
    if (FAILED(m_pClock->GetTime(&now))) return 0;
    const double perMs = double(m_wfx.nSamplesPerSec) / (double(m_window) * 1000.0);
    // Reference time is in units of 100 ns, so 10000 of them make a millisecond.
    const LONGLONG ms = (now - m_startTime) / 10000;
    double c = double(ms) * perMs - m_entryOffset;
    // Beyond the last window written the newest entry is held. With 20 entries of 50 ms, reading
    // at 5000 ms asks for entry 100 and gets entry 19.
    if (c >= m_entriesWritten) c = m_entriesWritten > 0 ? m_entriesWritten - 1 : 0;
    // With 300 entries of 1455 frames at 44100 Hz, 11000 ms gives c of about 333.40. One lap is
    // taken off, leaving 33.40, so entries 33 and 34 are blended 0.60 to 0.40.
    const double laps = std::trunc(c / capacity) * capacity;
    const double r = c - laps;
    const double i = std::trunc(r);
    const double f = r - i;
    // If the clock reads earlier than the start, i is negative; adding the capacity brings it into
    // range, so -2 in a ring of 300 becomes 298.
    const DWORD k = DWORD(LONGLONG(i) % LONGLONG(capacity) + capacity) % capacity;
    double value;
    if (f == 0) {
        value = h.entries[k] + 0.5;
    } else if (f > 0) {
        DWORD next = k + 1 == capacity ? 0 : k + 1;
        value = h.entries[k] * (1 - f) + h.entries[next] * f + 0.5;
    } else {
        // For negative positions the fraction points backwards: -2.25 takes three quarters of
        // entry 298 and one quarter of entry 297.
        DWORD previous = k == 0 ? capacity - 1 : k - 1;
        value = h.entries[k] * (1 + f) + h.entries[previous] * (-f) + 0.5;
    }
    // The 0.5 added above makes this truncation round to the nearest integer, as levels are never
    // negative.
    return LONG(value);
}

STDMETHODIMP CLevelMeterFilter::GetLeftLevel(LONG* level) {
    CheckPointer(level, E_POINTER);
    *level = LevelAt(0);
    return S_OK;
}

// For mono streams only the first ring is written, so this yields 0.
STDMETHODIMP CLevelMeterFilter::GetRightLevel(LONG* level) {
    CheckPointer(level, E_POINTER);
    *level = LevelAt(1);
    return S_OK;
}

// ---- Property page ----

CLevelMeterPage::CLevelMeterPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(TEXT("Level meter page"), pUnk, IDD_LEVELWATCH, IDS_TITLE) {}

CLevelMeterPage::~CLevelMeterPage() {
    if (m_pMeter) m_pMeter->Release();
}

CUnknown* WINAPI CLevelMeterPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CLevelMeterPage(pUnk);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

HRESULT CLevelMeterPage::OnConnect(IUnknown* pUnknown) {
    // Drops the reference from an earlier connection, so connecting twice does not leak it.
    if (m_pMeter) {
        m_pMeter->Release();
        m_pMeter = nullptr;
    }
    if (FAILED(pUnknown->QueryInterface(IID_IVLevelMeter, reinterpret_cast<void**>(&m_pMeter)))) {
        // A null pointer marks the page as unconnected for the timer, OnDisconnect and the
        // destructor.
        m_pMeter = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CLevelMeterPage::OnDisconnect() {
    if (!m_pMeter) return E_UNEXPECTED;
    m_pMeter->Release();
    m_pMeter = nullptr;
    return S_OK;
}

HRESULT CLevelMeterPage::OnActivate() {
    // The bars use the full range of a history entry, so levels need no scaling.
    SendDlgItemMessageW(m_Dlg, IDC_LEFT, PBM_SETRANGE, 0, MAKELPARAM(0, 32767));
    SendDlgItemMessageW(m_Dlg, IDC_RIGHT, PBM_SETRANGE, 0, MAKELPARAM(0, 32767));
    if (m_pMeter) m_pMeter->SetInterval(100);  // refused while the graph runs; that is fine
    SetTimer(m_Dlg, kPageTimer, 100, nullptr);
    return S_OK;
}

INT_PTR CLevelMeterPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_TIMER:
            // The timer runs until the window is destroyed and can outlast the connection, hence
            // the pointer check.
            if (wParam == kPageTimer && m_pMeter) {
                LONG left = 0, right = 0;
                m_pMeter->GetLeftLevel(&left);
                m_pMeter->GetRightLevel(&right);
                SendDlgItemMessageW(hwnd, IDC_LEFT, PBM_SETPOS, WPARAM(left), 0);
                SendDlgItemMessageW(hwnd, IDC_RIGHT, PBM_SETPOS, WPARAM(right), 0);
                // Repaints the bars now instead of waiting for the low-priority paint message.
                UpdateWindow(GetDlgItem(hwnd, IDC_LEFT));
                UpdateWindow(GetDlgItem(hwnd, IDC_RIGHT));
            }
            break;
        case WM_DESTROY:
            KillTimer(hwnd, kPageTimer);
            break;
        // Commands end here and do not reach the base class.
        case WM_COMMAND:
            return 0;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

// ---- Library ----

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Volume Watch", &CLSID_VolumeWatch, CLevelMeterFilter::CreateInstance, nullptr,
     nullptr},
    {u"VolumeWatch Property Page", &CLSID_VolumeWatchPage, CLevelMeterPage::CreateInstance, nullptr,
     nullptr},
};
// Has to match the number of templates above.
int g_cTemplates = 2;

STDAPI DllRegisterServer() { return AMovieDllRegisterServer(); }
STDAPI DllUnregisterServer() { return AMovieDllUnregisterServer(); }
