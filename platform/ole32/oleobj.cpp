// Helpers of OLE objects: advise holders that keep their containers' sinks and tell them of
// saves, closes, renames and data changes, and the user types and verbs of registered classes.
#include <ole2.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "apartment.h"
#include "classreg.h"

namespace {

using zel::ole32::GuidText;
using zel::ole32::ReadClassesString;

// A list of connections fixed at creation: later Advise and Unadvise calls do not change it. It
// holds its own reference to each sink, so the sinks outlive their removal from the holder.
class CEnumStatData final : public IEnumSTATDATA {
  public:
    // The items arrive with borrowed sink pointers, both from Sinks::Enum and from Clone, and the
    // references are taken here. The destructor gives back exactly these.
    explicit CEnumStatData(std::vector<STATDATA> items) : m_items(std::move(items)) {
        for (auto& s : m_items)
            if (s.pAdvSink) s.pAdvSink->AddRef();
    }
    ~CEnumStatData() {
        for (auto& s : m_items)
            if (s.pAdvSink) s.pAdvSink->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumSTATDATA) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP Next(ULONG celt, STATDATA* rgelt, ULONG* fetched) override {
        if (!rgelt) return E_POINTER;
        ULONG n = 0;
        while (n < celt && m_pos < m_items.size()) {
            rgelt[n] = m_items[m_pos++];
            if (rgelt[n].pAdvSink) rgelt[n].pAdvSink->AddRef();  // the caller's reference
            n++;
        }
        if (fetched) *fetched = n;
        // S_FALSE means fewer items than asked for. A request for 4 with 2 left returns 2 of them,
        // each with a sink reference the caller must release.
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        m_pos = std::min(m_items.size(), m_pos + celt);
        return m_pos < m_items.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumSTATDATA** ppenum) override {
        if (!ppenum) return E_POINTER;
        // The constructor takes a fresh set of sink references for the copy, so either enumerator
        // can go first.
        auto* e = new (std::nothrow) CEnumStatData(m_items);
        if (!e) return E_OUTOFMEMORY;
        e->m_pos = m_pos;
        *ppenum = e;
        return S_OK;
    }

  private:
    // Starts at 1, which is the reference handed to whoever asked for the object; the creators
    // therefore do not call AddRef.
    ULONG m_refs = 1;
    std::vector<STATDATA> m_items;
    size_t m_pos = 0;
};

// The sinks of a holder, each with a reference and a connection number.
struct Sinks {
    struct Item {
        DWORD connection;
        IAdviseSink* sink;
        // Add stores null here, and the holders do not read it.
        IDataObject* unused;
        FORMATETC format;
        DWORD advf;
    };
    std::vector<Item> items;
    // Numbers start at 1, leaving 0 to mean no connection; both Advise methods write 0 to the
    // output until they have a number. A removed number is not handed out again: after adding 1
    // and 2 and removing 1, the next is 3.
    DWORD next = 1;

    ~Sinks() {
        for (auto& i : items) i.sink->Release();
    }
    DWORD Add(IAdviseSink* sink, const FORMATETC& format, DWORD advf) {
        sink->AddRef();
        items.push_back({next, sink, nullptr, format, advf});
        return next++;
    }
    HRESULT Remove(DWORD connection) {
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->connection != connection) continue;
            // The pointer is saved and the item erased before Release, because Release may run the
            // sink's own code, which may call back into the holder. It then finds the list
            // consistent and the connection gone.
            IAdviseSink* sink = it->sink;
            items.erase(it);
            sink->Release();
            return S_OK;
        }
        return OLE_E_NOCONNECTION;
    }
    HRESULT Enum(IEnumSTATDATA** out) {
        if (!out) return E_POINTER;
        std::vector<STATDATA> list;
        // Sinks are passed without AddRef; the enumerator's constructor takes the references.
        for (auto& i : items) list.push_back({i.format, i.advf, i.sink, i.connection});
        *out = new (std::nothrow) CEnumStatData(std::move(list));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // The sinks with their own references, so a sink may unadvise while it is called.
    std::vector<IAdviseSink*> Snapshot() {
        std::vector<IAdviseSink*> all;
        for (auto& i : items) {
            i.sink->AddRef();
            all.push_back(i.sink);
        }
        return all;
    }
};

class COleAdviseHolder final : public IOleAdviseHolder {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IOleAdviseHolder) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP Advise(IAdviseSink* pAdvise, DWORD* pdwConnection) override {
        if (!pdwConnection) return E_INVALIDARG;
        *pdwConnection = 0;
        if (!pAdvise) return E_INVALIDARG;
        *pdwConnection = m_sinks.Add(pAdvise, FORMATETC{}, 0);
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD dwConnection) override { return m_sinks.Remove(dwConnection); }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override {
        return m_sinks.Enum(ppenumAdvise);
    }
    STDMETHODIMP SendOnRename(IMoniker* pmk) override {
        // Each reference from the snapshot is released right after its call. A sink that unadvises
        // during the round is still called this time, and one added during it is not. The same
        // holds for the two methods below.
        for (IAdviseSink* s : m_sinks.Snapshot()) s->OnRename(pmk), s->Release();
        return S_OK;
    }
    STDMETHODIMP SendOnSave() override {
        for (IAdviseSink* s : m_sinks.Snapshot()) s->OnSave(), s->Release();
        return S_OK;
    }
    STDMETHODIMP SendOnClose() override {
        for (IAdviseSink* s : m_sinks.Snapshot()) s->OnClose(), s->Release();
        return S_OK;
    }

  private:
    ULONG m_refs = 1;
    Sinks m_sinks;
};

class CDataAdviseHolder final : public IDataAdviseHolder {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDataAdviseHolder) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP Advise(IDataObject* data, FORMATETC* fetc, DWORD advf, IAdviseSink* sink,
                        DWORD* connection) override {
        if (!connection) return E_INVALIDARG;
        *connection = 0;
        if (!fetc || !sink) return E_INVALIDARG;
        // The number is stored and returned before the sink can be called, so the sink may already
        // see a valid connection during its first notification.
        DWORD id = m_sinks.Add(sink, *fetc, advf);
        *connection = id;
        // A sink that asks for it hears of the data at once.
        if ((advf & ADVF_PRIMEFIRST) && data) {
            Send(m_sinks.items.back(), data);
            // With ADVF_PRIMEFIRST and ADVF_ONLYONCE (2 and 4, together 6) this first call is the
            // only one, so the connection ends here and a later Unadvise of it gives
            // OLE_E_NOCONNECTION. Without a data object nothing is sent, and the sink waits for
            // the first change instead.
            if (advf & ADVF_ONLYONCE) m_sinks.Remove(id);
        }
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD dwConnection) override { return m_sinks.Remove(dwConnection); }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override {
        return m_sinks.Enum(ppenumAdvise);
    }
    STDMETHODIMP SendOnDataChange(IDataObject* data, DWORD, DWORD advf) override {
        if (!data) return E_INVALIDARG;
        // Works on a copy of the items, as sinks may advise or unadvise while they are called and
        // so alter the holder's list. The extra references keep each sink alive until its turn is
        // over.
        std::vector<Sinks::Item> items = m_sinks.items;
        for (auto& i : items) i.sink->AddRef();
        for (auto& i : items) {
            Send(i, data, advf);
            // The result is ignored, because the sink may have removed itself already. Remove
            // drops the holder's reference; the one taken above is still needed for the Release
            // that follows.
            if (i.advf & ADVF_ONLYONCE) m_sinks.Remove(i.connection);
            i.sink->Release();
        }
        return S_OK;
    }

  private:
    static void Send(const Sinks::Item& item, IDataObject* data, DWORD extra = 0) {
        FORMATETC fe = item.format;
        STGMEDIUM medium{};
        // ADVF_NODATA counts whether the sink set it or the sender did: item flags 0 with extra 1
        // give 1, and GetData is not called. If GetData fails, the medium is reset in case it was
        // partly filled, and the sink is still told of the change, with TYMED_NULL.
        if (!((item.advf | extra) & ADVF_NODATA) && FAILED(data->GetData(&fe, &medium)))
            medium = STGMEDIUM{};
        item.sink->OnDataChange(&fe, &medium);
        // The holder stays owner of the medium, so the sink must copy whatever it wants to keep
        // beyond the call.
        ReleaseStgMedium(&medium);
    }
    ULONG m_refs = 1;
    Sinks m_sinks;
};

// Each verb's name is kept as a string beside its OLEVERB, whose own name pointer stays null in
// the list; Next fills that pointer in the caller's copy only.
class CEnumVerbs final : public IEnumOLEVERB {
  public:
    explicit CEnumVerbs(std::vector<std::pair<OLEVERB, std::u16string>> verbs)
        : m_verbs(std::move(verbs)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumOLEVERB) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP Next(ULONG celt, LPOLEVERB rgelt, ULONG* fetched) override {
        if (!rgelt) return E_POINTER;
        ULONG n = 0;
        while (n < celt && m_pos < m_verbs.size()) {
            const auto& [verb, name] = m_verbs[m_pos];
            rgelt[n] = verb;
            // Each name goes to the caller in a task-allocator block.
            rgelt[n].lpszVerbName =
                static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
            // Out of memory ends the batch early. The position has not moved past this verb, so a
            // later call tries it again, and the count covers only verbs with complete names.
            if (!rgelt[n].lpszVerbName) break;
            // The terminator is copied too: "Edit" takes 5 characters, 10 bytes.
            memcpy(rgelt[n].lpszVerbName, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
            n++;
            m_pos++;
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        m_pos = std::min(m_verbs.size(), m_pos + celt);
        return m_pos < m_verbs.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumOLEVERB** ppenum) override {
        if (!ppenum) return E_POINTER;
        auto* e = new (std::nothrow) CEnumVerbs(m_verbs);
        if (!e) return E_OUTOFMEMORY;
        e->m_pos = m_pos;
        *ppenum = e;
        return S_OK;
    }

  private:
    ULONG m_refs = 1;
    std::vector<std::pair<OLEVERB, std::u16string>> m_verbs;
    size_t m_pos = 0;
};

// Lets callers tell a class that is not registered from one that is registered but lacks the value
// they want.
bool ClassKeyExists(REFCLSID clsid) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidText(clsid)).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// "name,menu flags,attributes"
bool ParseVerb(const std::u16string& text, OLEVERB* verb, std::u16string* name) {
    // In "&Edit,0,2" the commas are at 5 and 7, so the name is "&Edit", the flags are "0" and the
    // attributes "2". With fewer than two commas the text is rejected, and because the first comma
    // ends the name, a name cannot contain one.
    auto a = text.find(u',');
    auto b = a == std::u16string::npos ? a : text.find(u',', a + 1);
    if (b == std::u16string::npos) return false;
    *name = text.substr(0, a);
    // Digits are narrowed to plain characters for strtoul, which stops at the first character that
    // is not part of a number and gives 0 when there is none.
    auto number = [](std::u16string_view s) {
        std::string n(s.begin(), s.end());
        return DWORD(strtoul(n.c_str(), nullptr, 10));
    };
    verb->fuFlags = number(std::u16string_view(text).substr(a + 1, b - a - 1));
    verb->grfAttribs = number(std::u16string_view(text).substr(b + 1));
    return true;
}

}  // namespace

STDAPI CreateOleAdviseHolder(LPOLEADVISEHOLDER* ppOAHolder) {
    if (!ppOAHolder) return E_INVALIDARG;
    *ppOAHolder = new (std::nothrow) COleAdviseHolder;
    return *ppOAHolder ? S_OK : E_OUTOFMEMORY;
}

STDAPI CreateDataAdviseHolder(LPDATAADVISEHOLDER* ppDAHolder) {
    if (!ppDAHolder) return E_INVALIDARG;
    *ppDAHolder = new (std::nothrow) CDataAdviseHolder;
    return *ppDAHolder ? S_OK : E_OUTOFMEMORY;
}

STDAPI OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR* pszUserType) {
    if (!pszUserType) return E_INVALIDARG;
    *pszUserType = nullptr;
    return zel::ole32::Guarded([&]() -> HRESULT {
        if (!ClassKeyExists(clsid)) return REGDB_E_CLASSNOTREG;
        std::u16string key = u"CLSID\\" + GuidText(clsid);
        std::u16string name;
        // The short name and the application name have keys of their own; the full name
        // stands in for them when they are missing.
        HRESULT hr = E_FAIL;
        // The full name is the default value of the class key itself. For the others the subkey is
        // 2 for the short name, and 3 for any other form asked for.
        if (dwFormOfType != USERCLASSTYPE_FULL)
            hr = ReadClassesString(
                key + u"\\AuxUserType\\" + (dwFormOfType == USERCLASSTYPE_SHORT ? u"2" : u"3"),
                &name);
        // Reached with a failure either because the full name was asked for, leaving hr at its
        // initial E_FAIL, or because the auxiliary name could not be read.
        if (FAILED(hr)) hr = ReadClassesString(key, &name);
        if (FAILED(hr)) return OLE_E_REGDB_KEY;
        *pszUserType = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        if (!*pszUserType) return E_OUTOFMEMORY;
        memcpy(*pszUserType, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    });
}

STDAPI OleRegEnumVerbs(REFCLSID clsid, LPENUMOLEVERB* ppenum) {
    if (!ppenum) return E_INVALIDARG;
    *ppenum = nullptr;
    return zel::ole32::Guarded([&]() -> HRESULT {
        if (!ClassKeyExists(clsid)) return REGDB_E_CLASSNOTREG;
        std::u16string verbs = u"CLSID\\" + GuidText(clsid) + u"\\Verb";
        HKEY key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, verbs.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return OLEOBJ_E_NOVERBS;
        std::vector<std::pair<OLEVERB, std::u16string>> list;
        for (DWORD i = 0;; i++) {
            WCHAR sub[64];
            // In and out: the buffer's size going in, the name's length without terminator coming
            // out. It must therefore be set again for each subkey.
            DWORD n = 64;
            if (RegEnumKeyExW(key, i, sub, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            std::u16string value;
            OLEVERB verb{};
            std::u16string name;
            // A subkey whose value is missing or malformed is passed over, so one bad entry does
            // not hide the remaining verbs.
            if (FAILED(ReadClassesString(verbs + u"\\" + sub, &value)) ||
                !ParseVerb(value, &verb, &name))
                continue;
            std::string number(sub, sub + n);
            // The subkey's name is the verb number. It is read as signed, since predefined verbs
            // are negative: "-1" becomes -1.
            verb.lVerb = LONG(strtol(number.c_str(), nullptr, 10));
            list.push_back({verb, name});
        }
        RegCloseKey(key);
        // A Verb key without a usable entry is reported the same way as no Verb key at all.
        if (list.empty()) return OLEOBJ_E_NOVERBS;
        // Registry keys come back without numeric order, where "10" may precede "2"; comparing the
        // parsed numbers puts 2 before 10 and negative verbs first.
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return a.first.lVerb < b.first.lVerb; });
        *ppenum = new (std::nothrow) CEnumVerbs(std::move(list));
        return *ppenum ? S_OK : E_OUTOFMEMORY;
    });
}
