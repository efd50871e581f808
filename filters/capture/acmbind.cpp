// Binding of the audio compression manager: loaded from the system folder (never by a bare
// name, which would search the program's folder first), once; its version decides whether the
// entry points beyond acmGetVersion are looked up.
#include "acmbind.h"

#include <mutex>
#include <string>

namespace acmbind {
namespace {

// Finds the audio compression manager's functions on first use and lends out two of them.
// LargestFormatSize and ChooseFormat both go through Bound(), which fills one process-wide table
// in the order of this name list, so no setup call is needed beforehand. A function that was not
// found stays null in the table, and each wrapper turns that null into its own failure value.
const char* const kNames[] = {"acmMetrics",
                              "acmDriverEnum",
                              "acmDriverDetailsW",
                              "acmDriverDetailsA",
                              "acmDriverAddW",
                              "acmDriverAddA",
                              "acmDriverRemove",
                              "acmDriverOpen",
                              "acmDriverClose",
                              "acmDriverMessage",
                              "acmDriverID",
                              "acmDriverPriority",
                              "acmFormatTagDetailsW",
                              "acmFormatTagDetailsA",
                              "acmFormatTagEnumW",
                              "acmFormatTagEnumA",
                              "acmFormatChooseW",
                              "acmFormatChooseA",
                              "acmFormatDetailsW",
                              "acmFormatDetailsA",
                              "acmFormatEnumW",
                              "acmFormatEnumA",
                              "acmFormatSuggest",
                              "acmFilterTagDetailsW",
                              "acmFilterTagDetailsA",
                              "acmFilterTagEnumW",
                              "acmFilterTagEnumA",
                              "acmFilterChooseW",
                              "acmFilterChooseA",
                              "acmFilterDetailsW",
                              "acmFilterDetailsA",
                              "acmFilterEnumW",
                              "acmFilterEnumA",
                              "acmStreamOpen",
                              "acmStreamClose",
                              "acmStreamSize",
                              "acmStreamConvert",
                              "acmStreamReset",
                              "acmStreamPrepareHeader",
                              "acmStreamUnprepareHeader"};
// Positions in kNames, and so in Binding::entries: acmMetrics is entry 0 and acmFormatChooseA,
// counting from 0, is entry 17. Adding or moving a name ahead of them must change these numbers
// too, or a wrapper calls another function through the wrong signature.
constexpr int kMetrics = 0, kFormatChooseA = 17;

// The manager stays loaded for the life of the process: its driver list lives in its own
// statics, and unloading it at exit would only strand that list.
struct Binding {
    HMODULE module = nullptr;
    FARPROC entries[sizeof kNames / sizeof kNames[0]] = {};
};

Binding* Bound() {
    static Binding binding;
    static std::once_flag once;
    // Threads that arrive during the first call wait here for it to finish. An early return counts
    // as done, so a failed load is not tried again.
    std::call_once(once, [] {
        char folder[MAX_PATH] = {};
        UINT n = GetSystemDirectoryA(folder, MAX_PATH);
        // On success the length excludes the terminator; a buffer that is too small yields the
        // size needed instead, so n >= MAX_PATH means folder holds no usable path.
        if (n == 0 || n >= MAX_PATH) return;
        std::string path = std::string(folder) + "\\MSACM32.DLL";
        // The error mode belongs to the whole process, so the old one is put back right after the
        // load.
        UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        binding.module = LoadLibraryA(path.c_str());
        SetErrorMode(mode);
        if (!binding.module) return;
        using GetVersion = DWORD(WINAPI*)();
        auto version =
            reinterpret_cast<GetVersion>(GetProcAddress(binding.module, "acmGetVersion"));
        if (!version) {
            FreeLibrary(binding.module);
            binding.module = nullptr;
            return;
        }
        // The major version is in the top byte, so this asks for 2.0 or later. Below that the
        // module stays loaded but every entry stays null, and both wrappers fail as they do
        // without the manager.
        if (version() < 0x02000000) return;
        for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
            binding.entries[i] = GetProcAddress(binding.module, kNames[i]);
    });
    return &binding;
}

}  // namespace

DWORD LargestFormatSize() {
    using Metrics = MMRESULT(WINAPI*)(HACMOBJ, UINT, LPVOID);
    auto metrics = reinterpret_cast<Metrics>(Bound()->entries[kMetrics]);
    DWORD size = 0;
    // A null object asks about the manager as a whole and not about one driver.
    if (!metrics || metrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) != MMSYSERR_NOERROR)
        return 0;
    return size;
}

MMRESULT ChooseFormat(ACMFORMATCHOOSEA* choose) {
    using Choose = MMRESULT(WINAPI*)(LPACMFORMATCHOOSEA);
    auto chooser = reinterpret_cast<Choose>(Bound()->entries[kFormatChooseA]);
    return chooser ? chooser(choose) : MMSYSERR_ERROR;
}

}  // namespace acmbind
