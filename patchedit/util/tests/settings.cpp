// The editor's settings: zeledit.ini as the application's profile, zelcom.ini's signed byte,
// and the settings that the model objects read.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "../../model/tests/fakezelcom.h"
#include "layer.h"
#include "samplehdr.h"
#include "settings.h"

namespace {

// Exercises the settings through a real application object whose profile is pointed at this path,
// then compares the getters with the raw file contents. The last test goes one step further and
// checks that model objects pick the settings up.
const char kIni[] = "C:\\Program Files\\Zelvanor\\zeledit.ini";

class CEditorApp : public CWinApp {
  public:
    CEditorApp() : CWinApp("zeledit") {}
};
// Constructing a CWinApp registers it with the framework, so AfxGetApp finds it and the settings
// take their application branch.
CEditorApp theApp;

class ZeleditSettings : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
        CreateDirectoryA("C:\\Program Files", nullptr);
        CreateDirectoryA("C:\\Program Files\\Zelvanor", nullptr);
        // The framework keeps this name as a heap string that it owns, so the old one is freed and
        // the new one is a heap copy, not the constant itself.
        free(const_cast<char*>(theApp.m_pszProfileName));
        theApp.m_pszProfileName = strdup(kIni);
    }
    // Reads the file without the settings functions, so a wrong section, key or file shows up.
    // "(none)" tells a missing key from an empty one.
    CStringA Raw(LPCSTR section, LPCSTR key, LPCSTR file) {
        char text[64] = {};
        GetPrivateProfileStringA(section, key, "(none)", text, sizeof text, file);
        return text;
    }
};

// Holds only while neither INI file contains these keys.
TEST_F(ZeleditSettings, DefaultsWithoutFiles) {
    CStringA text;
    EXPECT_FALSE(GetWaveEditor(text));
    EXPECT_EQ(GetLayerLevel(), 64);
    EXPECT_EQ(GetGetSynthState(), 1);
    EXPECT_EQ(GetLoadDefaultBank(), 0);
    EXPECT_EQ(GetGraphicEnvDbRange(), 100);
    EXPECT_EQ(GetAuditionVelocity(), 100);
    EXPECT_EQ(GetAuditionOctave(), 3);
    EXPECT_EQ(GetSmpHdrAmpAdjust(), -12);
}

TEST_F(ZeleditSettings, KeysLandInTheirFiles) {
    SetSmpHdrAmpAdjust(-12);
    EXPECT_EQ(Raw("Defaults", "SmpHdrAmpAdjust", "C:\\WINDOWS\\zelcom.ini"), "244");
    // The default of 0 differs from the expected value, so -12 can only have come from the file.
    EXPECT_EQ(GetSmpHdrAmpAdjust(0), -12);
    SetDefaultBank("C:\\Banks\\my.zbf");
    SetLayerCopyBank(1);
    EXPECT_EQ(Raw("Startup", "DefaultBank", kIni), "C:\\Banks\\my.zbf");
    EXPECT_EQ(Raw("Startup", "LayerCopyBank", kIni), "1");
    CStringA bank;
    EXPECT_TRUE(GetDefaultBank(bank));
    EXPECT_EQ(bank, "C:\\Banks\\my.zbf");
}

TEST_F(ZeleditSettings, ModelObjectsReadTheirSettings) {
    // Must come before the layer is constructed, since the check below reads the layer with no
    // call in between.
    SetLayerLevel(100);
    CZelLayer layer;
    EXPECT_EQ(layer.m_amp[4], 36);
    // There is no setter for this key, so it is written directly, before the header is parsed.
    WritePrivateProfileStringA("Options", "LoopBeforeStart", "1", kIni);
    CZelSampleHdr header;
    std::vector<BYTE> block(46, 0);
    SampleHdrBlock* h = reinterpret_cast<SampleHdrBlock*>(block.data());
    h->Header.ObjectType = OBJECT_SAMPLE_HDR;
    h->Header.Length = 24;
    h->SampleStart = 100;
    h->SampleEnd = 900;
    // The loop position 50 lies before the sample start of 100, the case that the setting is
    // about.
    h->LoopOfSample = 50;
    header.Parse(block.data(), 46);
    EXPECT_TRUE(header.GetLoopOn());
}

}  // namespace
