// What an OLE server's objects use: advise holders telling containers of saves, closes and
// data changes, and the user types and verbs of a registered class.
#include <gtest/gtest.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace {

struct Sink : IAdviseSink {
    std::vector<std::string> heard;
    ULONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM* m) override {
        heard.push_back(m->tymed == TYMED_HGLOBAL ? "data" : "nodata");
    }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { heard.push_back("view"); }
    STDMETHODIMP_(void) OnRename(IMoniker*) override { heard.push_back("rename"); }
    STDMETHODIMP_(void) OnSave() override { heard.push_back("save"); }
    STDMETHODIMP_(void) OnClose() override { heard.push_back("close"); }
};

struct Data : IDataObject {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM* m) override {
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return S_OK; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

TEST(OleObject, AdviseHoldersTellEverySinkUntilItLeaves) {
    IOleAdviseHolder* holder = nullptr;
    ASSERT_EQ(S_OK, CreateOleAdviseHolder(&holder));
    Sink a, b;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(S_OK, holder->Advise(&a, &ca));
    ASSERT_EQ(S_OK, holder->Advise(&b, &cb));
    EXPECT_NE(ca, cb);
    holder->SendOnSave();
    EXPECT_EQ(S_OK, holder->Unadvise(ca));
    EXPECT_EQ(OLE_E_NOCONNECTION, holder->Unadvise(ca));
    holder->SendOnClose();
    EXPECT_EQ(std::vector<std::string>({"save"}), a.heard);
    EXPECT_EQ(std::vector<std::string>({"save", "close"}), b.heard);
    IEnumSTATDATA* e = nullptr;
    ASSERT_EQ(S_OK, holder->EnumAdvise(&e));
    STATDATA sd{};
    ULONG n = 0;
    EXPECT_EQ(S_FALSE, e->Next(2, &sd, &n));
    EXPECT_EQ(1u, n);
    EXPECT_EQ(cb, sd.dwConnection);
    sd.pAdvSink->Release();
    e->Release();
    EXPECT_EQ(0u, holder->Release());
    EXPECT_EQ(1u, a.refs);
    EXPECT_EQ(1u, b.refs);

    IDataAdviseHolder* data = nullptr;
    ASSERT_EQ(S_OK, CreateDataAdviseHolder(&data));
    Data source;
    FORMATETC fe{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    Sink prime, once, bare;
    DWORD c = 0;
    ASSERT_EQ(S_OK, data->Advise(&source, &fe, ADVF_PRIMEFIRST, &prime, &c));
    ASSERT_EQ(S_OK, data->Advise(&source, &fe, ADVF_ONLYONCE, &once, &c));
    ASSERT_EQ(S_OK, data->Advise(&source, &fe, ADVF_NODATA, &bare, &c));
    data->SendOnDataChange(&source, 0, 0);
    data->SendOnDataChange(&source, 0, 0);
    EXPECT_EQ(std::vector<std::string>({"data", "data", "data"}), prime.heard);
    EXPECT_EQ(std::vector<std::string>({"data"}), once.heard);
    EXPECT_EQ(std::vector<std::string>({"nodata", "nodata"}), bare.heard);
    EXPECT_EQ(0u, data->Release());
}

void SetString(const std::u16string& subkey, const std::u16string& value) {
    HKEY key;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                    nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * 2));
    RegCloseKey(key);
}

TEST(OleObject, UserTypesAndVerbsComeFromTheRegistry) {
    constexpr GUID kDoc = {0x0A1B2C3D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    constexpr GUID kBare = {0x0A1B2C3E, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    constexpr GUID kMissing = {0x0A1B2C3F, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const std::u16string key = u"CLSID\\{0A1B2C3D-0001-0002-0304-05060708090A}";
    SetString(key, u"Klangmark Wave Document");
    SetString(key + u"\\AuxUserType\\2", u"Wave");
    SetString(key + u"\\Verb\\0", u"&Edit,0,2");
    SetString(key + u"\\Verb\\-3", u"Hide,0,1");
    SetString(key + u"\\Verb\\1", u"&Open,0,2");
    SetString(u"CLSID\\{0A1B2C3E-0001-0002-0304-05060708090A}", u"Bare");

    struct Case {
        GUID clsid;
        DWORD form;
        HRESULT result;
        const char16_t* name;
    } cases[] = {{kDoc, USERCLASSTYPE_FULL, S_OK, u"Klangmark Wave Document"},
                 {kDoc, USERCLASSTYPE_SHORT, S_OK, u"Wave"},
                 {kDoc, USERCLASSTYPE_APPNAME, S_OK, u"Klangmark Wave Document"},
                 {kMissing, USERCLASSTYPE_FULL, REGDB_E_CLASSNOTREG, nullptr}};
    for (auto& c : cases) {
        LPOLESTR name = nullptr;
        EXPECT_EQ(c.result, OleRegGetUserType(c.clsid, c.form, &name));
        if (c.name) {
            EXPECT_EQ(std::u16string(c.name), name);
        }
        CoTaskMemFree(name);
    }

    IEnumOLEVERB* verbs = nullptr;
    ASSERT_EQ(S_OK, OleRegEnumVerbs(kDoc, &verbs));
    OLEVERB v[4];
    ULONG n = 0;
    EXPECT_EQ(S_FALSE, verbs->Next(4, v, &n));
    ASSERT_EQ(3u, n);
    EXPECT_EQ(-3, v[0].lVerb);
    EXPECT_EQ(0, v[1].lVerb);
    EXPECT_EQ(std::u16string(u"&Edit"), v[1].lpszVerbName);
    EXPECT_EQ(DWORD(OLEVERBATTRIB_ONCONTAINERMENU), v[1].grfAttribs);
    for (ULONG i = 0; i < n; i++) CoTaskMemFree(v[i].lpszVerbName);
    verbs->Release();
    EXPECT_EQ(OLEOBJ_E_NOVERBS, OleRegEnumVerbs(kBare, &verbs));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, OleRegEnumVerbs(kMissing, &verbs));
}

}  // namespace

namespace {

TEST(OleObject, RunningObjectsAreFoundThroughEqualMonikers) {
    IRunningObjectTable* rot = nullptr;
    ASSERT_EQ(S_OK, GetRunningObjectTable(0, &rot));
    IMoniker *registered = nullptr, *asked = nullptr, *other = nullptr;
    ASSERT_EQ(S_OK, CreateFileMoniker(u"C:\\Sounds\\Take1.wav", &registered));
    ASSERT_EQ(S_OK, CreateFileMoniker(u"c:\\sounds\\TAKE1.WAV", &asked));
    ASSERT_EQ(S_OK, CreateFileMoniker(u"C:\\Sounds\\Take2.wav", &other));
    Data document;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, rot->Register(0, &document, registered, &cookie));
    DWORD second = 0;
    EXPECT_EQ(MK_S_MONIKERALREADYREGISTERED, rot->Register(0, &document, asked, &second));
    EXPECT_EQ(S_OK, rot->Revoke(second));
    EXPECT_EQ(S_OK, rot->IsRunning(asked));
    EXPECT_EQ(S_FALSE, rot->IsRunning(other));
    IUnknown* found = nullptr;
    ASSERT_EQ(S_OK, rot->GetObject(asked, &found));
    EXPECT_EQ(static_cast<IUnknown*>(&document), found);
    found->Release();
    EXPECT_EQ(MK_E_UNAVAILABLE, rot->GetObject(other, &found));
    EXPECT_EQ(S_OK, rot->Revoke(cookie));
    EXPECT_EQ(E_INVALIDARG, rot->Revoke(cookie));
    EXPECT_EQ(S_FALSE, asked->IsRunning(nullptr, nullptr, nullptr));
    for (IMoniker* m : {registered, asked, other}) EXPECT_EQ(0u, m->Release());
}

}  // namespace
