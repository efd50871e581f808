// OLE initialisation, ReleaseStgMedium, and the OLE clipboard over the window system's
// clipboard: a data object put there offers its formats by delayed rendering (a hidden
// window renders each as global memory when asked), OleGetClipboard reads whatever the
// clipboard holds, and OleFlushClipboard leaves the data behind without the object.
#include <ole2.h>
#include <string.h>

#include <mutex>
#include <new>
#include <vector>

#include "apartment.h"
#include "comobject.h"

namespace {

using zel::ole32::ComObject;

// Successful OleInitialize calls on this thread not yet undone. Zero makes OleSetClipboard and
// OleGetClipboard refuse with CO_E_NOTINITIALIZED.
thread_local ULONG tOleCount = 0;

struct OleClipboard {
    // Recursive because the lock is taken again on the same thread: EmptyClipboard in
    // OleSetClipboard can send WM_DESTROYCLIPBOARD to our own window, whose procedure locks too.
    std::recursive_mutex mutex;
    HWND window = nullptr;
    // The object offered by OleSetClipboard, with one reference held, or null. It counts as
    // current only while the window above is also the clipboard's owner.
    IDataObject* source = nullptr;
    // The formats announced for the source, kept so that all of them can be rendered later without
    // enumerating the object again.
    std::vector<FORMATETC> formats;
};

OleClipboard& Clip() {
    // Created on first use and not deleted, so it stays usable during process shutdown.
    static OleClipboard* c = new OleClipboard;
    return *c;
}

// The media that can be made from a block of clipboard memory. The values are 1 and 4, so the mask
// is 5; a request for TYMED_FILE alone (2) shares no bit with it and is refused with DV_E_TYMED.
constexpr DWORD kClipboardMedia = TYMED_HGLOBAL | TYMED_ISTREAM;

HGLOBAL CopyGlobal(HGLOBAL from) {
    SIZE_T size = GlobalSize(from);
    // A movable block of size 0 would be allocated as discarded and could not be locked, so an
    // empty source gets one byte.
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!to) return nullptr;
    void* src = GlobalLock(from);
    void* dst = GlobalLock(to);
    if (src && dst && size) memcpy(dst, src, size);
    if (src) GlobalUnlock(from);
    if (dst) GlobalUnlock(to);
    return to;
}

// The source's data in one format as a new global block, or null.
HGLOBAL RenderFormat(IDataObject* source, CLIPFORMAT cf) {
    // Asks for the whole content (lindex -1) in either medium; the object picks one, and both are
    // handled below.
    FORMATETC fe{cf, nullptr, DVASPECT_CONTENT, -1, kClipboardMedia};
    STGMEDIUM medium{};
    if (FAILED(source->GetData(&fe, &medium))) return nullptr;
    HGLOBAL result = nullptr;
    if (medium.tymed == TYMED_HGLOBAL) {
        // The block is copied because the medium still belongs to the source's terms of release,
        // while SetClipboardData takes over the block it is given.
        result = CopyGlobal(medium.hGlobal);
    } else if (medium.tymed == TYMED_ISTREAM) {
        STATSTG stat{};
        LARGE_INTEGER zero{};
        // The length comes from Stat, and the seek is needed because the source may hand out its
        // stream positioned anywhere, even at the end. A stream of 0x7FFFFFFF bytes or more is not
        // rendered.
        if (SUCCEEDED(medium.pstm->Stat(&stat, STATFLAG_NONAME)) &&
            stat.cbSize.QuadPart < 0x7FFFFFFF &&
            SUCCEEDED(medium.pstm->Seek(zero, STREAM_SEEK_SET, nullptr))) {
            ULONG size = ULONG(stat.cbSize.QuadPart);
            result = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
            if (result) {
                void* p = GlobalLock(result);
                ULONG read = 0;
                if (p) medium.pstm->Read(p, size, &read);
                GlobalUnlock(result);
            }
        }
    }
    ReleaseStgMedium(&medium);
    return result;
}

// Drops the reference and the format list together. With no source it has nothing to release, so
// calling it twice does no harm.
void ForgetSource(OleClipboard& c) {
    if (c.source) c.source->Release();
    c.source = nullptr;
    c.formats.clear();
}

LRESULT CALLBACK ClipboardWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    OleClipboard& c = Clip();
    switch (msg) {
        // Another program is asking for one format. It already has the clipboard open, so this
        // case must not open it.
        case WM_RENDERFORMAT: {
            std::lock_guard lock(c.mutex);
            if (c.source)
                if (HGLOBAL h = RenderFormat(c.source, CLIPFORMAT(wParam))) {
                    // On success the system owns the block; only a refused one is still ours to
                    // free.
                    if (!SetClipboardData(UINT(wParam), h)) GlobalFree(h);
                }
            return 0;
        }
        // Sent when the owner window is about to be destroyed with formats still unrendered. Here
        // nobody has opened the clipboard, so the handler does it itself.
        case WM_RENDERALLFORMATS: {
            std::lock_guard lock(c.mutex);
            if (c.source && OpenClipboard(hwnd)) {
                for (const FORMATETC& fe : c.formats)
                    if (HGLOBAL h = RenderFormat(c.source, fe.cfFormat))
                        if (!SetClipboardData(fe.cfFormat, h)) GlobalFree(h);
                CloseClipboard();
            }
            return 0;
        }
        // The clipboard has been emptied, by this process or another, so the object is no longer
        // on offer.
        case WM_DESTROYCLIPBOARD: {
            std::lock_guard lock(c.mutex);
            ForgetSource(c);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

HWND ClipboardWindow() {
    OleClipboard& c = Clip();
    // The window is reused while it lives. Rendering requests arrive at the thread that created
    // it, so that thread has to keep dispatching messages. OleSetClipboard calls this with the
    // lock held.
    if (c.window && IsWindow(c.window)) return c.window;
    static const char16_t kClass[] = u"CLIPBRDWNDCLASS";
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ClipboardWindowProc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);  // fails harmlessly once registered
    c.window =
        CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return c.window;
}

class CEnumFormats final : public ComObject<CEnumFormats, IEnumFORMATETC, IID_IEnumFORMATETC> {
  public:
    explicit CEnumFormats(std::vector<FORMATETC> formats) : m_formats(std::move(formats)) {}
    STDMETHODIMP Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) override {
        if (!rgelt) return E_POINTER;
        ULONG n = 0;
        while (n < celt && m_pos < m_formats.size()) rgelt[n++] = m_formats[m_pos++];
        if (fetched) *fetched = n;
        // S_FALSE tells the caller that the list ended first: asking for 5 with 3 left fills 3 and
        // sets the fetched count to 3.
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        m_pos = std::min(m_formats.size(), m_pos + celt);
        return m_pos < m_formats.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC** ppenum) override {
        if (!ppenum) return E_POINTER;
        auto* e = new (std::nothrow) CEnumFormats(m_formats);
        if (!e) return E_OUTOFMEMORY;
        // The copy continues from the same position.
        e->m_pos = m_pos;
        *ppenum = e;
        return S_OK;
    }

  private:
    std::vector<FORMATETC> m_formats;
    size_t m_pos = 0;
};

// What OleGetClipboard hands out: the clipboard's contents as a data object.
class CClipboardData final : public ComObject<CClipboardData, IDataObject, IID_IDataObject> {
  public:
    STDMETHODIMP GetData(FORMATETC* fe, STGMEDIUM* medium) override {
        if (!fe || !medium) return E_INVALIDARG;
        memset(medium, 0, sizeof *medium);
        HRESULT hr = QueryGetData(fe);
        if (hr != S_OK) return hr;
        // While this process's object is on the clipboard, it answers itself (all its media).
        {
            OleClipboard& c = Clip();
            std::lock_guard lock(c.mutex);
            // The owner check matters as much as the source: only when our window still owns the
            // clipboard does the object match what is there.
            if (c.source && c.window && GetClipboardOwner() == c.window)
                return c.source->GetData(fe, medium);
        }
        if (!(fe->tymed & kClipboardMedia)) return DV_E_TYMED;
        // From here on the data comes from the system clipboard. The handle stays the clipboard's
        // property, so it is copied before closing.
        if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
        HANDLE h = GetClipboardData(fe->cfFormat);
        HGLOBAL copy = h ? CopyGlobal(h) : nullptr;
        CloseClipboard();
        if (!copy) return h ? E_OUTOFMEMORY : DV_E_FORMATETC;
        // Memory is preferred when the caller accepts both media.
        if (fe->tymed & TYMED_HGLOBAL) {
            medium->tymed = TYMED_HGLOBAL;
            medium->hGlobal = copy;
            return S_OK;
        }
        // TRUE hands the copy to the stream, which frees it on its last release. If no stream is
        // made, the copy is still ours to free.
        hr = CreateStreamOnHGlobal(copy, TRUE, &medium->pstm);
        if (FAILED(hr)) {
            GlobalFree(copy);
            return hr;
        }
        medium->tymed = TYMED_ISTREAM;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* fe) override {
        if (!fe) return E_INVALIDARG;
        if (fe->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
        // This test works without opening the clipboard.
        if (!IsClipboardFormatAvailable(fe->cfFormat)) return DV_E_FORMATETC;
        OleClipboard& c = Clip();
        std::lock_guard lock(c.mutex);
        if (c.source && c.window && GetClipboardOwner() == c.window)
            return c.source->QueryGetData(fe);
        return (fe->tymed & kClipboardMedia) ? S_OK : DV_E_TYMED;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // With DATA_S_SAMEFORMATETC the caller needs only a null target device in the output.
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** ppenum) override {
        if (!ppenum) return E_INVALIDARG;
        *ppenum = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> formats;
        if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
        // Passing 0 starts the walk, each format leads to the next, and 0 comes back at the end.
        for (UINT cf = EnumClipboardFormats(0); cf; cf = EnumClipboardFormats(cf))
            formats.push_back({CLIPFORMAT(cf), nullptr, DVASPECT_CONTENT, -1, kClipboardMedia});
        CloseClipboard();
        *ppenum = new (std::nothrow) CEnumFormats(std::move(formats));
        return *ppenum ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

}  // namespace

STDAPI_(void) ReleaseStgMedium(LPSTGMEDIUM pmedium) {
    if (!pmedium) return;
    // An owner in pUnkForRelease answers for the data itself, so handles are freed here only
    // without one. Streams and storages are released in either case, as the medium holds its own
    // reference to them.
    IUnknown* owner = pmedium->pUnkForRelease;
    switch (pmedium->tymed) {
        case TYMED_HGLOBAL:
            if (!owner && pmedium->hGlobal) GlobalFree(pmedium->hGlobal);
            break;
        case TYMED_FILE:
            // The file goes only when nobody else answers for it; the name always goes.
            if (pmedium->lpszFileName) {
                if (!owner) DeleteFileW(pmedium->lpszFileName);
                CoTaskMemFree(pmedium->lpszFileName);
            }
            break;
        case TYMED_ISTREAM:
            if (pmedium->pstm) pmedium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (pmedium->pstg) reinterpret_cast<IUnknown*>(pmedium->pstg)->Release();
            break;
        case TYMED_GDI:
            if (!owner && pmedium->hBitmap) DeleteObject(pmedium->hBitmap);
            break;
        case TYMED_MFPICT:
            // The picture's block and the metafile it names.
            if (!owner && pmedium->hMetaFilePict) {
                if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(pmedium->hMetaFilePict))) {
                    if (pict->hMF) DeleteMetaFile(pict->hMF);
                    GlobalUnlock(pmedium->hMetaFilePict);
                }
                GlobalFree(pmedium->hMetaFilePict);
            }
            break;
        default:
            break;
    }
    // The owner goes last, once nothing of its data is needed.
    if (owner) owner->Release();
    pmedium->tymed = TYMED_NULL;
    pmedium->pUnkForRelease = nullptr;
    // The handles and pointers share one union, so this clears whichever was set. A second call
    // then finds TYMED_NULL and no owner, and does nothing.
    pmedium->hGlobal = nullptr;
}

STDAPI OleInitialize(LPVOID pvReserved) {
    HRESULT hr = CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return hr;
    // S_FALSE, for an apartment already initialised, is a success too and is counted; each such
    // call needs its own OleUninitialize.
    ++tOleCount;
    return hr;
}

STDAPI_(void) OleUninitialize(void) {
    if (tOleCount == 0) return;
    // The flush comes before CoUninitialize because rendering calls into the data object, which
    // may need the apartment.
    if (--tOleCount == 0) OleFlushClipboard();  // the data stays; the object goes
    CoUninitialize();
}

STDAPI OleSetClipboard(LPDATAOBJECT pDataObj) {
    if (tOleCount == 0) return CO_E_NOTINITIALIZED;
    return zel::ole32::Guarded([&]() -> HRESULT {
        OleClipboard& c = Clip();
        std::lock_guard lock(c.mutex);
        HWND window = ClipboardWindow();
        if (!window) return E_OUTOFMEMORY;
        if (!OpenClipboard(window)) return CLIPBRD_E_CANT_OPEN;
        // Emptying makes our window the owner, which SetClipboardData and the later owner checks
        // rely on.
        if (!EmptyClipboard()) {
            CloseClipboard();
            return CLIPBRD_E_CANT_EMPTY;
        }
        ForgetSource(c);
        HRESULT hr = S_OK;
        // A null object leaves the clipboard empty, which is how a caller clears it.
        if (pDataObj) {
            IEnumFORMATETC* e = nullptr;
            hr = pDataObj->EnumFormatEtc(DATADIR_GET, &e);
            if (SUCCEEDED(hr) && e) {
                pDataObj->AddRef();
                c.source = pDataObj;
                FORMATETC fe;
                while (e->Next(1, &fe, nullptr) == S_OK) {
                    // Offered to other programs only as memory; the object itself keeps
                    // every medium for this process.
                    if (!(fe.tymed & (kClipboardMedia | TYMED_FILE))) continue;
                    c.formats.push_back(fe);
                    // A null handle promises the format without data; the window procedure
                    // supplies it when WM_RENDERFORMAT arrives.
                    SetClipboardData(fe.cfFormat, nullptr);
                }
                e->Release();
            }
        }
        if (!CloseClipboard()) return CLIPBRD_E_CANT_CLOSE;
        return hr;
    });
}

STDAPI OleGetClipboard(LPDATAOBJECT* ppDataObj) {
    if (!ppDataObj) return E_INVALIDARG;
    *ppDataObj = nullptr;
    if (tOleCount == 0) return CO_E_NOTINITIALIZED;
    *ppDataObj = new (std::nothrow) CClipboardData;
    return *ppDataObj ? S_OK : E_OUTOFMEMORY;
}

STDAPI OleFlushClipboard(void) {
    return zel::ole32::Guarded([]() -> HRESULT {
        OleClipboard& c = Clip();
        std::lock_guard lock(c.mutex);
        // Nothing to do when no object of ours is current; that counts as success.
        if (!c.source || !c.window || GetClipboardOwner() != c.window) return S_OK;
        if (!OpenClipboard(c.window)) return CLIPBRD_E_CANT_OPEN;
        // The clipboard is not emptied first: each rendered block replaces the promise made for
        // its format, and the formats stay listed.
        for (const FORMATETC& fe : c.formats)
            if (HGLOBAL h = RenderFormat(c.source, fe.cfFormat))
                if (!SetClipboardData(fe.cfFormat, h)) GlobalFree(h);
        // From now on CClipboardData reads the stored blocks, and OleIsCurrentClipboard answers
        // S_FALSE for the old object.
        ForgetSource(c);
        return CloseClipboard() ? S_OK : CLIPBRD_E_CANT_CLOSE;
    });
}

STDAPI OleIsCurrentClipboard(LPDATAOBJECT pDataObj) {
    if (!pDataObj) return S_FALSE;
    OleClipboard& c = Clip();
    std::lock_guard lock(c.mutex);
    return c.source == pDataObj && c.window && GetClipboardOwner() == c.window ? S_OK : S_FALSE;
}
