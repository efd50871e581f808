// A test module: registers itself as the module stub does, logs every DllMain call to the file
// named by ZEL_TEST_DLLMAIN_LOG, refuses to attach when built with FIXTURE_FAILS, and carries
// a resource image (strings and version information) in its ".zelrsrc" section.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "../resource_builder.h"

namespace {

constexpr zeltest::Bytes MakeImage() {
    std::vector<zeltest::Item> items;
    items.push_back({6, {}, 1, {}, 0x0409, zeltest::StringBlock({u"", u"Fixture string"})});
    if (!FIXTURE_FAILS) {
        zeltest::VersionSpec version;
        version.fileMS = 0x00020001;
        version.fileLS = 0x00030004;
        version.productMS = 0x00020000;
        version.strings = {{u"CompanyName", u"Zelvanor"},
                        {u"FileVersion", u"2.1.3.4"},
                        {u"FileDescription", u"Caf\u00e9 fixture"}};
        items.push_back({16, {}, 1, {}, 0x0409, zeltest::VersionInfo(version)});
    }
    return zeltest::BuildImage(items);
}

constexpr size_t kImageSize = MakeImage().size();

__attribute__((section(".zelrsrc"), used, aligned(8))) const auto kImage =
    zeltest::ToArray<kImageSize>(MakeImage);

void Log(const char* event) {
    const char* path = getenv("ZEL_TEST_DLLMAIN_LOG");
    if (!path) return;
    if (FILE* f = fopen(path, "a")) {
        fprintf(f, "%s %s\n", FIXTURE_NAME, event);
        fclose(f);
    }
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            Log("attach");
            return FIXTURE_FAILS ? FALSE : TRUE;
        case DLL_PROCESS_DETACH:
            Log(reserved ? "exit" : "detach");
            break;
        case DLL_THREAD_ATTACH:
            Log("thread-attach");
            break;
        case DLL_THREAD_DETACH:
            Log("thread-detach");
            break;
    }
    return TRUE;
}

__attribute__((constructor)) void Register() {
    ZelRegisterModule(FIXTURE_NAME, reinterpret_cast<const void*>(&Register),
                      reinterpret_cast<void*>(&DllMain), kImage.data(), kImage.size());
}

}  // namespace

#if FIXTURE_IMPORTS
// Needs ZFIXTURE.DLL at load time.
extern "C" ZEL_API int Add(int a, int b);
extern "C" ZEL_API int AddTwice(int a, int b) {
    return Add(Add(a, b), b);
}
#else
extern "C" ZEL_API int Add(int a, int b) {
    return a + b;
}
#endif
