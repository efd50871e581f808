// The filter mapper: registered filters under HKCR\Filter and HKCR\CLSID\{...} (merit, pins
// and their media types), and the search for filters that take given types.
#include <algorithm>
#include <string>
#include <vector>

#include "quartz.h"

namespace {

// Gives the braced text form of a GUID, the spelling used here for key names. CLSIDFromString in
// EnumMatchingFilters parses the same form back, so both directions must keep to it. CHARS_IN_GUID
// includes the terminating null, which lets the buffer convert directly to a string.
std::u16string GuidText(REFGUID g) {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(g, text, CHARS_IN_GUID);
    return text;
}

std::u16string ClsidKey(REFCLSID clsid) {
    return u"CLSID\\" + GuidText(clsid);
}

// Creates the key, or opens it if it already exists, so registering something twice updates it in
// place. RegCreateKeyExW also creates missing parent keys, which RegisterPin relies on for the
// Pins level. On success the caller must close the key.
LONG CreateKey(const std::u16string& subkey, HKEY* key) {
    return RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, key, nullptr);
}

// A null name sets the key's default value. The size is in bytes and counts the terminating null,
// as REG_SZ data expects: "Mux" is stored as (3 + 1) * 2 = 8 bytes.
LONG SetString(HKEY key, LPCWSTR name, const std::u16string& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(WCHAR)));
}

LONG SetDword(HKEY key, LPCWSTR name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

// Deletes a key and everything below it, depth first, because RegDeleteKeyW refuses a key that
// still has subkeys. Returns the error from opening the key if it is missing, otherwise the result
// of deleting the key itself.
LONG DeleteTree(HKEY root, const std::u16string& subkey) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) return r;
    for (;;) {
        WCHAR name[256];
        DWORD n = 256;
        // Index 0 is read on each pass because deleting a child moves the remaining ones down; a
        // rising index would skip some.
        if (RegEnumKeyExW(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Stopping here prevents an endless loop, since a child that cannot be deleted would come
        // back at index 0. The final delete then fails on the remaining subkey and reports the
        // error.
        if (DeleteTree(root, subkey + u"\\" + name) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(root, subkey.c_str());
}

// Collects the names of the direct subkeys under HKEY_CLASSES_ROOT. A key that cannot be opened
// gives an empty list, so callers treat a filter without pins, or a pin without types, as having
// nothing to loop over.
std::vector<std::u16string> SubKeys(const std::u16string& subkey) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; i++) {
        WCHAR name[256];
        // Must be set again on each pass: on input it is the buffer size including the null, on
        // output the length of the name without it.
        DWORD n = 256;
        if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, n);
    }
    RegCloseKey(key);
    return names;
}

// Succeeds only for a value that is really a REG_DWORD of full size. Callers that ignore the
// result set the variable beforehand, so a missing value leaves their default in place.
bool ReadDword(const std::u16string& subkey, LPCWSTR name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof *value;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof *value;
}

std::u16string ReadString(const std::u16string& subkey, LPCWSTR name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    WCHAR buffer[260] = {};
    // One character is held back from the size, so the zeroed buffer stays terminated even if the
    // stored data has no null of its own. Text that doesn't fit makes the query fail, and the
    // result is then empty.
    DWORD type = 0, size = sizeof buffer - sizeof(WCHAR);
    LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return {};
    // Going through c_str() cuts the text at its first null; otherwise the stored terminator would
    // count as part of the string.
    return std::u16string(buffer, size / sizeof(WCHAR)).c_str();
}

// GUID_NULL is a wildcard on both sides: a caller passes it to accept any type, and a pin
// registered with it accepts whatever is asked for.
bool Matches(REFGUID wanted, REFGUID registered) {
    return wanted == GUID_NULL || registered == GUID_NULL || wanted == registered;
}

struct Found {
    CLSID clsid;
    std::u16string name;
    DWORD merit;
};

// Walks a private snapshot of search results, so registry changes made after the search don't
// affect it. The count starts at 1, which is the reference handed to whoever receives the new
// object; no AddRef is needed after creating one.
class CEnumRegFilters final : public IEnumRegFilters {
  public:
    explicit CEnumRegFilters(std::vector<Found> found) : m_found(std::move(found)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        CheckPointer(ppv, E_POINTER);
        if (riid == IID_IUnknown || riid == IID_IEnumRegFilters) return GetInterface(this, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&m_cRef);
        if (n == 0) delete this;
        return ULONG(n);
    }
    // Hands out up to cFilters records and returns S_OK only if all of them were supplied. With 3
    // results left and 5 requested, it fills 3 entries, sets the count to 3 and returns S_FALSE.
    // The caller owns each record.
    STDMETHODIMP Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) override {
        CheckPointer(apRegFilter, E_POINTER);
        ULONG n = 0;
        while (n < cFilters && m_position < m_found.size()) {
            const Found& f = m_found[m_position];
            // One task-allocator block holds the record and its name.
            size_t bytes = sizeof(REGFILTER) + (f.name.size() + 1) * sizeof(WCHAR);
            auto* r = static_cast<REGFILTER*>(CoTaskMemAlloc(bytes));
            if (!r) break;
            r->Clsid = f.clsid;
            // The name sits directly behind the record in the same block, so one CoTaskMemFree of
            // the record releases both, and the name must not be freed separately.
            r->Name = reinterpret_cast<LPWSTR>(r + 1);
            std::copy(f.name.begin(), f.name.end(), r->Name);
            r->Name[f.name.size()] = 0;
            apRegFilter[n++] = r;
            // The position moves only once a record is complete, so a failed allocation leaves
            // that filter for the next call.
            m_position++;
        }
        if (pcFetched) *pcFetched = n;
        return n == cFilters ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG cFilters) override {
        if (m_position + cFilters > m_found.size()) {
            m_position = m_found.size();
            return S_FALSE;
        }
        m_position += cFilters;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    // The copy starts at the current position, not at the beginning, and afterwards the two
    // enumerators advance independently.
    STDMETHODIMP Clone(IEnumRegFilters** ppEnum) override {
        CheckPointer(ppEnum, E_POINTER);
        auto* e = new (std::nothrow) CEnumRegFilters(m_found);
        if (!e) return E_OUTOFMEMORY;
        e->m_position = m_position;
        *ppEnum = e;
        return S_OK;
    }

  private:
    std::vector<Found> m_found;
    size_t m_position = 0;
    LONG m_cRef = 1;
};

// Keeps no state of its own: the registry is the store that the Register methods write, the
// Unregister methods clear and EnumMatchingFilters reads. RegisterPin must come before
// RegisterPinType for the same pin, and a filter shows up in searches only after RegisterFilter
// has written both its Filter key and its Merit.
class CFilterMapper final : public CUnknown, public IFilterMapper {
  public:
    explicit CFilterMapper(LPUNKNOWN pUnk) : CUnknown(TEXT("Filter mapper"), pUnk) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IFilterMapper) return GetInterface(static_cast<IFilterMapper*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override {
        CheckPointer(Name, E_POINTER);
        HKEY key;
        LONG r = CreateKey(u"Filter\\" + GuidText(clsid), &key);
        if (r == ERROR_SUCCESS) {
            r = SetString(key, nullptr, Name);
            RegCloseKey(key);
        }
        // Each step runs only if the one before succeeded, so r holds the first error. The name
        // goes under the Filter key, which drives the enumeration, while the merit goes under the
        // CLSID key, next to the pins.
        if (r == ERROR_SUCCESS) r = CreateKey(ClsidKey(clsid), &key);
        if (r == ERROR_SUCCESS) {
            r = SetDword(key, u"Merit", dwMerit);
            RegCloseKey(key);
        }
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    }
    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                             BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) override {
        CheckPointer(Name, E_POINTER);
        if (!*Name) return E_INVALIDARG;
        HKEY key;
        LONG r = CreateKey(ClsidKey(Filter) + u"\\Pins\\" + Name, &key);
        if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
        // The braced list is evaluated in full before the loop starts, so all the values are
        // written even if an early one fails; the loop then keeps the first error.
        for (LONG w : {SetDword(key, u"AllowedMany", bMany ? 1 : 0),
                       SetDword(key, u"AllowedZero", bZero ? 1 : 0),
                       SetDword(key, u"Direction", bOutput ? 1 : 0),
                       SetDword(key, u"IsRendered", bRendered ? 1 : 0),
                       SetString(key, u"ConnectsToFilter", GuidText(ConnectsToFilter)),
                       SetString(key, u"ConnectsToPin", ConnectsToPin ? ConnectsToPin : u"")})
            if (w != ERROR_SUCCESS && r == ERROR_SUCCESS) r = w;
        RegCloseKey(key);
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    }
    STDMETHODIMP RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                 CLSID clsSubType) override {
        CheckPointer(strName, E_POINTER);
        std::u16string pin = ClsidKey(clsFilter) + u"\\Pins\\" + strName;
        HKEY key;
        // The pin must already exist. CreateKey would silently create the missing parents and
        // leave a pin key without direction or other values.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, pin.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return VFW_E_NOT_FOUND;
        RegCloseKey(key);
        // A type pair is recorded purely by the existence of nested keys, major type above
        // subtype, with no values. Registering the same pair again therefore changes nothing.
        LONG r = CreateKey(
            pin + u"\\Types\\" + GuidText(clsMajorType) + u"\\" + GuidText(clsSubType), &key);
        if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
        RegCloseKey(key);
        return S_OK;
    }
    STDMETHODIMP UnregisterFilter(CLSID Filter) override {
        LONG r = DeleteTree(HKEY_CLASSES_ROOT, u"Filter\\" + GuidText(Filter));
        // Only the pins and the merit are removed from the CLSID key, which stays because it can
        // also hold the COM server registration. These steps don't affect the result, which
        // reports just the deletion of the Filter key; a filter without pins thus still
        // unregisters successfully.
        DeleteTree(HKEY_CLASSES_ROOT, ClsidKey(Filter) + u"\\Pins");
        HKEY key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, ClsidKey(Filter).c_str(), 0, KEY_ALL_ACCESS, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(key, u"Merit");
            RegCloseKey(key);
        }
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    }
    STDMETHODIMP UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterPin(CLSID Filter, LPCWSTR Name) override {
        CheckPointer(Name, E_POINTER);
        LONG r = DeleteTree(HKEY_CLASSES_ROOT, ClsidKey(Filter) + u"\\Pins\\" + Name);
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    }
    // Scans the registered filters, keeps those that meet the merit and pin conditions, and
    // returns them in an enumerator, highest merit first. Finding nothing is still S_OK, with an
    // empty enumerator.
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded,
                                     CLSID clsInMaj, CLSID clsInSub, BOOL bRender,
                                     BOOL bOutputNeeded, CLSID clsOutMaj,
                                     CLSID clsOutSub) override {
        CheckPointer(ppEnum, E_POINTER);
        *ppEnum = nullptr;
        std::vector<Found> found;
        try {
            for (const auto& text : SubKeys(u"Filter")) {
                CLSID clsid;
                if (FAILED(CLSIDFromString(text.c_str(), &clsid))) continue;
                DWORD merit = 0;
                // A filter without a readable merit is left out whatever the minimum. With a
                // minimum of 6, merits 5, 9 and 7 leave the last two.
                if (!ReadDword(ClsidKey(clsid), u"Merit", &merit) || merit < dwMerit) continue;
                bool input = false, output = false, rendered = false;
                std::u16string pins = ClsidKey(clsid) + u"\\Pins";
                for (const auto& pin : SubKeys(pins)) {
                    std::u16string pinKey = pins + u"\\" + pin;
                    DWORD direction = 0, isRendered = 0;
                    ReadDword(pinKey, u"Direction", &direction);
                    ReadDword(pinKey, u"IsRendered", &isRendered);
                    bool typeMatch = false;
                    // An output pin is compared with the wanted output types and an input pin with
                    // the input types. A missing Direction reads as 0, so such a pin counts as
                    // input.
                    REFGUID wantMaj = direction ? clsOutMaj : clsInMaj;
                    REFGUID wantSub = direction ? clsOutSub : clsInSub;
                    for (const auto& major : SubKeys(pinKey + u"\\Types")) {
                        GUID maj;
                        if (FAILED(CLSIDFromString(major.c_str(), &maj)) || !Matches(wantMaj, maj))
                            continue;
                        for (const auto& sub : SubKeys(pinKey + u"\\Types\\" + major)) {
                            GUID s;
                            // Major type and subtype must match within the same registered pair; a
                            // major from one entry and a subtype from another don't combine. A pin
                            // with no type keys stays unmatched, even for GUID_NULL.
                            if (SUCCEEDED(CLSIDFromString(sub.c_str(), &s)) && Matches(wantSub, s))
                                typeMatch = true;
                        }
                    }
                    if (direction == 0) {
                        input = input || typeMatch;
                        // Rendering counts only on an input pin that also matches the types, so a
                        // rendered pin for some other type doesn't satisfy bRender.
                        rendered = rendered || (typeMatch && isRendered);
                    } else {
                        output = output || typeMatch;
                    }
                }
                if (bInputNeeded && !input) continue;
                if (bOutputNeeded && !output) continue;
                if (bRender && !rendered) continue;
                found.push_back({clsid, ReadString(u"Filter\\" + text, nullptr), merit});
            }
            // The stable sort leaves filters of equal merit in the order the registry listed them.
            std::stable_sort(found.begin(), found.end(),
                             [](const Found& a, const Found& b) { return a.merit > b.merit; });
            *ppEnum = new CEnumRegFilters(std::move(found));
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
};

}  // namespace

// Class factory entry point. The new object is returned as CUnknown, and phr is written only when
// allocation fails, so the caller must initialise it to a success code.
CUnknown* CALLBACK CreateFilterMapper(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CFilterMapper(pUnk);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}
