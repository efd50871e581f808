// Data transfer as the wave editor's OLE side uses it: global-memory streams, storage media
// and their release, and the OLE clipboard over the window system's clipboard.
#include <gtest/gtest.h>
#include <ole2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

std::vector<BYTE> Wave() {
    return {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
}

HGLOBAL Global(const std::vector<BYTE>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

std::vector<BYTE> Bytes(HGLOBAL h) {
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    std::vector<BYTE> v(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return v;
}

std::vector<BYTE> Bytes(IStream* s) {
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<BYTE> v(256);
    ULONG n = 0;
    s->Read(v.data(), ULONG(v.size()), &n);
    v.resize(n);
    return v;
}

// Offers CF_WAVE in memory, as a stream or as a file; counts how often it is asked.
struct WaveSource : IDataObject {
    ULONG refs = 1;
    int gets = 0;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IDataObject) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetData(FORMATETC* fe, STGMEDIUM* m) override {
        HRESULT hr = QueryGetData(fe);
        if (hr != S_OK) return hr;
        gets++;
        m->pUnkForRelease = nullptr;
        if (fe->tymed & TYMED_HGLOBAL) {
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = Global(Wave());
        } else if (fe->tymed & TYMED_ISTREAM) {
            m->tymed = TYMED_ISTREAM;
            CreateStreamOnHGlobal(Global(Wave()), TRUE, &m->pstm);
        } else {
            m->tymed = TYMED_FILE;
            auto path = zel::machine().DriveC() / "TEMP" / "clip.wav";
            auto w = Wave();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
            static const char16_t kName[] = u"C:\\TEMP\\clip.wav";
            m->lpszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kName));
            memcpy(m->lpszFileName, kName, sizeof kName);
        }
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* fe) override {
        if (fe->cfFormat != CF_WAVE) return DV_E_FORMATETC;
        return (fe->tymed & (TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE)) ? S_OK : DV_E_TYMED;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** e) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

struct OneFormat final : IEnumFORMATETC {
    virtual ~OneFormat() = default;
    ULONG refs = 1;
    bool done = false;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs;
        if (!n) delete this;
        return n;
    }
    STDMETHODIMP Next(ULONG, FORMATETC* f, ULONG* fetched) override {
        if (fetched) *fetched = done ? 0 : 1;
        if (done) return S_FALSE;
        *f = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE};
        done = true;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return S_FALSE; }
    STDMETHODIMP Reset() override {
        done = false;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }
};

STDMETHODIMP WaveSource::EnumFormatEtc(DWORD, IEnumFORMATETC** e) {
    *e = new OneFormat;
    return S_OK;
}

TEST(DataTransfer, GlobalMemoryStreamsGrowAndShareTheirBlock) {
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    ULONG n = 0;
    ASSERT_EQ(S_OK, s->Write("abcdef", 6, &n));
    EXPECT_EQ(6u, n);
    LARGE_INTEGER at{};
    at.QuadPart = 10;
    ULARGE_INTEGER pos{};
    ASSERT_EQ(S_OK, s->Seek(at, STREAM_SEEK_SET, &pos));
    ASSERT_EQ(S_OK, s->Write("!", 1, &n));  // past the end: the gap reads as it was grown
    STATSTG stat{};
    ASSERT_EQ(S_OK, s->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(11u, stat.cbSize.QuadPart);
    at.QuadPart = -1;
    EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(at, STREAM_SEEK_SET, nullptr));
    IStream* clone = nullptr;
    ASSERT_EQ(S_OK, s->Clone(&clone));
    HGLOBAL a = nullptr, b = nullptr;
    ASSERT_EQ(S_OK, GetHGlobalFromStream(s, &a));
    ASSERT_EQ(S_OK, GetHGlobalFromStream(clone, &b));
    EXPECT_EQ(a, b);
    s->Release();
    auto all = Bytes(clone);  // the clone reads what the first stream wrote
    ASSERT_EQ(11u, all.size());
    EXPECT_EQ(0, memcmp(all.data(), "abcdef", 6));
    EXPECT_EQ('!', all[10]);
    clone->Release();  // the last user frees the block
    ILockBytes* bytes = nullptr;
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    EXPECT_EQ(E_INVALIDARG,
              GetHGlobalFromStream(reinterpret_cast<IStream*>(bytes), &a));  // not a stream
    bytes->Release();
}

TEST(DataTransfer, ReleasingAFileMediumDeletesTheFileOnlyWithoutAnOwner) {
    auto path = zel::machine().DriveC() / "TEMP" / "medium.wav";
    struct Owner : IUnknown {
        ULONG refs = 1;
        STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
        STDMETHODIMP_(ULONG) Release() override { return --refs; }
    } owner;
    for (bool owned : {true, false}) {
        std::ofstream(path) << "data";
        STGMEDIUM m{};
        m.tymed = TYMED_FILE;
        static const char16_t kName[] = u"C:\\TEMP\\medium.wav";
        m.lpszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kName));
        memcpy(m.lpszFileName, kName, sizeof kName);
        if (owned) {
            owner.AddRef();
            m.pUnkForRelease = &owner;
        }
        ReleaseStgMedium(&m);
        EXPECT_EQ(owned, std::filesystem::exists(path));
        EXPECT_EQ(DWORD(TYMED_NULL), m.tymed);
    }
    EXPECT_EQ(1u, owner.refs);
}

TEST(DataTransfer, ClipboardRendersOnDemandAndKeepsDataAfterAFlush) {
    WaveSource source;
    EXPECT_EQ(CO_E_NOTINITIALIZED, OleSetClipboard(&source));
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_EQ(S_OK, OleSetClipboard(&source));
    EXPECT_EQ(S_OK, OleIsCurrentClipboard(&source));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_WAVE));
    EXPECT_EQ(0, source.gets);  // offered, not rendered yet
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_WAVE);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(Wave(), Bytes(h));
    CloseClipboard();
    EXPECT_EQ(1, source.gets);

    IDataObject* clip = nullptr;
    ASSERT_EQ(S_OK, OleGetClipboard(&clip));
    struct Case {
        CLIPFORMAT cf;
        DWORD tymed;
        HRESULT result;
    } cases[] = {{CF_WAVE, TYMED_HGLOBAL, S_OK},
                 {CF_WAVE, TYMED_ISTREAM, S_OK},
                 {CF_WAVE, TYMED_FILE, S_OK},
                 {CF_TEXT, TYMED_HGLOBAL, DV_E_FORMATETC},
                 {CF_WAVE, TYMED_GDI, DV_E_TYMED}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.tymed);
        FORMATETC fe{c.cf, nullptr, DVASPECT_CONTENT, -1, c.tymed};
        STGMEDIUM m{};
        ASSERT_EQ(c.result, clip->GetData(&fe, &m));
        if (c.result != S_OK) continue;
        ASSERT_EQ(c.tymed, m.tymed);
        if (m.tymed == TYMED_HGLOBAL) {
            EXPECT_EQ(Wave(), Bytes(m.hGlobal));
        } else if (m.tymed == TYMED_ISTREAM) {
            EXPECT_EQ(Wave(), Bytes(m.pstm));
        } else {
            EXPECT_TRUE(std::filesystem::exists(zel::machine().DriveC() / "TEMP" / "clip.wav"));
        }
        ReleaseStgMedium(&m);
    }
    EXPECT_FALSE(std::filesystem::exists(zel::machine().DriveC() / "TEMP" / "clip.wav"));

    ASSERT_EQ(S_OK, OleFlushClipboard());
    EXPECT_EQ(1u, source.refs);  // the clipboard let go of the object
    EXPECT_EQ(S_FALSE, OleIsCurrentClipboard(&source));
    int asked = source.gets;
    FORMATETC fe{CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    STGMEDIUM m{};
    ASSERT_EQ(S_OK, clip->GetData(&fe, &m));  // from the clipboard's own copy now
    EXPECT_EQ(Wave(), Bytes(m.pstm));
    ReleaseStgMedium(&m);
    EXPECT_EQ(asked, source.gets);
    clip->Release();
    OleUninitialize();
}

}  // namespace
