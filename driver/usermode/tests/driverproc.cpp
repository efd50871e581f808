// The installable-driver entry as WinMM drives it: load with the device lists, the hand-off of
// configure and remove to the configuration library, and device counts through the WinMM API.
#include <gtest/gtest.h>
#include <mmddk.h>

#include <string>

#include "driver.h"
#include "zel/testing_gtest.h"

namespace {

const char16_t* kDrivers32 = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";

void SetDriverAlias(const char16_t* alias) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char16_t file[] = u"tessvox.dll";
    ASSERT_EQ(
        RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

void ListDevice(const char16_t* card, const char16_t* name, DWORD kind) {
    std::u16string path = std::u16string(
                              u"SYSTEM\\CurrentControlSet\\Services\\zelvanor\\"
                              u"Parameters\\") +
                          card + u"\\Devices";
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof kind),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Makes the stand-in configuration library the loaded "zelcfg.dll", as the loader hands an
// already loaded module to a load by its bare name.
HMODULE LoadConfigStub() {
    std::string host = TESSVOX_CFGSTUB;
    std::u16string path = u"Z:";
    for (char c : host) path += c == '/' ? u'\\' : char16_t(c);
    return LoadLibraryW(path.c_str());
}

// With no card key the configuration library has no page to show (and without the library
// there is nothing to call): either way the answer is 0.
TEST(TessvoxDriverProc, ConfigureWithNothingToConfigureAnswersZero) {
    zel::user::testing::FailOnUnexpectedModals();
    HDRVR driver = OpenDriver(u"tessvox.dll", nullptr, 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(SendDriverMessage(driver, DRV_CONFIGURE, 5, 0), 0);
    CloseDriver(driver, 0, 0);
}

TEST(TessvoxDriverProc, ConfigureAndInstallHandOffToTheConfigurationLibrary) {
    HMODULE stub = LoadConfigStub();
    ASSERT_NE(stub, nullptr);
    HDRVR driver = OpenDriver(u"tessvox.dll", nullptr, 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(SendDriverMessage(driver, DRV_CONFIGURE, 5, 0), 0x1005);

    // The service control manager opens (the service need not exist): install only notes
    // that an installation is under way, and the next configure runs the library's Install.
    EXPECT_EQ(SendDriverMessage(driver, DRV_QUERYCONFIGURE, 0, 0), 1);
    EXPECT_EQ(SendDriverMessage(driver, DRV_INSTALL, 0, 0), DRVCNF_RESTART);
    EXPECT_EQ(SendDriverMessage(driver, DRV_CONFIGURE, 7, 0), 0x2007);
    EXPECT_EQ(SendDriverMessage(driver, DRV_REMOVE, 9, 0), 0x3009);
    CloseDriver(driver, 0, 0);

    // A new load starts without the install request, even when the module stayed in memory
    // (as it does while WinMM holds it for its devices).
    HMODULE kept = LoadLibraryW(u"tessvox.dll");
    driver = OpenDriver(u"tessvox.dll", nullptr, 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(SendDriverMessage(driver, DRV_INSTALL, 0, 0), DRVCNF_RESTART);
    CloseDriver(driver, 0, 0);
    driver = OpenDriver(u"tessvox.dll", nullptr, 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(SendDriverMessage(driver, DRV_CONFIGURE, 5, 0), 0x1005);
    CloseDriver(driver, 0, 0);
    FreeLibrary(kept);
    FreeLibrary(stub);
}

TEST(TessvoxDriverProc, WinMMCountsTheListedDevices) {
    for (const char16_t* alias : {u"wave", u"midi", u"mixer", u"aux"}) SetDriverAlias(alias);
    ListDevice(u"Device0", u"ZelWaveIn0", WaveInDevice);
    ListDevice(u"Device0", u"ZelWaveOut0", WaveOutDevice);
    ListDevice(u"Device0", u"MPU401Out", MidiOutDevice);
    ListDevice(u"Device0", u"ZelExtOut", MidiOutDevice);
    ListDevice(u"Device0", u"MPU401In0", MidiInDevice);
    ListDevice(u"Device0", u"ZelAux0", AuxDevice);
    ListDevice(u"Device0", u"ZelMixer0", MixerDevice);
    ListDevice(u"Device1", u"ZelWave2Out0", WaveOutDevice);

    EXPECT_EQ(waveOutGetNumDevs(), 2u);
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    EXPECT_EQ(midiOutGetNumDevs(), 2u);
    EXPECT_EQ(midiInGetNumDevs(), 1u);
    EXPECT_EQ(mixerGetNumDevs(), 1u);
    EXPECT_EQ(auxGetNumDevs(), 1u);
}

TEST(TessvoxDriverProc, DevicesThatCannotBeOpenedFailWithoutCrashing) {
    SetDriverAlias(u"wave");
    SetDriverAlias(u"mixer");
    ListDevice(u"Device0", u"ZelWaveOut0", WaveOutDevice);
    ListDevice(u"Device0", u"ZelMixer0", MixerDevice);

    WAVEOUTCAPSW caps{};
    EXPECT_NE(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    HWAVEOUT wave = nullptr;
    EXPECT_NE(waveOutOpen(&wave, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HMIXER mixer = nullptr;
    EXPECT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);
}

TEST(TessvoxStringTable, HoldsTheDeviceAndMixerNames) {
    HMODULE tessvox = LoadLibraryW(u"tessvox.dll");
    ASSERT_NE(tessvox, nullptr);
    struct Case {
        UINT id;
        const char16_t* text;
    } cases[] = {
        {100, u"QVS Velt Series Wave Out 1"}, {115, u"QVS Velt Main Synth In 2"},
        {134, u"QVS Velt Series Mixer 3"},    {200, u"Master"},
        {325, u"Daughter Synth  Mute"},       {385, u"48 kHz"},
    };
    for (const auto& c : cases) {
        WCHAR text[64] = {};
        EXPECT_GT(LoadStringW(tessvox, c.id, text, 64), 0) << c.id;
        EXPECT_EQ(std::u16string(text), c.text) << c.id;
    }
    FreeLibrary(tessvox);
}

}  // namespace
