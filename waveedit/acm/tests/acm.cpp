// The ACM layer over the platform's compression manager and its PCM, IMA ADPCM and G.711
// drivers: tag and format lists, the preselection score, the chooser, and life without it.
#include <gtest/gtest.h>

#include <string>

#include "acmlists.h"
#include "zel/testing_gtest.h"

namespace {

class Acm : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        SetDriver(u"msacm.pcmconv", u"pcmconv.acm");
        SetDriver(u"msacm.imaadpcm", u"imaadp32.acm");
        SetDriver(u"msacm.msg711", u"msg711.acm");
        // The manager keeps its state for the life of its module; this extra load keeps the
        // module (and so that state) for the test's life, whatever the editor binds and frees.
        static HMODULE pinned = LoadLibraryA("MSACM32.DLL");
        ASSERT_NE(pinned, nullptr);
        UnbindAcm();
        ASSERT_TRUE(BindAcm());
    }
    void TearDown() override {
        zel::user::testing::SetModalHandler(nullptr);
        UnbindAcm();
    }
    static void SetDriver(const char16_t* alias, const char16_t* file) {
        HKEY key = nullptr;
        RegCreateKeyW(HKEY_LOCAL_MACHINE,
                      u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key);
        std::u16string v = file;
        RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       DWORD((v.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
};

TEST_F(Acm, EveryTagOnceAndEveryFormatDescriptionOnce) {
    VAcmFormatTagList tags;
    int pcm = 0, ima = 0;
    for (const auto& t : tags.Items()) {
        pcm += t->tag == WAVE_FORMAT_PCM;
        ima += t->tag == 0x11;
    }
    // Every driver reports PCM; the list keeps it once.
    EXPECT_EQ(pcm, 1);
    EXPECT_EQ(ima, 1);
    VAcmFormatList formats(WAVE_FORMAT_PCM);
    ASSERT_FALSE(formats.Items().empty());
    for (size_t i = 0; i < formats.Items().size(); ++i)
        for (size_t j = i + 1; j < formats.Items().size(); ++j)
            EXPECT_NE(formats.Items()[i]->name, formats.Items()[j]->name);
    for (const auto& f : formats.Items()) EXPECT_EQ(f->format->wFormatTag, WAVE_FORMAT_PCM);
}

TEST_F(Acm, PreselectionScores) {
    VAcmFormatList formats(WAVE_FORMAT_PCM);
    VWaveFormat cd(44100, 2, 16);
    int exact = PreferredFormat(formats, cd);
    ASSERT_GE(exact, 0);
    EXPECT_TRUE(formats.Items()[size_t(exact)]->format == cd);
    // No such format listed: the earliest with the most of rate, channels and width.
    VWaveFormat odd(44100, 6, 16);
    int closest = PreferredFormat(formats, odd);
    ASSERT_GE(closest, 0);
    const VWaveFormat& chosen = formats.Items()[size_t(closest)]->format;
    EXPECT_EQ(chosen->nSamplesPerSec, 44100u);
    EXPECT_EQ(chosen->wBitsPerSample, 16);
    for (int i = 0; i < closest; ++i) {
        const VWaveFormat& f = formats.Items()[size_t(i)]->format;
        EXPECT_FALSE(f->nSamplesPerSec == 44100 && f->wBitsPerSample == 16) << i;
    }
}

TEST_F(Acm, ChooserCancelledAndChosen) {
    VWaveFormat holder(22050, 1, 8);
    zel::user::testing::SetModalHandler(
        [](HWND chooser) { SendMessageA(chooser, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(VAcmFormatChooser(holder, nullptr).Choose(), 1);
    EXPECT_TRUE(holder == VWaveFormat(22050, 1, 8));
    zel::user::testing::SetModalHandler(
        [](HWND chooser) { SendMessageA(chooser, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(VAcmFormatChooser(holder, nullptr).Choose(), 0);
    // Started at the holder's format, OK keeps it.
    EXPECT_TRUE(holder == VWaveFormat(22050, 1, 8));
}

TEST_F(Acm, WithoutTheManagerListsAreEmptyAndChoosingFails) {
    UnbindAcm();
    EXPECT_FALSE(BindAcm("NOACM32.DLL"));
    EXPECT_FALSE(BindAcm());  // a failed bind is not retried
    EXPECT_EQ(GetMaxFormatSize(), 0u);
    EXPECT_TRUE(VAcmFormatTagList().Items().empty());
    EXPECT_TRUE(VAcmFormatList(WAVE_FORMAT_PCM).Items().empty());
    VWaveFormat holder(44100, 2, 16);
    EXPECT_EQ(VAcmFormatChooser(holder, nullptr).Choose(), 3);
    EXPECT_TRUE(holder == VWaveFormat(44100, 2, 16));
}

}  // namespace
