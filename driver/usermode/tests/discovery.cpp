// Finding the kernel driver's devices from the cards' Devices lists, and the registry path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"

namespace {

// Writes made-up card keys into the registry and checks what device discovery makes of them,
// calling the driver's functions directly rather than through WinMM. A test lays out its cards
// with WriteCard, runs sndFindDevices, then reads the outcome through the count and lookup
// functions or DeviceList itself. The tests share that list, so the fixture frees it after each
// one.
const std::u16string kParameters = u"SYSTEM\\CurrentControlSet\\Services\\zelvanor\\Parameters";

struct Value {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

// Lays the kind out as a little-endian DWORD but keeps only its low byte, so it must be below 256:
// kind 5 gives 05 00 00 00.
Value Kind(const char16_t* name, DWORD kind) {
    return {name, REG_DWORD, {BYTE(kind), 0, 0, 0}};
}

// With `devices` false the values go into the card key itself and no Devices key is made. The
// create call also makes any missing parent keys.
void WriteCard(const std::u16string& card, const std::vector<Value>& values, bool devices = true) {
    HKEY key;
    std::u16string path = kParameters + u"\\" + card;
    if (devices) path += u"\\Devices";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& v : values)
        ASSERT_EQ(RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                                 static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);
}

// Card 1 has no digit in its names and the others do: ZelWaveOut0 for card 1, ZelWave3Out0 for
// card 3. The digit is a single character, so `card` must stay below 10.
std::vector<Value> CardDevices(int card) {
    std::u16string digit = card == 1 ? u"" : std::u16string(1, char16_t(u'0' + card));
    return {Kind((u"ZelWave" + digit + u"In0").c_str(), WaveInDevice),
            Kind((u"ZelWave" + digit + u"Out0").c_str(), WaveOutDevice),
            Kind((u"MPU401" + digit + u"Out").c_str(), MidiOutDevice),
            Kind((u"Zel" + digit + u"Mixer0").c_str(), MixerDevice)};
}

class TessvoxDiscovery : public ::testing::Test {
  protected:
    void SetUp() override { hHeap = GetProcessHeap(); }
    void TearDown() override { sndFreeDeviceList(); }
};

TEST_F(TessvoxDiscovery, ThreeCardsNumberBackwardsFromTheLastCard) {
    for (int card = 1; card <= 3; ++card)
        WriteCard(u"Device" + std::u16string(1, char16_t(u'0' + card - 1)), CardDevices(card));
    ASSERT_EQ(sndFindDevices(), MMSYSERR_NOERROR);

    EXPECT_EQ(sndGetNumDevs(WaveOutDevice), 3u);
    EXPECT_EQ(sndGetNumDevs(MixerDevice), 3u);
    EXPECT_EQ(sndGetNumDevs(AuxDevice), 0u);
    // Of three cards, id 0 is the one with CardIndex 2 (key Device2), id 2 is the first card, and
    // id 3 is past the end.
    PDEVICE_LIST first = sndFindDevice(WaveOutDevice, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->CardIndex, 2u);
    EXPECT_EQ(std::u16string(first->Name), u"ZelWave3Out0");
    EXPECT_EQ(std::u16string(sndFindDevice(WaveOutDevice, 2)->Name), u"ZelWaveOut0");
    EXPECT_EQ(sndFindDevice(WaveOutDevice, 3), nullptr);

    // The variable's own address serves as the instance data. The lookup overwrites the null in
    // `data`, so equality shows that the stored pointer came back.
    PVOID data = nullptr;
    sndSetDeviceInstanceData(MixerDevice, 1, &data);
    ASSERT_TRUE(sndFindDeviceInstanceData(MixerDevice, 1, &data));
    EXPECT_EQ(data, &data);
    EXPECT_FALSE(sndFindDeviceInstanceData(MixerDevice, 3, &data));
}

TEST_F(TessvoxDiscovery, BinaryKindsOfFourBytesOrMoreCount) {
    WriteCard(u"Device0", {{u"ZelAux0", REG_BINARY, {AuxDevice, 0, 0, 0, 0xAA, 0xBB}}});
    ASSERT_EQ(sndFindDevices(), MMSYSERR_NOERROR);
    EXPECT_EQ(sndGetNumDevs(AuxDevice), 1u);
}

TEST_F(TessvoxDiscovery, ABadListDropsEveryDevice) {
    struct Case {
        const char* what;
        Value bad;
        bool devicesKey;
    } cases[] = {
        {"string kind", {u"ZelAux0", REG_SZ, {'5', 0, 0, 0}}, true},
        {"short binary kind", {u"ZelAux0", REG_BINARY, {AuxDevice, 0}}, true},
        {"card key without Devices", {}, false},
    };
    for (const auto& c : cases) {
        HKEY parameters = DrvOpenRegKey(u"zelvanor", u"");
        ASSERT_NE(parameters, nullptr);
        // RegDeleteKeyW refuses a key that has subkeys, so Devices goes before its card. The
        // results are ignored because a round may find no such key.
        RegDeleteKeyW(parameters, u"Device0\\Devices");
        RegDeleteKeyW(parameters, u"Device0");
        RegDeleteKeyW(parameters, u"Device1\\Devices");
        RegDeleteKeyW(parameters, u"Device1");
        RegCloseKey(parameters);
        WriteCard(u"Device0", CardDevices(1));
        if (c.devicesKey)
            WriteCard(u"Device1", {Kind(u"ZelWave2Out0", WaveOutDevice), c.bad});
        else
            WriteCard(u"Device1", {}, false);

        // Device0 is well formed in each case, so a null list shows that one bad card discards the
        // good card's devices too.
        EXPECT_EQ(sndFindDevices(), MMSYSERR_ERROR) << c.what;
        EXPECT_EQ(DeviceList, nullptr) << c.what;
        sndFreeDeviceList();
    }
}

TEST_F(TessvoxDiscovery, NoParametersKeyMeansNoDevices) {
    // Opening Parameters creates it; an empty key lists no card.
    EXPECT_EQ(sndFindDevices(), MMSYSERR_NOERROR);
    EXPECT_EQ(sndGetNumDevs(WaveOutDevice), 0u);
}

TEST(TessvoxDrvOpenRegKey, OpensParametersOrACardKeyCreatingThem) {
    HKEY parameters = DrvOpenRegKey(u"zelvanor", u"");
    ASSERT_NE(parameters, nullptr);
    HKEY card = DrvOpenRegKey(u"zelvanor", u"Device0");
    ASSERT_NE(card, nullptr);
    DWORD value = 7;
    ASSERT_EQ(
        RegSetValueExW(card, u"Port", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
    RegCloseKey(card);

    HKEY reopened;
    // Reading the value back through the Parameters handle shows that the card key was made
    // directly beneath it.
    ASSERT_EQ(RegOpenKeyExW(parameters, u"Device0", 0, KEY_READ, &reopened), ERROR_SUCCESS);
    DWORD read = 0, size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(reopened, u"Port", nullptr, nullptr, reinterpret_cast<BYTE*>(&read),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 7u);
    RegCloseKey(reopened);
    RegCloseKey(parameters);

    // A registry key name holds at most 255 characters, so 300 cannot name a card.
    std::u16string tooLong(300, u'x');
    EXPECT_EQ(DrvOpenRegKey(u"zelvanor", tooLong.c_str()), nullptr);
}

}  // namespace
