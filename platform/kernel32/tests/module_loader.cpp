/*
 * Loads small test modules by their Windows names and judges the loader by the handles it returns,
 * its error codes and the DllMain calls the modules write to a log file. A fixture starts the log
 * and links the modules into the system folder before each test. A module registers itself from a
 * constructor when it is mapped, and the loader then calls its DllMain, so the order of log lines
 * shows the order of loading and unloading. Most tests pair their loads with FreeLibrary, since a
 * reference left open would hold back the detach line.
 */
#include <gmock/gmock.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "module_test_support.h"
#include "zel/loader_hooks.h"
#include "zel/paths.h"

using testing::ElementsAre;

namespace {

class Loader : public testing::Test {
  protected:
    // The second name of a link is the one Windows code sees; its mixed case, "ZFixture.dll",
    // comes back in the file names checked below.
    void SetUp() override {
        zeltest::StartDllMainLog();
        zeltest::LinkIntoSystem("zfixture.dll", "ZFixture.dll");
        zeltest::LinkIntoSystem("zfail.dll", "zfail.dll");
    }
};

// HMODULE is as wide as a pointer, but the loader has to hand out values that survive being stored
// in 32 bits.
bool FitsIn32Bits(HMODULE h) {
    return reinterpret_cast<uintptr_t>(h) <= 0xFFFFFFFFu;
}

// Builds the string from the returned length, so a failed call, which returns 0, gives an empty
// string.
std::string FileNameOf(HMODULE h) {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(h, buffer, MAX_PATH);
    return std::string(buffer, n);
}

TEST_F(Loader, FindsSystemModuleByWindowsNameInAnyForm) {
    // Covers letter case, a missing extension, a trailing dot, a full path and forward slashes.
    for (const char* name :
         {"zfixture.dll", "ZFIXTURE.DLL", "ZFixture", "zfixture.dll.",
          "C:\\WINDOWS\\SYSTEM32\\zfixture.dll", "c:/windows/system32/ZFIXTURE.DLL"}) {
        SCOPED_TRACE(name);
        HMODULE h = LoadLibraryA(name);
        ASSERT_NE(h, nullptr) << GetLastError();
        EXPECT_TRUE(FitsIn32Bits(h));
        // The reported name has the spelling of the entry in the system folder, not the caller's.
        EXPECT_EQ(FileNameOf(h), "C:\\WINDOWS\\SYSTEM32\\ZFixture.dll");
        EXPECT_EQ(GetModuleHandleA("zfixture"), h);
        EXPECT_EQ(GetModuleHandleW(u"C:\\Windows\\System32\\ZFIXTURE.DLL"), h);
        // GetModuleHandle adds no reference, so this one call balances the load and the next
        // spelling starts from an unloaded module.
        EXPECT_TRUE(FreeLibrary(h));
    }
}

TEST_F(Loader, ProgramFolderComesBeforeSystemFolder) {
    HMODULE h = LoadLibraryW(u"zbeside.dll");
    ASSERT_NE(h, nullptr) << GetLastError();
    // The built modules are linked into the system folder, but the program's folder wins.
    EXPECT_TRUE(std::filesystem::is_symlink(zeltest::SystemFolder() / "zbeside.dll"));
    EXPECT_TRUE(std::filesystem::is_symlink(zeltest::SystemFolder() / "kernel32.dll"));
    EXPECT_EQ(FileNameOf(h), zel::paths::ToWindows(zeltest::ProgramFolder() / "zbeside.dll"));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Loader, FailuresReportWindowsErrors) {
    // A file that is found but is no module must give a different error from a name that is not
    // found.
    std::ofstream(zeltest::SystemFolder() / "notamodule.dll") << "plain text";
    // A full path is not searched for elsewhere: the row with C:\NOWHERE fails although the system
    // folder has a zfixture.dll. An extension that is given is kept, so "zfixture.drv" does not
    // fall back to the .dll.
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {{"nosuch.dll", ERROR_MOD_NOT_FOUND},
                 {"C:\\NOWHERE\\zfixture.dll", ERROR_MOD_NOT_FOUND},
                 {"notamodule.dll", ERROR_BAD_EXE_FORMAT},
                 {"zfixture.drv", ERROR_MOD_NOT_FOUND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("nosuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // A handle value that no load returned has to be reported as unknown.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x5550000)));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Loader, GetProcAddressTakesBareAndDecoratedNames) {
    HMODULE h = LoadLibraryA("zfixture.dll");
    ASSERT_NE(h, nullptr);
    using AddFn = int (*)(int, int);
    auto bare = reinterpret_cast<AddFn>(reinterpret_cast<void*>(GetProcAddress(h, "Add")));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare(2, 3), 5);
    // The decorated form is an underscore, the name, and the size of the arguments in bytes: two
    // 4-byte ints give "_Add@8". It must lead to the same function as the bare name.
    EXPECT_EQ(reinterpret_cast<AddFn>(reinterpret_cast<void*>(GetProcAddress(h, "_Add@8"))), bare);
    // Not exported, an ordinal, and a symbol of a module it depends on: none is its export.
    for (LPCSTR name :
         {"Missing", "_Add@", "Add@8", static_cast<LPCSTR>(MAKEINTRESOURCEA(1)), "GetLastError"}) {
        // "_Add@" lacks the byte count and "Add@8" the underscore, so neither counts as a
        // decorated name.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    ASSERT_NE(kernel, nullptr);
    // Takes no arguments, hence "@0"; the address must be that of the function this program itself
    // calls.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "_GetLastError@0")),
              reinterpret_cast<void*>(&GetLastError));
    FreeLibrary(h);
}

TEST_F(Loader, CountsReferencesAndDetachesOnLastFree) {
    HMODULE first = LoadLibraryA("zfixture.dll");
    HMODULE second = LoadLibraryA("ZFIXTURE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    // Both spellings loaded one module, so its count is 2. This call brings it to 1 and logs
    // nothing; the next brings it to 0 and runs the detach.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleA("zfixture.dll"), first);
    EXPECT_THAT(zeltest::ReadDllMainLog(), ElementsAre("ZFIXTURE.DLL attach"));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_THAT(zeltest::ReadDllMainLog(),
                ElementsAre("ZFIXTURE.DLL attach", "ZFIXTURE.DLL detach"));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("zfixture.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Once unloaded, the old handle is unknown to the loader and cannot be freed again.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Loaded again, it attaches again.
    HMODULE again = LoadLibraryA("zfixture.dll");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(zeltest::ReadDllMainLog().back(), "ZFIXTURE.DLL attach");
    FreeLibrary(again);
}

TEST_F(Loader, DependenciesAttachFirstAndDetachLast) {
    zeltest::LinkIntoSystem("zuser.dll", "zuser.dll");
    HMODULE user = LoadLibraryA("zuser.dll");
    ASSERT_NE(user, nullptr) << GetLastError();
    // The test never loads zfixture.dll itself; it came in with zuser.dll, and it goes again when
    // zuser.dll is freed.
    HMODULE fixture = GetModuleHandleA("zfixture.dll");
    ASSERT_NE(fixture, nullptr);
    EXPECT_NE(fixture, user);
    EXPECT_TRUE(FreeLibrary(user));
    EXPECT_THAT(zeltest::ReadDllMainLog(), ElementsAre("ZFIXTURE.DLL attach", "ZUSER.DLL attach",
                                                       "ZUSER.DLL detach", "ZFIXTURE.DLL detach"));
    EXPECT_EQ(GetModuleHandleA("zfixture.dll"), nullptr);
}

TEST_F(Loader, ModuleMappedOutsideLoadLibraryAttachesWhenItRegisters) {
    // As for a module linked at load time: it registers, with no LoadLibrary in progress.
    void* mapped = dlopen((zeltest::FixtureFolder() / "zfixture.dll").c_str(), RTLD_NOW);
    ASSERT_NE(mapped, nullptr);
    // The module's constructor runs inside dlopen, so the attach line is there before any Windows
    // call is made.
    EXPECT_THAT(zeltest::ReadDllMainLog(), ElementsAre("ZFIXTURE.DLL attach"));
    HMODULE h = GetModuleHandleA("zfixture.dll");
    ASSERT_NE(h, nullptr);
    // Finds the module already registered: same handle, and no second attach line.
    EXPECT_EQ(LoadLibraryA("zfixture.dll"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));  // never unloaded: it stays for the process
    EXPECT_EQ(GetModuleHandleA("zfixture.dll"), h);
    EXPECT_THAT(zeltest::ReadDllMainLog(), ElementsAre("ZFIXTURE.DLL attach"));
}

TEST_F(Loader, RefusedAttachFailsTheLoad) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("zfail.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    // DllMain returned FALSE for the attach and still gets a detach call before the module is
    // dropped, so a module's detach code must cope with an attach that failed.
    EXPECT_THAT(zeltest::ReadDllMainLog(), ElementsAre("ZFAIL.DLL attach", "ZFAIL.DLL detach"));
    EXPECT_EQ(GetModuleHandleA("zfail.dll"), nullptr);
}

TEST_F(Loader, ThreadNotificationsReachModulesThatWantThem) {
    HMODULE h = LoadLibraryA("zfixture.dll");
    ASSERT_NE(h, nullptr);
    // Calls the loader's thread hooks directly, so no real thread is needed and the log order is
    // fixed.
    zel::loader::NotifyThreadAttach();
    zel::loader::NotifyThreadDetach();
    EXPECT_TRUE(DisableThreadLibraryCalls(h));
    // These two calls must leave no lines; the detach of the module itself is still delivered.
    zel::loader::NotifyThreadAttach();
    zel::loader::NotifyThreadDetach();
    FreeLibrary(h);
    EXPECT_THAT(zeltest::ReadDllMainLog(),
                ElementsAre("ZFIXTURE.DLL attach", "ZFIXTURE.DLL thread-attach",
                            "ZFIXTURE.DLL thread-detach", "ZFIXTURE.DLL detach"));
    EXPECT_FALSE(DisableThreadLibraryCalls(h));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Loader, ModulesStillLoadedDetachAtExit) {
    // The block runs in a child process, so its exit does not end the test. The log is a file,
    // which lets the parent read what the child wrote.
    EXPECT_EXIT(
        {
            LoadLibraryA("zfixture.dll");
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The module logs "exit" when DllMain's last argument is not null, as at the end of the
    // process, and "detach" when it is null, as after FreeLibrary.
    EXPECT_THAT(zeltest::ReadDllMainLog(), ElementsAre("ZFIXTURE.DLL attach", "ZFIXTURE.DLL exit"));
}

TEST_F(Loader, GetModuleFileNameTruncatesToTheBuffer) {
    HMODULE h = LoadLibraryA("zfixture.dll");
    ASSERT_NE(h, nullptr);
    const std::string full = "C:\\WINDOWS\\SYSTEM32\\ZFixture.dll";
    const DWORD length = static_cast<DWORD>(full.size());
    // The size includes the terminating null. One of length + 1 holds the full name; anything
    // smaller cuts it, sets ERROR_INSUFFICIENT_BUFFER and returns the size itself. A size of 4
    // gives "C:\" plus the null and returns 4.
    struct Case {
        DWORD size;
        DWORD result;
        std::string text;
        DWORD error;
    } cases[] = {{length + 1, length, full, 0},
                 {length, length, full.substr(0, length - 1), ERROR_INSUFFICIENT_BUFFER},
                 {4, 4, "C:\\", ERROR_INSUFFICIENT_BUFFER},
                 {1, 1, "", ERROR_INSUFFICIENT_BUFFER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char narrow[64];
        WCHAR wide[64];
        // Filled with 'x' so that a missing terminating null shows up in the comparison.
        memset(narrow, 'x', sizeof narrow);
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameA(h, narrow, c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_STREQ(narrow, c.text.c_str());
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(h, wide, c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        // Widens the expected text one character at a time, which is correct because the path is
        // plain ASCII.
        EXPECT_EQ(std::u16string(wide), std::u16string(c.text.begin(), c.text.end()));
    }
    FreeLibrary(h);
    char buffer[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(h, buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Loader, ProgramIsTheNullModule) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(FitsIn32Bits(program));
    // /proc/self/exe links to the running program's host path, which is then converted to its
    // Windows form.
    EXPECT_EQ(FileNameOf(nullptr),
              zel::paths::ToWindows(std::filesystem::read_symlink("/proc/self/exe")));
    EXPECT_EQ(FileNameOf(program), FileNameOf(nullptr));
    // SetErrorMode returns the previous mode, so the second call reads back what the first one set
    // and also restores 0.
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
    EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS));
}

}  // namespace
