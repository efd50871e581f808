// The file source's registration and its page in the standard property frame: the duration
// and positions shown, edits taken when a field loses the focus (bad ones put back), the loop
// box, and Cancel putting back what was saved while Apply keeps the edits.
#include <fstream>

#include "filtertest.h"
#include "playrange.h"
#include "streamtest.h"
#include "zel/machine.h"

using zel::user::testing::Snapshot;

namespace {

using Range = std::pair<LONGLONG, LONGLONG>;
// The first four ids are looked up in the page, but kApply is looked up in the frame that hosts
// it, as the Apply button belongs to the frame.
constexpr int kDuration = 1026, kStart = 1028, kStop = 1029, kLoop = 1030, kApply = 0x3021;

TEST(FileSourceLibrary, RegistersItsFilterAndPageAndRemovesThem) {
    zeltest::ComScope com;
    streamtest::ExpectRegistrationRoundTrip(
        {"qfilesource.ax", &CLSID_QuorvelFileSource, u"Quorvel File Source", 0x400000,
         &CLSID_FileSourcePropertyPage, u"File Source Property Page", u"Output"});
}

// Each test gets a freshly written file and a new filter, so edits and play modes do not leak
// between tests.
struct FileSourcePage : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(S_OK, zeltest::RegisterServer("qfilesource.ax"));
        // 1,000 frames of 8-bit mono.
        std::vector<BYTE> file = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                                  'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                  1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,    0,   1,
                                  0,   8,   0,    'd',  'a', 't', 'a',  0xE8, 0x03, 0,   0};
        // The 44 header bytes are followed by 1,000 samples of 0x80, the midpoint of unsigned
        // 8-bit audio. The data size in the header, E8 03, is the same 1,000 in little-endian
        // order.
        file.resize(file.size() + 1000, 0x80);
        // A RIFF size leaves out the tag and the size field themselves: 1044 - 8 = 1036.
        uint32_t riff = uint32_t(file.size() - 8);
        memcpy(&file[4], &riff, 4);
        std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Load opens the file.
        std::ofstream(zel::machine().DriveC() / "TEMP" / "page.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QuorvelFileSource, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IFileSourceFilter, reinterpret_cast<void**>(&source)));
        ASSERT_EQ(S_OK, source->Load(u"C:\\TEMP\\page.wav", nullptr));
        source->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        source->QueryInterface(IID_IVPlayRange, reinterpret_cast<void**>(&range));
    }
    // The pointers are tested because googletest runs TearDown even after a failed ASSERT in
    // SetUp, when some of them are still null.
    void TearDown() override {
        if (range) range->Release();
        if (seeking) seeking->Release();
        if (source) source->Release();
    }
    std::pair<LONGLONG, LONGLONG> Positions() {
        // Starting from -1 makes a call that writes nothing show up as a mismatch, since no
        // expected position is negative.
        LONGLONG a = -1, b = -1;
        seeking->GetPositions(&a, &b);
        return {a, b};
    }
    LONG Repeat() {
        // -1 is neither of the expected modes, 0 and 1. The other two results are needed by the
        // call and dropped.
        LONG r = -1, l, x;
        range->GetPlayMode(&r, &l, &x);
        return r;
    }
    // Types into a field and moves the focus away.
    static void Enter(HWND page, int id, const char16_t* text) {
        SetDlgItemTextW(page, id, text);
        // Setting the text does not signal a loss of focus, so the notification is sent by hand.
        // SendMessageW returns after the page has handled it, so the result can be checked at
        // once.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    }
    static std::u16string Text(HWND page, int id) {
        WCHAR buf[32] = {};
        GetDlgItemTextW(page, id, buf, 32);
        return buf;
    }

    // Declared first, so COM is initialised before SetUp creates the filter and closed after
    // TearDown has released the interfaces.
    zeltest::ComScope com{COINIT_APARTMENTTHREADED};
    IFileSourceFilter* source = nullptr;
    IMediaSeeking* seeking = nullptr;
    IVPlayRange* range = nullptr;
};

TEST_F(FileSourcePage, ShowsTheFileAndTakesGoodPositionsOnly) {
    ASSERT_EQ(S_OK, qfxtest::ShowPage(source, kStart, [&](HWND frame, HWND page) {
                  EXPECT_EQ(u"1000", Text(page, kDuration));
                  EXPECT_EQ(u"0", Text(page, kStart));
                  EXPECT_EQ(u"1000", Text(page, kStop));
                  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page, kLoop));
                  EXPECT_TRUE(Snapshot(frame, qfxtest::SnapshotPath("filesource-page.png")));
                  // Both edits are valid when made: 100 lies below the stop of 1000, and 600 lies
                  // above the new start. The bad cases below are judged against this range.
                  Enter(page, kStart, u"100");
                  Enter(page, kStop, u"600");
                  EXPECT_EQ(Range(100, 600), Positions());
                  // Besides text that is no number, the cases are a start past the stop (700 >
                  // 600), a stop before the start (50 < 100), a stop one past the duration (1001),
                  // and a number too large for 64 bits.
                  struct Case {
                      int id;
                      const char16_t* typed;
                      const char16_t* shown;
                  } bad[] = {{kStart, u"", u"100"},    {kStart, u"-", u"100"},
                             {kStart, u"-5", u"100"},  {kStart, u"abc", u"100"},
                             {kStart, u"700", u"100"}, {kStop, u"50", u"600"},
                             {kStop, u"1001", u"600"}, {kStop, u"99999999999999999999", u"600"}};
                  for (const Case& c : bad) {
                      Enter(page, c.id, c.typed);
                      EXPECT_EQ(std::u16string(c.shown), Text(page, c.id)) << int(c.id);
                  }
                  // The fields going back does not show that the filter was left alone, so its own
                  // positions are checked too.
                  EXPECT_EQ(Range(100, 600), Positions());
                  // The click reaches the filter while the page is still open, so Cancel has a
                  // live change to undo.
                  SendMessageW(GetDlgItem(page, kLoop), BM_CLICK, 0, 0);
                  EXPECT_EQ(1, Repeat());
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    // Cancelled: the positions and play mode saved at opening are back.
    EXPECT_EQ(Range(0, 1000), Positions());
    EXPECT_EQ(0, Repeat());
}

TEST_F(FileSourcePage, ApplyKeepsTheEdits) {
    ASSERT_EQ(S_OK, qfxtest::ShowPage(source, kStart, [&](HWND frame, HWND page) {
                  Enter(page, kStart, u"250");
                  SendMessageW(GetDlgItem(page, kLoop), BM_CLICK, 0, 0);
                  // Apply makes the edits the state to return to. The Cancel that follows then
                  // closes the frame without undoing them.
                  SendMessageW(GetDlgItem(frame, kApply), BM_CLICK, 0, 0);
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    // The stop was not edited and keeps the file's length of 1,000.
    EXPECT_EQ(Range(250, 1000), Positions());
    EXPECT_EQ(1, Repeat());
}

}  // namespace
