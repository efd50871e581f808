// The Wave Writer: renders whatever audio reaches it into a RIFF WAVE file at once (never by
// sample times), so edits run at disk speed. Seeking passes upstream.
//
// The file's format is fixed once: by an existing WAVE file named with SetFileName (its "fmt "
// block, compressed formats included, and whether it has a "fact" chunk), otherwise by the
// first connection; from then on the input pin accepts and offers only that format. The file
// is created when the graph first runs and every later run appends to it; every Stop writes
// the chunk sizes and closes it, so the file is complete between runs. Without a name the
// writer names its file as the wave editor names its temporary files, so the editor's clean-up
// finds it.
#include <initguid.h>
#include <mmreg.h>
#include <streams.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vwavewrt.h"
#include "wavhead.h"

namespace {

using namespace wavewriter;

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
const AMOVIESETUP_FILTER kSetup = {&CLSID_WaveWriter, u"Wave Writer", MERIT_DO_NOT_USE, 1, kPins};

void Put32(std::vector<BYTE>& b, DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutTag(std::vector<BYTE>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(tag[i]));
}
// Reads the "fmt " block and whether there is a "fact" chunk from an existing WAVE file.
bool ReadExistingFormat(LPCWSTR path, std::vector<BYTE>* format, bool* hasFact) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The header chunks sit before the data; 64 KB covers any header the writer can use.
    std::vector<BYTE> head(65536);
    DWORD got = 0;
    BOOL ok = ReadFile(h, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(h);
    return ok && ParseWaveHead(head.data(), got, format, hasFact);
}

std::string WithBackslash(std::string s) {
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
}

// The editor's temporary folder: its TempPath setting, else the system's.
std::string TempFolder() {
    char text[MAX_PATH] = {};
    DWORD size = sizeof text - 1, type = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\Defaults", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        LONG rc =
            RegQueryValueExA(key, "TempPath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        if (rc == ERROR_SUCCESS && type == REG_SZ && text[0]) return WithBackslash(text);
    }
    DWORD n = GetTempPathA(sizeof text, text);
    return WithBackslash(n && n < sizeof text ? std::string(text, n) : std::string());
}

bool AnyFileOfInstance(const std::string& folder, unsigned instance) {
    char pattern[MAX_PATH + 32];
    snprintf(pattern, sizeof pattern, "%sPCM%u@*.tmp", folder.c_str(), instance);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// This process's instance number: the RECOVERY value that names this process, else the
// number the editor would choose (the largest recorded, raised past numbers with files).
unsigned InstanceNumber(const std::string& folder) {
    unsigned largest = 0, own = 0xFFFFFFFF;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\Recovery", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            char name[64], data[MAX_PATH + 32];
            DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                              reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
                break;
            data[std::min<DWORD>(dataSize, sizeof data - 1)] = 0;
            unsigned number = static_cast<unsigned>(strtoul(name, nullptr, 10)) & 0xFFFF;
            largest = std::max(largest, number);
            if (type == REG_SZ && strtoul(data, nullptr, 10) == GetCurrentProcessId()) {
                own = number;
                break;
            }
        }
        RegCloseKey(key);
    }
    if (own != 0xFFFFFFFF) return own;
    while (AnyFileOfInstance(folder, largest)) largest = (largest + 1) & 0xFFFF;
    return largest;
}

class CWaveWriter;

// Writes go to the file in whole pages from a page boundary: the kernel then keeps the new
// file in large page-cache folios, which both the write and every later read of the file
// handle faster than the small ones that writes shifted by the header leave behind.
constexpr size_t kPage = 4096;

class CWriterInputPin final : public CRendererInputPin {
  public:
    CWriterInputPin(CWaveWriter* writer, HRESULT* phr);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // Room before each buffer for the start of the page the buffer's data continues, so that
    // the page goes out in the same write as the buffer without copying the buffer.
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
};

class CWaveWriter final : public CBaseRenderer, public IFileSinkFilter, public IVRendererOptions {
  public:
    CWaveWriter(LPUNKNOWN pUnk, HRESULT* phr)
        : CBaseRenderer(CLSID_WaveWriter, NAME("Wave Writer"), pUnk, phr) {}
    ~CWaveWriter() override {
        CAutoLock lock(&m_RendererLock);
        Finish();
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IFileSinkFilter)
            return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
        if (riid == IID_IVRendererOptions)
            return GetInterface(static_cast<IVRendererOptions*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

    CBasePin* GetPin(int n) override {
        CAutoLock lock(&m_ObjectCreationLock);
        if (n != 0) return nullptr;
        if (!m_pInputPin) {
            HRESULT hr = S_OK;
            m_pInputPin = new (std::nothrow) CWriterInputPin(this, &hr);
            if (m_pInputPin && FAILED(hr)) {
                delete m_pInputPin;
                m_pInputPin = nullptr;
            }
        }
        return m_pInputPin;
    }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
        CheckPointer(name, E_POINTER);
        if (!name[0]) return E_INVALIDARG;
        CAutoLock lock(&m_InterfaceLock);
        CAutoLock data(&m_RendererLock);
        if (m_file != INVALID_HANDLE_VALUE) return VFW_E_WRONG_STATE;
        m_path = name;
        m_created = false;
        std::vector<BYTE> format;
        bool fact = false;
        if (ReadExistingFormat(name, &format, &fact)) {
            m_format = format;
            m_fact = fact;
        }
        return S_OK;
    }
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override {
        CheckPointer(name, E_POINTER);
        *name = nullptr;
        CAutoLock lock(&m_InterfaceLock);
        CAutoLock data(&m_RendererLock);
        if (mt) {
            memset(mt, 0, sizeof *mt);
            if (!m_format.empty()) {
                CMediaType type;
                type.SetType(&MEDIATYPE_Audio);
                type.SetFormatType(&FORMAT_WaveFormatEx);
                if (!FormatType(&type)) return E_OUTOFMEMORY;
                CopyMediaType(mt, &type);
            }
        }
        if (m_path.empty()) return E_FAIL;
        size_t bytes = (m_path.size() + 1) * sizeof(WCHAR);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*name) return E_OUTOFMEMORY;
        memcpy(*name, m_path.c_str(), bytes);
        return S_OK;
    }

    // IVRendererOptions
    STDMETHODIMP put_SyncToTimer(LONG on) override {
        CAutoLock lock(&m_optionsLock);
        m_syncToTimer = on;
        return S_OK;
    }
    STDMETHODIMP get_SyncToTimer(LONG* on) override {
        CheckPointer(on, E_POINTER);
        CAutoLock lock(&m_optionsLock);
        *on = m_syncToTimer;
        return S_OK;
    }
    STDMETHODIMP put_StreamDuringPause(LONG on) override {
        CAutoLock lock(&m_optionsLock);
        m_streamDuringPause = on;
        return S_OK;
    }
    STDMETHODIMP get_StreamDuringPause(LONG* on) override {
        CheckPointer(on, E_POINTER);
        CAutoLock lock(&m_optionsLock);
        *on = m_streamDuringPause;
        return S_OK;
    }

    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
            !UsableFormat(mt->Format(), mt->FormatLength()))
            return VFW_E_TYPE_NOT_ACCEPTED;
        CAutoLock data(&m_RendererLock);
        if (!m_format.empty() && !SameFormat(m_format, mt->Format(), mt->FormatLength()))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        CAutoLock data(&m_RendererLock);
        if (m_format.empty()) m_format = FileFormat(mt->Format(), mt->FormatLength());
        return S_OK;
    }
    // The only type offered: the fixed format, once there is one.
    bool FormatType(CMediaType* mt) {
        CAutoLock data(&m_RendererLock);
        if (m_format.empty()) return false;
        WAVEFORMATEX w{};
        memcpy(&w, m_format.data(), std::min(m_format.size(), sizeof w));
        mt->SetType(&MEDIATYPE_Audio);
        GUID subtype = MEDIASUBTYPE_PCM;
        subtype.Data1 = w.wFormatTag;
        mt->SetSubtype(&subtype);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetSampleSize(w.nBlockAlign);
        mt->SetTemporalCompression(FALSE);
        // Handed out as a whole WAVEFORMATEX, with cbSize 0 for PCM.
        std::vector<BYTE> block(std::max(m_format.size(), sizeof(WAVEFORMATEX)), 0);
        memcpy(block.data(), m_format.data(), m_format.size());
        return mt->SetFormat(block.data(), static_cast<ULONG>(block.size())) != FALSE;
    }

    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
        return S_OK;
    }

    // With StreamDuringPause the pause completes at once and samples are dropped until Run.
    HRESULT CompleteStateChange(FILTER_STATE old) override {
        if (StreamDuringPause()) {
            Ready();
            return S_OK;
        }
        return CBaseRenderer::CompleteStateChange(old);
    }
    HRESULT Receive(IMediaSample* sample) override {
        if (m_State == State_Paused && StreamDuringPause()) return S_OK;
        return CBaseRenderer::Receive(sample);
    }

    STDMETHODIMP Run(REFERENCE_TIME start) override {
        CAutoLock lock(&m_InterfaceLock);
        CBasePin* pin = GetPin(0);
        if (m_State != State_Running && pin && pin->IsConnected()) {
            HRESULT hr = OpenForRun();
            if (FAILED(hr)) return hr;
        }
        return CBaseRenderer::Run(start);
    }
    STDMETHODIMP Stop() override {
        CAutoLock lock(&m_InterfaceLock);
        HRESULT hr = CBaseRenderer::Stop();
        CAutoLock data(&m_RendererLock);
        Finish();
        return hr;
    }

    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* p = nullptr;
        if (FAILED(sample->GetPointer(&p))) return S_OK;
        LONG bytes = sample->GetActualDataLength();
        CAutoLock data(&m_RendererLock);
        if (m_file == INVALID_HANDLE_VALUE || bytes <= 0) return S_OK;
        if (!m_prefixed) {
            // A buffer without room in front: the held page start, then the buffer as it is.
            if (!Put(m_tail.data(), m_tail.size()) || !Put(p, size_t(bytes))) return WriteError();
            m_tail.clear();
        } else {
            // The held start of the page goes in front of the data, and the pages it completes
            // go out in one write; what is left of the last page is held for the next buffer.
            BYTE* from = p - m_tail.size();
            memcpy(from, m_tail.data(), m_tail.size());
            const size_t total = m_tail.size() + size_t(bytes), whole = total / kPage * kPage;
            if (!Put(from, whole)) return WriteError();
            m_tail.assign(from + whole, from + total);
        }
        m_dataBytes += ULONGLONG(bytes);
        return S_OK;
    }

  private:
    bool Put(const BYTE* p, size_t bytes) {
        DWORD written = 0;
        return bytes == 0 || (WriteFile(m_file, p, static_cast<DWORD>(bytes), &written, nullptr) &&
                              written == bytes);
    }
    HRESULT WriteError() {
        HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        m_failed = true;
        return hr;
    }

    // Holds the part of the file's last page that is written and moves back to the page's
    // start, so that the next write begins on a page boundary. The held bytes are written again
    // unchanged; should they not read back, writing simply goes on from the end.
    void HoldLastPage() {
        const ULONGLONG end = m_header + m_dataBytes;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(end / kPage * kPage);
        std::vector<BYTE> held(size_t(end - ULONGLONG(at.QuadPart)));
        DWORD read = 0;
        m_tail.clear();
        if (held.empty() || !SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
            !ReadFile(m_file, held.data(), DWORD(held.size()), &read, nullptr) ||
            read != held.size() || !SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN)) {
            at.QuadPart = static_cast<LONGLONG>(end);
            SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN);
            return;
        }
        m_tail = std::move(held);
    }

    bool StreamDuringPause() {
        CAutoLock lock(&m_optionsLock);
        return m_streamDuringPause != 0;
    }

    // Creates the file at the first run (naming it when no name was given) or opens it again
    // to append; a file that cannot be made fails the run with the system's error.
    HRESULT OpenForRun() {
        CAutoLock data(&m_RendererLock);
        if (m_file != INVALID_HANDLE_VALUE) return S_OK;
        if (m_format.empty()) return VFW_E_NOT_CONNECTED;
        if (!m_created) {
            if (m_path.empty()) return CreateTempFile();
            return CreateAt(m_path.c_str(), CREATE_ALWAYS);
        }
        m_file = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(m_header + m_dataBytes);
        if (!SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN)) {
            HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
            CloseHandle(m_file);
            m_file = INVALID_HANDLE_VALUE;
            return hr;
        }
        HoldLastPage();
        return S_OK;
    }

    HRESULT CreateTempFile() {
        std::string folder = TempFolder();
        unsigned instance = InstanceNumber(folder);
        for (unsigned sequence = 0; sequence <= 0xFFFF; ++sequence) {
            char name[MAX_PATH + 32];
            snprintf(name, sizeof name, "%s%s%0u@%03u.%s", folder.c_str(), "PCM", instance,
                     sequence, "tmp");
            WCHAR wide[MAX_PATH + 32];
            int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name, -1, wide, MAX_PATH + 32);
            if (n <= 0) return HRESULT_FROM_WIN32(GetLastError());
            // CREATE_NEW takes the first free name even when another writer races for it.
            HRESULT hr = CreateAt(wide, CREATE_NEW);
            if (hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) continue;
            if (SUCCEEDED(hr)) m_path = wide;
            return hr;
        }
        return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    }

    HRESULT CreateAt(LPCWSTR path, DWORD disposition) {
        m_file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        m_created = true;
        m_failed = false;
        m_dataBytes = 0;
        if (m_format.size() >= sizeof(WAVEFORMATEX) &&
            reinterpret_cast<const WAVEFORMATEX*>(m_format.data())->wFormatTag != WAVE_FORMAT_PCM)
            m_fact = true;
        std::vector<BYTE> head = Header();
        m_header = head.size();
        DWORD written = 0;
        if (!WriteFile(m_file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) ||
            written != head.size()) {
            HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
            CloseHandle(m_file);
            m_file = INVALID_HANDLE_VALUE;
            DeleteFileW(path);
            m_created = false;
            return FAILED(hr) ? hr : E_FAIL;
        }
        HoldLastPage();
        return S_OK;
    }

    // Frames in the data written so far, for the "fact" chunk of a compressed format.
    DWORD FrameCount() const {
        WAVEFORMATEX w{};
        memcpy(&w, m_format.data(), std::min(m_format.size(), sizeof w));
        if (w.wFormatTag == WAVE_FORMAT_IMA_ADPCM && m_format.size() >= sizeof(WAVEFORMATEX) + 2) {
            WORD perBlock = static_cast<WORD>(m_format[18] | m_format[19] << 8);
            return static_cast<DWORD>(m_dataBytes / w.nBlockAlign * perBlock);
        }
        if (!w.nAvgBytesPerSec) return 0;
        return static_cast<DWORD>(m_dataBytes * w.nSamplesPerSec / w.nAvgBytesPerSec);
    }

    std::vector<BYTE> Header() const {
        std::vector<BYTE> h;
        DWORD pad = m_dataBytes & 1;
        size_t formatChunk = 8 + m_format.size() + (m_format.size() & 1);
        size_t total = 4 + formatChunk + (m_fact ? 12 : 0) + 8 + m_dataBytes + pad;
        PutTag(h, "RIFF");
        Put32(h, static_cast<DWORD>(total));
        PutTag(h, "WAVE");
        PutTag(h, "fmt ");
        Put32(h, static_cast<DWORD>(m_format.size()));
        for (BYTE b : m_format) h.push_back(b);
        if (m_format.size() & 1) h.push_back(0);
        if (m_fact) {
            PutTag(h, "fact");
            Put32(h, 4);
            Put32(h, FrameCount());
        }
        PutTag(h, "data");
        Put32(h, static_cast<DWORD>(m_dataBytes));
        return h;
    }

    // Writes the sizes and closes the file; a file whose data could not all be written is
    // removed rather than left behind incomplete.
    void Finish() {
        if (m_file == INVALID_HANDLE_VALUE) return;
        bool ok = !m_failed && Put(m_tail.data(), m_tail.size());
        m_tail.clear();
        if (ok && (m_dataBytes & 1)) {
            BYTE zero = 0;
            DWORD written = 0;
            ok = WriteFile(m_file, &zero, 1, &written, nullptr) && written == 1;
        }
        std::vector<BYTE> head = Header();
        LARGE_INTEGER at{};
        DWORD written = 0;
        ok = ok && SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) &&
             WriteFile(m_file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) &&
             written == head.size();
        at.QuadPart = static_cast<LONGLONG>(m_header + m_dataBytes + (m_dataBytes & 1));
        ok = ok && SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) && SetEndOfFile(m_file);
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        if (!ok) {
            DeleteFileW(m_path.c_str());
            m_created = false;
        }
    }

    CCritSec m_optionsLock;
    LONG m_syncToTimer = 0;
    LONG m_streamDuringPause = 0;
    std::u16string m_path;
    std::vector<BYTE> m_format;  // as stored in the file's "fmt " chunk; empty until fixed
    bool m_fact = false;
    bool m_created = false;
    bool m_failed = false;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    size_t m_header = 0;
    ULONGLONG m_dataBytes = 0;
    std::vector<BYTE> m_tail;  // the file's last page from its start, not yet written again
    bool m_prefixed = false;   // the buffers have a page of room in front of their data

    friend class CWriterInputPin;
};

CWriterInputPin::CWriterInputPin(CWaveWriter* writer, HRESULT* phr)
    : CRendererInputPin(writer, phr, u"In") {}

HRESULT CWriterInputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return static_cast<CWaveWriter*>(m_pRenderer)->FormatType(mt) ? S_OK : VFW_S_NO_MORE_ITEMS;
}

STDMETHODIMP CWriterInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    CheckPointer(props, E_POINTER);
    props->cbPrefix = LONG(kPage);
    return S_OK;
}

STDMETHODIMP CWriterInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    HRESULT hr = CRendererInputPin::NotifyAllocator(allocator, readOnly);
    ALLOCATOR_PROPERTIES props{};
    auto* writer = static_cast<CWaveWriter*>(m_pRenderer);
    CAutoLock data(&writer->m_RendererLock);
    writer->m_prefixed = SUCCEEDED(hr) && !readOnly && allocator &&
                         SUCCEEDED(allocator->GetProperties(&props)) &&
                         props.cbPrefix >= LONG(kPage);
    return hr;
}

CUnknown* CALLBACK CreateWaveWriter(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CWaveWriter(pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Wave Writer", &CLSID_WaveWriter, CreateWaveWriter, nullptr, &kSetup}};
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
