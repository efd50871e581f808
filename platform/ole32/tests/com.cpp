// The COM library as a program uses it: initialisation, creation through the registry and
// the loader, aggregation, class objects a process registers, unloading, identifier strings
// and the texts of COM failures.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "regserver.h"
#include "server/testserver.h"

namespace {

using zeltest::ComScope;

// Exercises the COM library end to end against a test server DLL, with registrations written to
// HKEY_CLASSES_ROOT by the server itself, by the regsvr32 tool or by the helpers here. Most
// creation tests open a ComScope first, then register, create and release, and check both the
// result codes and the reference counts. Two small COM objects living on the stack play the outer
// object of an aggregation and a class object owned by the process. Whether the server DLL is
// still loaded serves as evidence of which path a creation took and of what keeps a library alive.
int RunRegsvr32(const std::string& args) {
    // The tool is looked up beside the test binary, so the working directory does not matter.
    auto tool = std::filesystem::canonical("/proc/self/exe").parent_path() / "regsvr32.exe";
    int status = std::system((tool.string() + " " + args + " >/dev/null 2>&1").c_str());
    // system() returns a wait status, not an exit code, so it has to be unpacked. The -1 for an
    // abnormal end cannot collide with a real exit code, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::u16string ClsidKey(REFCLSID clsid) {
    // Room for the 38 characters of the GUID and the terminator; one element fewer and
    // StringFromGUID2 would return 0 and write nothing.
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return std::u16string(u"CLSID\\") + text;
}

// Writes the key's default value, creating the key if needed. A failed ASSERT returns from this
// helper only, so the calling test carries on with the failure recorded.
void SetValue(const std::u16string& subkey, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, nullptr, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void SetString(const std::u16string& subkey, const std::u16string& value) {
    // The size is in bytes and counts the terminator: a three-character string is stored as (3 +
    // 1) * 2 = 8 bytes.
    SetValue(subkey, REG_SZ, value.c_str(), DWORD((value.size() + 1) * 2));
}

bool ServerLoaded() {
    // GetModuleHandleA takes no reference, so asking does not itself keep the server loaded.
    return GetModuleHandleA("COMTSRV.DLL") != nullptr;
}

std::string Text(HRESULT hr) {
    char buffer[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(hr), 0, buffer,
                             sizeof buffer, nullptr);
    // FormatMessageA returns 0 when it finds no text, which gives an empty string without reading
    // the unfilled buffer.
    return std::string(buffer, n);
}

TEST(Com, InitialisationComesFirstAndKeepsItsModel) {
    // Starts as a non-null marker, so the null check below proves that the failed call cleared it.
    ITestValue* value = reinterpret_cast<ITestValue*>(1);
    EXPECT_EQ(CO_E_NOTINITIALIZED,
              CoCreateInstance(CLSID_ZelTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue,
                               reinterpret_cast<void**>(&value)));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    // Repeating the same model gives S_FALSE but still counts, whereas the refused change of model
    // does not. That makes two calls to balance, hence the two CoUninitialize calls.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    CoUninitialize();
    IUnknown* unknown = nullptr;
    // Fails again only if both initialisations were really undone.
    EXPECT_EQ(CO_E_NOTINITIALIZED,
              CoGetClassObject(CLSID_ZelTestObject, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IClassFactory, reinterpret_cast<void**>(&unknown)));
}

TEST(Com, ToolRegistersServerAndUnregisterRemovesIt) {
    ComScope com;
    // The tool runs as a separate process, so the creation below also shows that its registration
    // is visible from this one.
    ASSERT_EQ(0, RunRegsvr32("/s COMTSRV.DLL"));
    ITestValue* value = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZelTestObject, nullptr, CLSCTX_ALL, IID_ITestValue,
                                     reinterpret_cast<void**>(&value)));
    LONG v = 0;
    EXPECT_EQ(S_OK, value->SetValue(42));
    EXPECT_EQ(S_OK, value->GetValue(&v));
    EXPECT_EQ(42, v);
    // Zero shows that creation and the two method calls left no extra reference behind.
    EXPECT_EQ(0u, value->Release());

    CLSID byProgId{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(u"Zel.TestObject", &byProgId));
    EXPECT_EQ(CLSID_ZelTestObject, byProgId);
    // Without a leading brace the text takes the ProgID route, so this must agree with the call
    // above.
    EXPECT_EQ(S_OK, CLSIDFromString(u"Zel.TestObject", &byProgId));
    LPOLESTR progId = nullptr;
    EXPECT_EQ(S_OK, ProgIDFromCLSID(CLSID_ZelTestObject, &progId));
    EXPECT_EQ(std::u16string(u"Zel.TestObject"), progId);
    CoTaskMemFree(progId);

    ASSERT_EQ(0, RunRegsvr32("/s /u COMTSRV.DLL"));
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_ZelTestObject, nullptr, CLSCTX_ALL, IID_ITestValue,
                               reinterpret_cast<void**>(&value)));
    // The missing ProgID key surfaces as an invalid class string, because the lookup folds
    // registry failures into that code.
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Zel.TestObject", &byProgId));
    EXPECT_EQ(3, RunRegsvr32("/s NOSUCH.DLL"));
    // This library loads but has no registration entry point, so the exit code differs from the
    // one for a library that cannot be loaded.
    EXPECT_EQ(4, RunRegsvr32("/s kernel32.dll"));
    EXPECT_EQ(1, RunRegsvr32("/s"));
}

// An object that aggregates the test object and hands out its ITestValue.
struct Outer : IUnknown {
    // Starts with the creator's own reference. Release never deletes, because the object lives on
    // the test's stack.
    ULONG refs = 1;
    IUnknown* inner = nullptr;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // Identity belongs to the outer object, so IUnknown is answered here; other interfaces
        // come from the inner object, which must be set before they are requested.
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

TEST(Com, AggregationDelegatesToTheOuterObject) {
    ComScope com;
    ASSERT_EQ(S_OK, zeltest::RegisterServer("COMTSRV.DLL"));
    Outer outer;
    ITestValue* value = nullptr;
    // An aggregated object may be created only by asking for IUnknown, so asking for ITestValue
    // together with an outer object is refused.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_ZelTestObject, &outer, CLSCTX_INPROC_SERVER, IID_ITestValue,
                               reinterpret_cast<void**>(&value)));
    EXPECT_EQ(nullptr, value);
    // This pointer is the inner object's own IUnknown, with its own count; the outer object keeps
    // it to reach the inner interfaces.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZelTestObject, &outer, CLSCTX_INPROC_SERVER,
                                     IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITestValue, reinterpret_cast<void**>(&value)));
    EXPECT_EQ(2u, outer.refs);  // the interface's reference is the outer object's
    IUnknown* back = nullptr;
    // Asking the inner interface for IUnknown must lead back to the outer object. The count goes
    // from 2 to 3 here, and the two releases below bring it to 1.
    ASSERT_EQ(S_OK, value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), back);
    back->Release();
    value->Release();
    EXPECT_EQ(1u, outer.refs);
    // The inner object's private count held just this one reference, so releasing it ends the
    // object.
    EXPECT_EQ(0u, outer.inner->Release());
}

TEST(Com, ServerUnloadsOnlyWithoutObjectsAndLocks) {
    ComScope com;
    ASSERT_EQ(S_OK, zeltest::RegisterServer("COMTSRV.DLL"));
    // Registration loads the library and frees it again; the later checks mean something only if
    // it starts out unloaded.
    ASSERT_FALSE(ServerLoaded());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ZelTestObject, CLSCTX_INPROC_SERVER, nullptr,
                                     IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    // The lock is taken before the factory is released, so that it outlives the pointer it was
    // made through.
    factory->LockServer(TRUE);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());  // an object and a lock
    object->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());  // the lock
    // The first factory pointer is gone, so a fresh one is needed to undo the lock. The lock is
    // counted for the server, not for one pointer.
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ZelTestObject, CLSCTX_INPROC_SERVER, nullptr,
                                     IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    factory->LockServer(FALSE);
    factory->Release();
    // With the object, the lock and the factory all gone, nothing holds the library any longer.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

// A class object the process registers itself, standing in for a local server.
struct ProcessFactory : IClassFactory {
    ULONG refs = 1;
    // Counts creations, so the test can tell that this factory was really asked.
    int created = 0;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
        ++created;
        // Returns the factory itself as the created object, which lets the test recognise it by
        // address; the caller receives a reference of its own.
        return QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST(Com, RegisteredClassObjectsComeFirstAndLocalServersDoNotStart) {
    ComScope com;
    ASSERT_EQ(S_OK, zeltest::RegisterServer("COMTSRV.DLL"));
    ProcessFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ZelTestObject, &factory, CLSCTX_LOCAL_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    // The registration holds one reference besides the test's own.
    EXPECT_EQ(2u, factory.refs);
    // The factory is registered for the local server context, yet it must answer an in-process
    // request too, ahead of the DLL in the registry.
    for (DWORD context : {DWORD(CLSCTX_LOCAL_SERVER), DWORD(CLSCTX_INPROC_SERVER)}) {
        IUnknown* object = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZelTestObject, nullptr, context, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)));
        EXPECT_EQ(static_cast<IUnknown*>(&factory), object);
        object->Release();
    }
    EXPECT_EQ(2, factory.created);
    // The DLL is registered for the same class, so its absence shows that the registry route was
    // not taken.
    EXPECT_FALSE(ServerLoaded());
    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
    // Revoking gives the registration's reference back, which must happen before the factory
    // leaves the stack. The cookie is then spent, so using it again fails.
    EXPECT_EQ(1u, factory.refs);
    EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(cookie));

    // A class known only as a server program: nothing starts it here.
    static constexpr GUID kLocalOnly = {
        0x6D1F4E2F, 0x3B7A, 0x4C55, {0x9E, 0x21, 0x47, 0x0A, 0x8B, 0x6C, 0x13, 0xF2}};
    SetString(ClsidKey(kLocalOnly) + u"\\LocalServer32", u"C:\\server.exe");
    IUnknown* object = nullptr;
    // CLSCTX_ALL includes local servers, so the entry is found and the failure is about starting
    // it. Limited to in-process servers below, the class counts as not registered.
    EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE,
              CoCreateInstance(kLocalOnly, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&object)));
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(kLocalOnly, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)));
}

TEST(Com, BrokenRegistrationsGiveWindowsFailures) {
    ComScope com;
    // Only the registry type matters for this value, not the number.
    DWORD number = 7;
    struct Case {
        const char* what;
        GUID clsid;
        std::u16string server;  // empty: a DWORD value instead of a path
        HRESULT expected;
    } cases[] = {
        {"missing module",
         {0x1, 0, 0, {}},
         u"C:\\WINDOWS\\SYSTEM32\\NOSUCH.DLL",
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"no DllGetClassObject", {0x2, 0, 0, {}}, u"kernel32.dll", CO_E_ERRORINDLL},
        {"wrong value type", {0x3, 0, 0, {}}, u"", REGDB_E_READREGDB},
        {"server without the class", {0x4, 0, 0, {}}, u"COMTSRV.DLL", CLASS_E_CLASSNOTAVAILABLE},
    };
    // The cases have separate CLSIDs, so one broken registration cannot affect another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto key = ClsidKey(c.clsid) + u"\\InprocServer32";
        if (c.server.empty())
            SetValue(key, REG_DWORD, &number, sizeof number);
        else
            SetString(key, c.server);
        // Preset to non-null, so each failure must actively clear the output.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(c.expected, CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                               reinterpret_cast<void**>(&object)));
        EXPECT_EQ(nullptr, object);
    }
    // The last case loads the server without obtaining an object from it, and that failure must
    // not keep the library loaded.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

TEST(Com, FailuresHaveTheSystemTexts) {
    struct Case {
        HRESULT hr;
        const char* text;
    } cases[] = {
        {REGDB_E_CLASSNOTREG, "Class not registered\r\n"},
        {CLASS_E_NOAGGREGATION,
         "Class does not support aggregation (or class object is remote)\r\n"},
        {CO_E_CLASSSTRING, "Invalid class string\r\n"},
        {CO_E_NOTINITIALIZED, "CoInitialize has not been called.\r\n"},
        {CO_E_SERVER_EXEC_FAILURE, "Server execution failed\r\n"},
        {E_FAIL, "Unspecified error\r\n"},
        {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "The specified module could not be found.\r\n"},
        {HRESULT(0x80040217), ""},  // a DirectShow failure: no system text
    };
    // The comparison covers the trailing line break as well. On a mismatch the code is printed in
    // hex, the form in which these failures are usually written.
    for (const auto& c : cases) EXPECT_EQ(c.text, Text(c.hr)) << std::hex << c.hr;
}

TEST(Com, GuidStrings) {
    OLECHAR text[39];
    // 38 elements hold the text but not its terminator, so the call refuses instead of truncating.
    EXPECT_EQ(0, StringFromGUID2(CLSID_ZelTestObject, text, 38));
    ASSERT_EQ(39, StringFromGUID2(CLSID_ZelTestObject, text, 39));
    // Pins the upper-case digits and the position of each dash.
    EXPECT_EQ(std::u16string(u"{6D1F4E20-3B7A-4C55-9E21-470A8B6C13F2}"), text);
    LPOLESTR allocated = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(CLSID_ZelTestObject, &allocated));
    EXPECT_EQ(std::u16string(text), allocated);
    CoTaskMemFree(allocated);

    struct Case {
        const char16_t* text;
        HRESULT clsidResult;
        HRESULT iidResult;
    } cases[] = {
        {u"{6d1f4e20-3b7a-4c55-9e21-470a8b6c13f2}", S_OK, S_OK},
        {u"6D1F4E20-3B7A-4C55-9E21-470A8B6C13F2", CO_E_CLASSSTRING, E_INVALIDARG},
        {u"{6D1F4E20-3B7A-4C55-9E21-470A8B6C13F}", CO_E_CLASSSTRING, E_INVALIDARG},
        {u"{6D1F4E20-3B7A-4C55-9E21-470A8B6C13FG}", CO_E_CLASSSTRING, E_INVALIDARG},
        {u"{6D1F4E20+3B7A-4C55-9E21-470A8B6C13F2}", CO_E_CLASSSTRING, E_INVALIDARG},
        {u"{6D1F4E20-3B7A-4C55-9E21-470A8B6C13F2}x", CO_E_CLASSSTRING, E_INVALIDARG},
        {u"No.Such.ProgId", CO_E_CLASSSTRING, E_INVALIDARG},
    };
    // After the valid lower-case form, each GUID-like text breaks one rule: no braces, a digit
    // short, a non-hex digit, a wrong separator or a trailing character. The unbraced one is 36
    // characters, short enough to be tried as a ProgID, so it fails at the registry lookup rather
    // than in the parser.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        CLSID clsid{};
        IID iid{};
        EXPECT_EQ(c.clsidResult, CLSIDFromString(c.text, &clsid));
        EXPECT_EQ(c.iidResult, IIDFromString(c.text, &iid));
        // The expected value follows the result code: the test class on success, GUID_NULL on
        // failure.
        EXPECT_EQ(c.clsidResult == S_OK ? CLSID_ZelTestObject : GUID_NULL, clsid);
        EXPECT_EQ(c.iidResult == S_OK ? CLSID_ZelTestObject : GUID_NULL, iid);
    }
}

TEST(Com, TaskMemory) {
    auto* p = static_cast<char*>(CoTaskMemAlloc(8));
    ASSERT_NE(nullptr, p);
    // The eight bytes include the terminator, which the string comparison after the reallocation
    // depends on.
    memcpy(p, "abcdefg", 8);
    p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("abcdefg", p);
    // From here p no longer points to a live block and must not be used.
    EXPECT_EQ(nullptr, CoTaskMemRealloc(p, 0));  // frees it
    CoTaskMemFree(nullptr);
    IMalloc* malloc = nullptr;
    EXPECT_EQ(E_INVALIDARG, CoGetMalloc(0, &malloc));
    ASSERT_EQ(S_OK, CoGetMalloc(MEMCTX_TASK, &malloc));
    void* block = malloc->Alloc(16);
    // At least, not exactly, because the heap may report more usable bytes than were requested.
    EXPECT_GE(malloc->GetSize(block), 16u);
    // Frees through the function what the interface allocated, which works because both use one
    // heap.
    CoTaskMemFree(block);
}

}  // namespace
