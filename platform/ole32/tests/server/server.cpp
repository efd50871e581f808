// A small in-process COM server for the COM library's tests: one aggregatable class with a
// value, its class factory with server locks, self-registration and DllCanUnloadNow.
#include <atomic>
#include <string>

#include "testserver.h"

namespace {

std::atomic<LONG> gObjects{0};
std::atomic<LONG> gLocks{0};
HMODULE gModule;

class TestObject final : public ITestValue {
  public:
    explicit TestObject(IUnknown* outer) : outer_(outer ? outer : &inner_) {
        inner_.object = this;
        ++gObjects;
    }
    ~TestObject() { --gObjects; }

    // The object's own IUnknown; an aggregating object holds this one.
    struct Inner final : IUnknown {
        TestObject* object = nullptr;
        TestObject* self() { return object; }
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            if (riid == IID_IUnknown)
                *ppv = static_cast<IUnknown*>(this);
            else if (riid == IID_ITestValue)
                *ppv = static_cast<ITestValue*>(self());
            else {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            static_cast<IUnknown*>(*ppv)->AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++self()->refs_; }
        STDMETHODIMP_(ULONG) Release() override {
            TestObject* object = self();
            ULONG n = --object->refs_;
            if (n == 0) delete object;
            return n;
        }
    } inner_;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return outer_->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }
    STDMETHODIMP GetValue(LONG* value) override {
        if (!value) return E_POINTER;
        *value = value_;
        return S_OK;
    }
    STDMETHODIMP SetValue(LONG value) override {
        value_ = value;
        return S_OK;
    }

  private:
    IUnknown* outer_;
    std::atomic<ULONG> refs_{1};
    LONG value_ = 0;
};

class Factory final : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        ++gObjects;
        return ++refs_;
    }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        --gObjects;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) TestObject(outer);
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->inner_.QueryInterface(riid, ppv);
        object->inner_.Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        lock ? ++gLocks : --gLocks;
        return S_OK;
    }

  private:
    std::atomic<ULONG> refs_{0};
};

std::u16string Key() {
    OLECHAR text[39];
    StringFromGUID2(CLSID_ZelTestObject, text, 39);
    return std::u16string(u"CLSID\\") + text;
}

LONG SetString(HKEY root, const std::u16string& subkey, const char16_t* name,
               const std::u16string& value) {
    HKEY key;
    LONG r =
        RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return r;
    r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return r;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModule = instance;
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_ZelTestObject) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    char16_t path[MAX_PATH];
    if (!GetModuleFileNameW(gModule, path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
    for (LONG r :
         {SetString(HKEY_CLASSES_ROOT, Key(), nullptr, u"Zel Test Object"),
          SetString(HKEY_CLASSES_ROOT, Key() + u"\\InprocServer32", nullptr, path),
          SetString(HKEY_CLASSES_ROOT, Key() + u"\\InprocServer32", u"ThreadingModel", u"Both"),
          SetString(HKEY_CLASSES_ROOT, Key() + u"\\ProgID", nullptr, u"Zel.TestObject"),
          SetString(HKEY_CLASSES_ROOT, u"Zel.TestObject\\CLSID", nullptr, Key().substr(6))})
        if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
    return S_OK;
}

STDAPI DllUnregisterServer() {
    for (const std::u16string& k :
         {Key() + u"\\InprocServer32", Key() + u"\\ProgID", Key(),
          std::u16string(u"Zel.TestObject\\CLSID"), std::u16string(u"Zel.TestObject")})
        RegDeleteKeyW(HKEY_CLASSES_ROOT, k.c_str());
    return S_OK;
}
