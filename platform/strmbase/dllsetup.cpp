// Self-registration of a filter library: the COM class keys of every template and the
// filter data written through the filter mapper.
#include <string>

#include "amfilter.h"

namespace {

std::u16string ClsidKey(REFCLSID clsid) {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    return std::u16string(u"CLSID\\") + text;
}

LONG SetString(HKEY root, const std::u16string& subkey, LPCWSTR name, const std::u16string& value) {
    HKEY key = nullptr;
    LONG r =
        RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return r;
    // The size is in bytes and includes the terminator: "Both" is stored as 5 wide characters, 10
    // bytes.
    r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return r;
}

// Removes a key and everything under it, subkeys first.
LONG DeleteTree(HKEY root, const std::u16string& subkey) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) return r;
    // Index 0 is read on each pass because deleting a subkey moves the next one into its place.
    for (;;) {
        WCHAR name[256];
        DWORD n = 256;
        if (RegEnumKeyExW(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // A subkey that can't be deleted would be found at index 0 again without end, so the loop
        // stops here.
        if (DeleteTree(root, subkey + u"\\" + name) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    // The key can be removed only once it has no subkeys, so after a break above this call returns
    // the error.
    return RegDeleteKeyW(root, subkey.c_str());
}

// Writes the class name, the library path and the threading model, and stops at the first failing
// write. Keys already written stay in place. A template without a name gets an empty one.
HRESULT RegisterClassKeys(const CFactoryTemplate& t, const std::u16string& path) {
    std::u16string key = ClsidKey(*t.m_ClsID);
    LONG r = SetString(HKEY_CLASSES_ROOT, key, nullptr, t.m_Name ? t.m_Name : u"");
    if (r == ERROR_SUCCESS)
        r = SetString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", nullptr, path);
    if (r == ERROR_SUCCESS)
        r = SetString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel", u"Both");
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

// Calls Register or Unregister of the object's IAMovieSetup; an object without one (a
// property page) or that needs an owner has nothing to register.
HRESULT SetupObject(REFCLSID clsid, bool doRegister) {
    IAMovieSetup* setup = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                  reinterpret_cast<void**>(&setup));
    // Both results mean the class has no filter data to write, so the caller's loop goes on.
    if (hr == E_NOINTERFACE || hr == VFW_E_NEED_OWNER) return S_OK;
    if (FAILED(hr)) return hr;
    if (doRegister) {
        // Data from an earlier registration is removed first. The result is ignored because on a
        // first registration there is nothing to remove.
        setup->Unregister();
        hr = setup->Register();
    } else {
        hr = setup->Unregister();
    }
    setup->Release();
    return hr;
}

}  // namespace

// Writes the filter, then its pins, then the media types of each pin, since a pin entry needs its
// filter and a type entry needs its pin. The first failure ends both loops and is returned,
// leaving the earlier entries written.
STDAPI AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM,
                                 BOOL bRegister) {
    CheckPointer(psetupdata, E_POINTER);
    CheckPointer(pIFM, E_POINTER);
    // The old entry is removed in both directions. When registering, the result is overwritten
    // below, so a filter that was not registered is no error.
    HRESULT hr = pIFM->UnregisterFilter(*psetupdata->clsID);
    // Unregistering a filter that is not there counts as success, so the call can be repeated.
    if (!bRegister) return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
    hr = pIFM->RegisterFilter(*psetupdata->clsID, psetupdata->strName, psetupdata->dwMerit);
    for (UINT p = 0; SUCCEEDED(hr) && p < psetupdata->nPins; p++) {
        const AMOVIESETUP_PIN& pin = psetupdata->lpPin[p];
        // A pin that names no filter to connect to is registered with CLSID_NULL, as the mapper
        // takes a reference and not a pointer.
        hr = pIFM->RegisterPin(
            *psetupdata->clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
            pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL, pin.strConnectsToPin);
        for (UINT m = 0; SUCCEEDED(hr) && m < pin.nMediaTypes; m++)
            hr = pIFM->RegisterPinType(*psetupdata->clsID, pin.strName,
                                       *pin.lpMediaType[m].clsMajorType,
                                       *pin.lpMediaType[m].clsMinorType);
    }
    return hr;
}

// Shared by Register and Unregister. A filter without setup data gives S_FALSE, which is still a
// success code, so the registration loops carry on.
static HRESULT RegisterWithMapper(CBaseFilter* filter, BOOL bRegister) {
    const AMOVIESETUP_FILTER* data = filter->GetSetupData();
    if (!data) return S_FALSE;
    IFilterMapper* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper, reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    hr = AMovieSetupRegisterFilter(data, mapper, bRegister);
    mapper->Release();
    return hr;
}

STDMETHODIMP CBaseFilter::Register() {
    return RegisterWithMapper(this, TRUE);
}
STDMETHODIMP CBaseFilter::Unregister() {
    return RegisterWithMapper(this, FALSE);
}

STDAPI AMovieDllRegisterServer() {
    WCHAR path[MAX_PATH];
    // The path comes from the module that holds this code, not from the host program that loaded
    // it.
    if (!GetModuleFileNameW(StrmbaseModule(), path, MAX_PATH))
        return HRESULT_FROM_WIN32(GetLastError());
    HRESULT init = CoInitialize(nullptr);
    HRESULT hr = S_OK;
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); i++) {
        const CFactoryTemplate& t = g_Templates[i];
        // The class keys must come first: SetupObject creates the object through CoCreateInstance,
        // which finds the library by these keys.
        hr = RegisterClassKeys(t, path);
        // A template without a creation function only gets its class keys.
        if (SUCCEEDED(hr) && t.m_lpfnNew) hr = SetupObject(*t.m_ClsID, true);
    }
    // CoUninitialize must pair with a successful CoInitialize. S_FALSE, for a thread already
    // initialised, also counts; a failure such as a different threading mode does not.
    if (SUCCEEDED(init)) CoUninitialize();
    return hr;
}

STDAPI AMovieDllUnregisterServer() {
    HRESULT init = CoInitialize(nullptr);
    HRESULT hr = S_OK;
    // Runs through the templates in the reverse of the registration order.
    for (int i = g_cTemplates - 1; i >= 0 && SUCCEEDED(hr); i--) {
        const CFactoryTemplate& t = g_Templates[i];
        // The filter data goes before the class keys, because creating the object still needs
        // those keys.
        if (t.m_lpfnNew) hr = SetupObject(*t.m_ClsID, false);
        if (SUCCEEDED(hr)) {
            LONG r = DeleteTree(HKEY_CLASSES_ROOT, ClsidKey(*t.m_ClsID));
            // Keys that are already gone count as removed.
            if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) hr = HRESULT_FROM_WIN32(r);
        }
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return hr;
}
