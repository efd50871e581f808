// Rendering of the clipboard's wave data.
#include "wavedata.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The release object of a file medium. Its presence tells the receiver's ReleaseStgMedium
// that the file is not the receiver's to delete; that call frees the name copy itself, so the
// object frees nothing (freeing the copy here too would free it twice).
class FileKeeper : public IUnknown {
  public:
    FileKeeper() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&m_refs));
    }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because m_refs is gone after the delete.
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

  private:
    virtual ~FileKeeper() = default;
    // Starts at 1 for the reference that the medium receives, so the receiver's single Release
    // destroys the object.
    LONG m_refs = 1;
};

// Throws a CFileException if the file cannot be opened or yields fewer bytes than its length. An
// empty file skips the read and gives an empty vector.
std::vector<BYTE> ReadWhole(LPCWSTR path) {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    std::vector<BYTE> bytes(file.GetLength());
    if (!bytes.empty() && file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        AfxThrowFileException(CFileException::endOfFile, -1, path);
    return bytes;
}

}  // namespace

COleWaveDataSource::~COleWaveDataSource() {
    // The file lasts as long as this object, so a receiver given only its name must have read or
    // copied it by then.
    if (m_path) {
        DeleteFileW(m_path);
        delete[] m_path;
    }
}

// Keeps a wide copy of the path, so the caller's string need not live on. Null leaves no path, and
// each render method then returns FALSE.
void COleWaveDataSource::SetFileName(LPCSTR path) {
    delete[] m_path;
    m_path = nullptr;
    if (!path) return;
    CStringW wide(path);
    m_path = new WCHAR[static_cast<size_t>(wide.GetLength()) + 1];
    memcpy(m_path, wide.GetString(), (static_cast<size_t>(wide.GetLength()) + 1) * sizeof(WCHAR));
}

BOOL COleWaveDataSource::OnRenderData(LPFORMATETC format, LPSTGMEDIUM medium) {
    if (!m_path) return FALSE;
    // The base class goes first: it serves memory and stream requests through the two overrides
    // below. Only a request it did not satisfy, and that accepts a file, goes on.
    if (COleDataSource::OnRenderData(format, medium)) return TRUE;
    if (!(format->tymed & TYMED_FILE)) return FALSE;
    size_t bytes = (std::char_traits<char16_t>::length(m_path) + 1) * sizeof(WCHAR);
    // The receiver frees the name with the COM task allocator, so it must come from there, and
    // each request needs its own copy.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return FALSE;
    memcpy(copy, m_path, bytes);
    medium->tymed = TYMED_FILE;
    medium->lpszFileName = copy;
    medium->pUnkForRelease = new FileKeeper;
    return TRUE;
}

BOOL COleWaveDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL* block) {
    if (!m_path) return FALSE;
    std::vector<BYTE> bytes = ReadWhole(m_path);
    bool allocated = false;
    // A null block asks for a new one; a block supplied by the caller is filled in place and must
    // be large enough.
    if (!*block) {
        *block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes.size());
        if (!*block) return FALSE;
        allocated = true;
    } else if (GlobalSize(*block) < bytes.size()) {
        return FALSE;
    }
    void* at = GlobalLock(*block);
    if (!at) {
        // Only a block allocated here is freed; the caller's own stays with the caller.
        if (allocated) GlobalFree(*block), *block = nullptr;
        return FALSE;
    }
    memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(*block);
    return TRUE;
}

BOOL COleWaveDataSource::OnRenderFileData(LPFORMATETC, CFile* file) {
    if (!m_path || !file) return FALSE;
    std::vector<BYTE> bytes = ReadWhole(m_path);
    // Writes at the file's current position and leaves it open for the caller.
    file->Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return TRUE;
}
