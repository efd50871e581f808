// klangshot as the run script starts it: a PNG of the editor showing the file, or the reason
// the file did not open and a failure status.
#include <stdio.h>

#include "support.h"

namespace kmtest {
namespace {

class Shot : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(RegisterPlaybackFilters());
    }
    // Runs the tool; its status and what it printed.
    static std::pair<int, std::string> Run(const std::string& sound, const std::string& png) {
        std::string command = std::string(KLANGSHOT) + " '" + sound + "' '" + png + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
        int status = pipe ? pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }
};

TEST_F(Shot, WritesAPictureOfTheEditorShowingTheFile) {
    Bytes square;
    for (int i = 0; i < 4410; ++i)
        for (int channel = 0; channel < 2; ++channel)
            Put(square, (i / 50) % 2 ? 0x4000 : 0xC000, 2);
    UserFile("square.wav", PcmFile(44100, 16, 2, square));
    std::string png = (zel::machine().Root() / "square.png").string();
    auto [status, output] = Run("C:\\Sounds\\square.wav", png);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, png + "\n");
    Bytes picture = ReadAll(png);
    ASSERT_GT(picture.size(), 24u);
    EXPECT_EQ(Bytes(picture.begin(), picture.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    uint32_t width =
        uint32_t(picture[16]) << 24 | picture[17] << 16 | picture[18] << 8 | picture[19];
    EXPECT_GT(width, 200u);
}

TEST_F(Shot, AFileThatIsNoSoundFailsWithTheReason) {
    UserFile("text.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
    std::string png = (zel::machine().Root() / "text.png").string();
    auto [status, output] = Run("C:\\Sounds\\text.wav", png);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("could not be opened"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace kmtest
