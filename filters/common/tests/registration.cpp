// Every effect library registered and unregistered as an installer does: the filter and page
// keys with their names, the in-process server with its threading model, the merit and pins
// through the filter mapper, and the page's title from the library's strings; all gone again
// after unregistration.
#include <gtest/gtest.h>
#include <ocidl.h>
#include <string.h>

#include <string>

#include "regserver.h"

namespace {

// One row of expectations. The two keys are CLSID strings with braces, ready to be appended to a
// registry path; pageName is the default value of the page's key, while pageTitle is what the
// running page reports about itself.
struct Library {
    const char* module;
    const char16_t* filterKey;
    const char16_t* filterName;
    const char16_t* pageKey;
    const char16_t* pageName;
    const char16_t* pageTitle;
};

// Titles do not follow from the names: the fade page is expected to report the same title as the
// volume page, and the delay page reports "Echo".
const Library kLibraries[] = {
    {"qfxvolume.ax", u"{DAFD1161-0FC0-11D0-B50B-008048B9AA2A}", u"Quorvel Volume Control",
     u"{DAFD1162-0FC0-11D0-B50B-008048B9AA2A}", u"Volume Control Property Page", u"Volume Control"},
    {"qfxdcoffset.ax", u"{EE29D1A0-16C9-11D0-A8BC-00A0C9008A48}", u"Quorvel DC Offset",
     u"{EE29D1A1-16C9-11D0-A8BC-00A0C9008A48}", u"DC Offset Property Page", u"DC Offset"},
    {"qfxfade.ax", u"{54644EE1-9F7E-11D0-BAF6-008048B8252B}", u"Quorvel Fade",
     u"{54644EE3-9F7E-11D0-BAF6-008048B8252B}", u"Fade Property Page", u"Volume Control"},
    {"qfxinvert.ax", u"{C1588140-16E1-11D0-A8BC-00A0C9008A48}", u"Quorvel Inverter",
     u"{C1588141-16E1-11D0-A8BC-00A0C9008A48}", u"Quorvel Inverter Property Page", u"Inverter"},
    {"qfxdistort.ax", u"{996014E0-0D50-11D0-BAF6-008048B8252B}", u"Quorvel Distortion",
     u"{996014E1-0D50-11D0-BAF6-008048B8252B}", u"Distortion Property Page", u"NullIP"},
    {"qfxnoisegate.ax", u"{98565000-1DF9-11D0-A8BC-00A0C9008A48}", u"Quorvel NoiseGate",
     u"{98565001-1DF9-11D0-A8BC-00A0C9008A48}", u"NoiseGate Property Page", u"Noise Gate"},
    {"qfxgrapheq.ax", u"{49069880-22AD-11D0-A8BC-00A0C9008A48}", u"Quorvel Graphic Equalizer",
     u"{49069881-22AD-11D0-A8BC-00A0C9008A48}", u"Graphic Equalizer Property Page",
     u"Graphic Equalizer"},
    {"qfxdelay.ax", u"{7CE795C0-E093-11CF-9E05-008048B9AA2A}", u"Quorvel Delay",
     u"{7CE795C1-E093-11CF-9E05-008048B9AA2A}", u"Quorvel Delay Property Page", u"Echo"},
};

// Reads a string value below HKEY_CLASSES_ROOT; a null name reads the key's default value. A
// missing key, a missing value, another value type or text too long for the buffer all give
// "<missing>", which equals none of the expected strings.
std::u16string Read(const std::u16string& key, LPCWSTR name) {
    WCHAR buf[512] = {};
    DWORD size = sizeof buf, type = 0;
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return u"<missing>";
    LONG r = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : u"<missing>";
}
DWORD ReadDword(const std::u16string& key, LPCWSTR name) {
    // Starts at a number no check expects, so a missing key or value fails the comparison instead
    // of passing as 0.
    DWORD v = 0xFFFFFFFF, size = sizeof v, type = 0;
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return v;
    RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(h);
    return v;
}
// Any failure to open counts as absent, not only a missing key.
bool Exists(const std::u16string& key) {
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

TEST(EffectRegistration, EveryEffectLibraryRegistersAndUnregisters) {
    // CoCreateInstance below needs COM initialised on this thread. Declared first, the scope is
    // destroyed last.
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    // Path below a pin's key: the major type audio, then the null subtype, as in
    // g_sudEffectPinType.
    const std::u16string audioAny =
        u"\\Types\\{73647561-0000-0010-8000-00AA00389B71}\\{00000000-0000-0000-0000-000000000000}";
    for (const Library& lib : kLibraries) {
        // Adds the library's name to a failure message, since all rows share the same checks.
        SCOPED_TRACE(lib.module);
        const std::u16string filter = std::u16string(u"CLSID\\") + lib.filterKey;
        const std::u16string page = std::u16string(u"CLSID\\") + lib.pageKey;
        // A failed ASSERT leaves the whole test, so the libraries after this one are not checked
        // and this one is not unregistered.
        ASSERT_EQ(S_OK, zeltest::RegisterServer(lib.module));
        EXPECT_EQ(lib.filterName, Read(filter, nullptr));
        EXPECT_EQ(lib.pageName, Read(page, nullptr));
        // Widens character by character, which is correct only for ASCII module names.
        std::u16string module(lib.module, lib.module + strlen(lib.module));
        for (const auto& key : {filter, page}) {
            // Searches for the module name instead of comparing, because the registered server
            // value may carry a directory in front of it.
            EXPECT_NE(std::u16string::npos, Read(key + u"\\InprocServer32", nullptr).find(module));
            EXPECT_EQ(u"Both", Read(key + u"\\InprocServer32", u"ThreadingModel"));
        }
        EXPECT_EQ(0x200000u, ReadDword(filter, u"Merit"));
        EXPECT_EQ(lib.filterName, Read(std::u16string(u"Filter\\") + lib.filterKey, nullptr));
        EXPECT_TRUE(Exists(filter + u"\\Pins\\Input" + audioAny));
        EXPECT_TRUE(Exists(filter + u"\\Pins\\Output" + audioAny));
        EXPECT_EQ(1u, ReadDword(filter + u"\\Pins\\Output", u"Direction"));

        // The page's title is the library's string 306.
        CLSID clsid;
        ASSERT_EQ(S_OK, CLSIDFromString(lib.pageKey, &clsid));
        IPropertyPage* pp = nullptr;
        // The page is created through its registered CLSID, so this must come before the
        // unregistration below.
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                         reinterpret_cast<void**>(&pp)));
        PROPPAGEINFO info{};
        ASSERT_EQ(S_OK, pp->GetPageInfo(&info));
        EXPECT_EQ(std::u16string(lib.pageTitle), info.pszTitle);
        EXPECT_GT(info.size.cx, 0);
        // GetPageInfo hands over the title in task memory, and the caller frees it.
        CoTaskMemFree(info.pszTitle);
        pp->Release();

        // The second argument turns the call into an unregistration. The page object was released
        // just before, so the test holds nothing from the library at this point.
        ASSERT_EQ(S_OK, zeltest::RegisterServer(lib.module, true));
        // Checking the top key is enough: a registry key cannot outlive its parent, so
        // InprocServer32 and Pins are gone with it.
        EXPECT_FALSE(Exists(filter));
        EXPECT_FALSE(Exists(page));
        EXPECT_FALSE(Exists(std::u16string(u"Filter\\") + lib.filterKey));
    }
}

}  // namespace
