// The shell's Internet shortcut (CLSID_InternetShortcut): an object holding one address that
// is kept in a ".url" file, the "[InternetShortcut]" section with its "URL=" line. Programs
// create it in process, set the address and save it through IPersistFile.
#include <intshcut.h>
#include <objidl.h>
#include <shellapi.h>

#include <atomic>
#include <string>

namespace {

// Provides the shortcut object, the class factory that makes it and the library's COM entry
// points. DllGetClassObject hands out the one static factory, whose CreateInstance makes a
// shortcut and asks it for the interface wanted. Inside the object the ANSI methods convert and
// meet the wide ones over a single stored address, which Load and Save move to and from a file and
// Invoke passes to ShellExecuteW. Objects and server locks are counted here so that
// DllCanUnloadNow can tell when the library is idle.
std::atomic<LONG> gObjects{0};
std::atomic<LONG> gLocks{0};

std::u16string Widen(LPCSTR text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The count includes the closing zero. A failed conversion gives 0, so one character is still
    // reserved to keep the buffer valid, and the result ends up empty.
    std::u16string out(static_cast<size_t>(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::string Narrow(const std::u16string& text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

// The protocol of an address: letters, digits, "+", "-" and "." before a colon, beginning with
// a letter; empty when the address has none.
bool HasProtocol(const std::u16string& url) {
    size_t colon = url.find(u':');
    // An empty text has no colon and leaves here too, so url[0] below exists.
    if (colon == std::u16string::npos || colon < 2) return false;  // "C:" is a drive
    auto isAlpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!isAlpha(url[0])) return false;
    // A character outside the set before the colon means the colon belongs to something else:
    // "host/a:b" stops at the slash and has no protocol, while "localhost:80" passes as if
    // "localhost" were one.
    for (size_t i = 1; i < colon; ++i) {
        char16_t c = url[i];
        if (!isAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

template <class T>
HRESULT CopyOut(const T& text, typename T::value_type** out) {
    // The size covers the closing zero. The copy comes from the COM task allocator because the
    // caller must free it with CoTaskMemFree.
    size_t bytes = (text.size() + 1) * sizeof(typename T::value_type);
    auto* copy = static_cast<typename T::value_type*>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    memcpy(copy, text.c_str(), bytes);
    *out = copy;
    return S_OK;
}

// One object behind three interfaces, with one reference count for them all. Its state is the
// address, the file it belongs to and whether the address has changed since the last load or
// remembered save. The count is atomic but the strings have no lock, in keeping with the
// "Apartment" model registered below.
class InternetShortcut final : public IUniformResourceLocatorA,
                               public IUniformResourceLocatorW,
                               public IPersistFile {
  public:
    InternetShortcut() { ++gObjects; }
    ~InternetShortcut() { --gObjects; }
    InternetShortcut(const InternetShortcut&) = delete;
    InternetShortcut& operator=(const InternetShortcut&) = delete;

    // IUnknown (through the ANSI locator, the object's identity).
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // COM compares IUnknown pointers to tell objects apart, so this must give the same pointer
        // each time. The casts matter: each interface sits at its own place in the object, and a
        // plain "this" would be the wrong pointer.
        if (riid == IID_IUnknown || riid == IID_IUniformResourceLocatorA)
            *ppv = static_cast<IUniformResourceLocatorA*>(this);
        else if (riid == IID_IUniformResourceLocatorW)
            *ppv = static_cast<IUniformResourceLocatorW*>(this);
        else if (riid == IID_IPersistFile || riid == IID_IPersist)
            *ppv = static_cast<IPersistFile*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs_ is gone once the object is deleted.
        LONG left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // The address. A null address removes it; an address without a protocol is refused
    // unless the caller asks for one to be supplied (http).
    HRESULT SetAddress(const char16_t* url, DWORD flags) {
        if (!url) {
            // Removing an address that was not there changes nothing, so the object stays clean.
            if (!url_.empty()) dirty_ = true;
            url_.clear();
            return S_OK;
        }
        std::u16string text(url);
        while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.erase(0, 1);
        while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
        // Text of nothing but blanks is an error, unlike null, and the old address stays.
        if (text.empty()) return URL_E_INVALID_SYNTAX;
        if (!HasProtocol(text)) {
            if (!(flags & (IURL_SETURL_FL_GUESS_PROTOCOL | IURL_SETURL_FL_USE_DEFAULT_PROTOCOL)))
                return URL_E_INVALID_SYNTAX;
            text = u"http://" + text;
        }
        // Compared after trimming and completing, so setting the same address again does not mark
        // the object as changed.
        if (text != url_) dirty_ = true;
        url_ = text;
        return S_OK;
    }

    STDMETHODIMP SetURL(LPCSTR url, DWORD flags) override {
        if (!url) return SetAddress(nullptr, flags);
        // The widened text is a temporary that lives until SetAddress returns, which is long
        // enough because the address is copied there.
        return SetAddress(Widen(url).c_str(), flags);
    }
    STDMETHODIMP SetURL(LPCWSTR url, DWORD flags) override { return SetAddress(url, flags); }

    STDMETHODIMP GetURL(LPSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // S_FALSE is a success code, so a caller must look for it or for the null pointer before
        // using the text.
        if (url_.empty()) return S_FALSE;
        return CopyOut(Narrow(url_), out);
    }
    STDMETHODIMP GetURL(LPWSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (url_.empty()) return S_FALSE;
        return CopyOut(url_, out);
    }

    HRESULT Invoke(DWORD size, DWORD flags, HWND parent, const char16_t* verb) {
        // The ANSI form has checked its own record's size and passes the wide size to get through
        // this test.
        if (size != sizeof(URLINVOKECOMMANDINFOW)) return E_INVALIDARG;
        if (url_.empty()) return E_FAIL;
        // A null verb lets ShellExecuteW choose, and Execute then takes "open". The flag for the
        // default verb wins over a verb that is also given.
        const char16_t* used = (flags & IURL_INVOKECOMMAND_FL_USE_DEFAULT_VERB) ? nullptr : verb;
        HINSTANCE result =
            ShellExecuteW((flags & IURL_INVOKECOMMAND_FL_ALLOW_UI) ? parent : nullptr, used,
                          url_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW's result is a number in a handle's clothing: above 32 is success, and the
        // different failure codes become one E_FAIL.
        return reinterpret_cast<INT_PTR>(result) > 32 ? S_OK : E_FAIL;
    }
    STDMETHODIMP InvokeCommand(PURLINVOKECOMMANDINFOA info) override {
        if (!info) return E_POINTER;
        if (info->dwcbSize != sizeof(URLINVOKECOMMANDINFOA)) return E_INVALIDARG;
        std::u16string verb = info->pcszVerb ? Widen(info->pcszVerb) : u"";
        return Invoke(sizeof(URLINVOKECOMMANDINFOW), info->dwFlags, info->hwndParent,
                      info->pcszVerb ? verb.c_str() : nullptr);
    }
    STDMETHODIMP InvokeCommand(PURLINVOKECOMMANDINFOW info) override {
        if (!info) return E_POINTER;
        return Invoke(info->dwcbSize, info->dwFlags, info->hwndParent, info->pcszVerb);
    }

    // IPersistFile.
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_InternetShortcut;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return dirty_ ? S_OK : S_FALSE; }

    STDMETHODIMP Load(LPCOLESTR name, DWORD) override {
        if (!name) return E_INVALIDARG;
        HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // Nothing in the object has been touched yet, so a file that cannot be opened leaves the
        // old address and name in place.
        if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
            text.append(buffer, got);
        CloseHandle(file);
        // The "URL=" line of the "[InternetShortcut]" section.
        std::string url;
        bool inSection = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // In "[InternetShortcut]\r\nURL=x\r\n" the first line feed is at 19, so the line has
            // 19 characters, 18 once the \r is gone, and the next starts at 20. A last line
            // without a line feed runs to the end of the text.
            std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
            pos = end == std::string::npos ? text.size() : end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line.front() == '[') {
                // Every line that starts with a bracket decides anew, so a "URL=" line in a
                // different section is passed over. Case does not matter.
                inSection = CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, line.c_str(), -1,
                                           "[InternetShortcut]", -1) == CSTR_EQUAL;
                continue;
            }
            // The length is tested first because the comparison reads exactly four characters. The
            // loop goes on after a match, so the last "URL=" line wins.
            if (inSection && line.size() >= 4 &&
                CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, line.c_str(), 4,
                               "URL=", 4) == CSTR_EQUAL)
                url = line.substr(4);
        }
        // The address is taken as the file has it, without SetAddress's trimming or protocol test.
        // A file without such a line loads as an empty address and still succeeds.
        url_ = Widen(url.c_str());
        file_ = name;
        dirty_ = false;
        return S_OK;
    }

    STDMETHODIMP Save(LPCOLESTR name, BOOL remember) override {
        // A null name means the file last loaded or remembered; without one there is nowhere to
        // save.
        std::u16string target = name ? std::u16string(name) : file_;
        if (target.empty()) return E_INVALIDARG;
        std::string text = "[InternetShortcut]\r\nURL=" + Narrow(url_) + "\r\n";
        HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        DWORD written = 0;
        // Fewer bytes written than asked also counts as failure.
        BOOL ok =
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
        // Read at once, since CloseHandle and DeleteFileW may change the last error.
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        CloseHandle(file);
        if (!ok) {
            // The old content went when the file was opened with CREATE_ALWAYS, so the partial
            // file is removed. If no error code was set, ERROR_WRITE_FAULT stands in, because code
            // 0 would turn into S_OK.
            DeleteFileW(target.c_str());
            return HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT);
        }
        // Saving under a name without remember makes a copy: the object keeps its own file and is
        // still dirty if it was.
        if (!name || remember) {
            file_ = target;
            dirty_ = false;
        }
        return S_OK;
    }
    // Save closes its file before it returns, so there is nothing to take up again here.
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP GetCurFile(LPOLESTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Without a file the default name is given, as the shell does: "*.url".
        if (file_.empty()) {
            HRESULT hr = CopyOut(std::u16string(u"*.url"), out);
            return FAILED(hr) ? hr : S_FALSE;
        }
        return CopyOut(file_, out);
    }

  private:
    // Starts at 1 for the creator, who must release that reference.
    std::atomic<LONG> refs_{1};
    std::u16string url_;
    std::u16string file_;
    bool dirty_ = false;
};

class ShortcutFactory final : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            // No AddRef is needed before this return, as the factory's count is a constant.
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory: its count does not keep the module.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // A fixed nonzero answer: the static factory is not deleted by its users.
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The object keeps its own IUnknown and cannot be made part of another.
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) InternetShortcut;
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1 and
        // the caller owns the object; after a failed one it reaches 0 and the object deletes
        // itself.
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        // Locks are counted apart from objects, so a client can keep the library loaded while it
        // holds no shortcut.
        if (lock)
            ++gLocks;
        else
            --gLocks;
        return S_OK;
    }
};

ShortcutFactory gFactory;

// Must name the class that DllGetClassObject compares against, or COM would find this library and
// be refused.
const char16_t kClassKey[] = u"CLSID\\{FBF23B40-E3F0-101B-8488-00AA003E56F8}";

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_InternetShortcut) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory decides which interfaces it has; here just the class is checked.
    return gFactory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

// The shell's classes under HKCR\CLSID, served in process by this library.
STDAPI DllRegisterServer() {
    HKEY key = nullptr;
    // Creating the deeper key also creates the class key above it, which is opened again below for
    // its name.
    std::u16string path = std::u16string(kClassKey) + u"\\InprocServer32";
    LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                             &key, nullptr);
    if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
    const char16_t module[] = u"shell32.dll";
    const char16_t model[] = u"Apartment";
    // The size of the array includes the closing zero, as a REG_SZ value should.
    r = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module),
                       sizeof module);
    if (r == ERROR_SUCCESS)
        r = RegSetValueExW(key, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                           sizeof model);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && RegCreateKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, nullptr, 0,
                                              KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const char16_t name[] = u"Internet Shortcut";
        r = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           sizeof name);
        RegCloseKey(key);
    }
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

STDAPI DllUnregisterServer() {
    std::u16string path = std::u16string(kClassKey) + u"\\InprocServer32";
    // The inner key goes first, since RegDeleteKeyW may refuse a key that still has subkeys. A key
    // that is already missing counts as removed, so unregistering twice succeeds.
    LONG r = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND)
        r = RegDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(r);
}
