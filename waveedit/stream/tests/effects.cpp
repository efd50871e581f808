// Effects over a range through the real filters: the Reverse Filter applied directly, and the
// property-frame path with the Command 32779 Effect and the volume control's page: the frame's
// buttons, OK writing the result with the page's values, Cancel changing nothing.
#include "preview.h"
#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "support.h"

#include <algorithm>
#include <map>

namespace kmtest {
namespace {

// {2D4ECD61-A03E-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_TestReverse, 0x2D4ECD61, 0xA03E, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8, 0x25,
            0x2B);
// {34D12D80-2118-11D0-A8BC-00A0C9008A48} and its page
DEFINE_GUID(CLSID_TestCommand32779, 0x34D12D80, 0x2118, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);
DEFINE_GUID(CLSID_TestCommand32779Page, 0x34D12D81, 0x2118, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9,
            0x00, 0x8A, 0x48);
// {7CE795C0-E093-11CF-9E05-008048B9AA2A} and its page
DEFINE_GUID(CLSID_TestDelay, 0x7CE795C0, 0xE093, 0x11CF, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);
DEFINE_GUID(CLSID_TestDelayPage, 0x7CE795C1, 0xE093, 0x11CF, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);
// {DAFD1161-0FC0-11D0-B50B-008048B9AA2A} and its page
DEFINE_GUID(CLSID_TestVolume, 0xDAFD1161, 0x0FC0, 0x11D0, 0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);
DEFINE_GUID(CLSID_TestVolumePage, 0xDAFD1162, 0x0FC0, 0x11D0, 0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);

// MFC expects one application object to exist before AfxWinInit runs, so theApp is built at
// namespace scope. The fixture only lends it a main window for the length of a test.
class CEffectsApp : public CWinApp {
  public:
    CEffectsApp() : CWinApp("Klangmark") {}
};
CEffectsApp theApp;

// The length is in frames. Ramp holds two interleaved samples for each, so frame n starts at
// sample index 2n and at byte 4n.
constexpr DWORD L = 1000;

// The left channel climbs from -10000 to 9980 and the right one falls from 5000 to -1993, so no
// two frames are alike and a moved frame or swapped channel shows up. The index is unsigned: at i
// = 0 the left subtraction wraps, and narrowing to int16_t brings back -10000.
std::vector<int16_t> Ramp() {
    std::vector<int16_t> s(L * 2);
    for (DWORD i = 0; i < L; ++i)
        s[i * 2] = int16_t(i * 20 - 10000), s[i * 2 + 1] = int16_t(5000 - i * 7);
    return s;
}
Bytes BytesOf(const std::vector<int16_t>& s) {
    Bytes b(s.size() * 2);
    memcpy(b.data(), s.data(), b.size());
    return b;
}

// A document that lends its own graph to effect runs, as the editor's documents do.
class CGraphDoc : public CWavorin32Doc {
  public:
    // The graph is made on the first call and the same one is handed out afterwards, which lets a
    // test look into the graph that the effect run used.
    CFilterGraph* GetGraph() override {
        if (!graph) graph.reset(new CFilterGraph);  // once COM has started
        return graph.get();
    }
    // TearDown resets this by hand before the base fixture's TearDown, instead of leaving it to
    // the destruction of the fixture's members.
    std::unique_ptr<CFilterGraph> graph;
};

class StreamEffects : public StreamTest {
  protected:
    void SetUp() override {
        // The preview test later takes the played bytes back out of this driver through its
        // NullDrvTakeOutput export.
        ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        StreamTest::SetUp();
        for (const char* server :
             {"reverse.ax", "cmd32779.ax", "qfxvolume.ax", "qblockrender.ax", "qfxdelay.ax"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
        ASSERT_TRUE(
            AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
        // There is no matching delete: a CFrameWnd deletes itself once its window is destroyed,
        // which TearDown brings about with DestroyWindow.
        main = new CFrameWnd;
        ASSERT_TRUE(main->Create(nullptr, "Klangmark"));
        theApp.m_pMainWnd = main;
        user = UserFile("ramp.wav", PcmFile(22050, 16, 2, BytesOf(Ramp())));
        stream = new VAudioStream(&doc, user);
        doc.SetStream(stream);
    }
    void TearDown() override {
        // The document lets go of the stream before it is deleted, so it isn't left holding a
        // dangling pointer. The graph follows, and the main window goes last.
        doc.SetStream(nullptr);
        delete stream;
        doc.graph.reset();
        theApp.m_pMainWnd = nullptr;
        main->DestroyWindow();
        StreamTest::TearDown();
    }
    // Reads whichever file the stream holds at the moment: the edit's after an effect, the user's
    // own after Undo. The samples are interleaved, two to a frame.
    std::vector<int16_t> Result() {
        Bytes b = SamplesOf(stream->GetPath());
        std::vector<int16_t> s(b.size() / 2);
        memcpy(s.data(), b.data(), b.size());
        return s;
    }

    CFrameWnd* main = nullptr;
    CString user;
    CGraphDoc doc;
    VAudioStream* stream = nullptr;
};

TEST_F(StreamEffects, ReverseAppliedDirectlyToRanges) {
    struct Row {
        // The ranges cover the middle, the very start, the very end and all but the last frame.
        // Each pass ends with Undo, so each one starts from the untouched ramp.
        DWORD first, last;
    } rows[] = {{100, 300}, {0, 500}, {800, L}, {0, L - 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
        std::unique_ptr<CUndoStreamEdit> record(
            stream->ApplyEffectDirect(r.first, r.last, CLSID_TestReverse));
        ASSERT_NE(record, nullptr);
        std::vector<int16_t> expected = Ramp();
        // A 16-bit stereo frame is four bytes, so reversing uint32_t units turns the frames round
        // without swapping left and right. For 100..300, frame 100 receives old frame 299 and
        // frame 300 stays put.
        std::reverse(reinterpret_cast<uint32_t*>(expected.data()) + r.first,
                     reinterpret_cast<uint32_t*>(expected.data()) + r.last);
        EXPECT_TRUE(Result() == expected);  // the frame at last is copied unchanged
        EXPECT_FALSE(stream->ViewPeaksValid());
        // After Undo the record holds the edit's temporary file. Its destruction at the end of the
        // pass has to remove that file, or the check for an empty folder after the loop fails.
        record->Undo(&doc);
        EXPECT_STREQ(stream->GetPath(), user);
    }
    EXPECT_EQ(TempFiles(TempFolder()), std::set<std::string>{});
}

TEST_F(StreamEffects, PropertyFrameButtonsAndCancel) {
    std::map<int, RECT> before;
    // Both flags start out as the opposite of what is expected, so a handler that never ran fails
    // the test.
    bool applyVisible = true, previewVisible = false;
    RECT preview = {};
    HFONT previewFont = nullptr, okFont = nullptr;
    // The checks run inside the modal loop, while the frame exists. Whatever is compared after the
    // call returns is copied into the captured variables first.
    zel::user::testing::SetModalHandler([&](HWND frame) {
        EXPECT_EQ(GetParent(frame), main->GetSafeHwnd());
        HWND apply = GetDlgItem(frame, 0x3021), button = GetDlgItem(frame, 1056),
             ok = GetDlgItem(frame, IDOK);
        ASSERT_NE(button, nullptr);
        char text[32] = {};
        GetWindowTextA(button, text, sizeof text);
        EXPECT_STREQ(text, "Preview");
        // The style bit is read because IsWindowVisible would also depend on the parents being
        // shown. A missing Apply button counts as hidden.
        applyVisible = apply && (GetWindowLongA(apply, GWL_STYLE) & WS_VISIBLE);
        previewVisible = GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE;
        GetWindowRect(button, &preview);
        previewFont = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
        okFont = reinterpret_cast<HFONT>(SendMessageA(ok, WM_GETFONT, 0, 0));
        // The visible buttons moved one place left; Preview stands right of them all.
        for (HWND child = GetWindow(frame, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            if (lstrcmpiA(name, "BUTTON") != 0 || child == button ||
                !(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
                continue;
            RECT r = {};
            GetWindowRect(child, &r);
            // At least six pixels must separate each visible button from Preview: one whose right
            // edge is at 200 needs Preview to start at 206 or beyond.
            EXPECT_LE(r.right + 6, preview.left) << GetDlgCtrlID(child);
        }
        SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(
        stream->ApplyEffectWithPage(100, 200, CLSID_TestCommand32779, CLSID_TestCommand32779Page),
        nullptr);
    EXPECT_FALSE(applyVisible);
    EXPECT_TRUE(previewVisible);
    EXPECT_EQ(previewFont, okFont);
    EXPECT_STREQ(stream->GetPath(), user);
    EXPECT_EQ(TempFiles(TempFolder()), std::set<std::string>{});
    EXPECT_EQ(VEffectPreview::Current(), nullptr);
}

TEST_F(StreamEffects, ScaleThroughItsPageWritesTheRangeAtTheTypedGain) {
    zel::user::testing::SetModalHandler([&](HWND frame) {
        HWND gain = nullptr;
        // The gain field sits on the page, not directly on the frame, so GetDlgItem on the frame
        // would miss it. EnumChildWindows also visits nested children; returning FALSE stops it at
        // the first match.
        EnumChildWindows(
            frame,
            [](HWND child, LPARAM found) {
                if (GetDlgCtrlID(child) != 1003) return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&gain));
        // Without the field the frame is still cancelled, so the modal call returns and the test
        // fails instead of hanging.
        if (!gain) {
            ADD_FAILURE() << "no gain field";
            SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        SetWindowTextA(gain, "50");
        // The change notification is sent explicitly to the field's parent, so that the page has
        // taken in the new text before OK is pressed.
        SendMessageA(GetParent(gain), WM_COMMAND, MAKEWPARAM(1003, EN_CHANGE), LPARAM(gain));
        SendMessageA(frame, WM_COMMAND, IDOK, 0);
    });
    std::unique_ptr<CUndoStreamEdit> record(
        stream->ApplyEffectWithPage(100, 300, CLSID_TestVolume, CLSID_TestVolumePage));
    ASSERT_NE(record, nullptr);
    std::vector<int16_t> expected = Ramp();
    // The index counts samples, so frames 100..300 become 200..600. Odd values may round either
    // way: the right sample of frame 101 is 4293, giving 2146 here where a rounding filter gives
    // 2147. Hence the tolerance of 1 below, while samples outside the range must match exactly.
    for (DWORD i = 200; i < 600; ++i) expected[i] = int16_t(expected[i] / 2);
    std::vector<int16_t> result = Result();
    ASSERT_EQ(result.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < result.size(); ++i)
        worst = std::max(worst, std::abs(result[i] - expected[i]));
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(std::equal(result.begin(), result.begin() + 200, expected.begin()));
    EXPECT_TRUE(std::equal(result.begin() + 600, result.end(), expected.begin() + 600));
}

TEST_F(StreamEffects, EchoWritesTheWholeStreamWithItsTailAfterTheRange) {
    // Silence with a burst at the start of the range: dry before it, echoes after its end.
    std::vector<int16_t> burst(22050 * 2, 0);
    // The burst fills frames 2000 to 2199 with a square wave that changes sign every 8 frames:
    // -8000 for i = 0..7, then 8000 for i = 8..15.
    for (int i = 0; i < 200; ++i)
        burst[size_t(2000 + i) * 2] = burst[size_t(2000 + i) * 2 + 1] =
            int16_t(8000 * ((i & 8) ? 1 : -1));
    delete stream;
    stream = new VAudioStream(&doc, UserFile("burst.wav", PcmFile(22050, 16, 2, BytesOf(burst))));
    doc.SetStream(stream);
    zel::user::testing::SetModalHandler(
        [](HWND frame) { SendMessageA(frame, WM_COMMAND, IDOK, 0); });
    std::unique_ptr<CUndoStreamEdit> record(
        stream->ApplyEffectWithPage(2000, 4000, CLSID_TestDelay, CLSID_TestDelayPage));
    ASSERT_NE(record, nullptr);
    std::vector<int16_t> result = Result();
    // One run over the whole stream, to which the delay adds its decaying tail.
    ASSERT_GE(result.size(), burst.size());
    EXPECT_TRUE(std::equal(result.begin(), result.begin() + 2000 * 2, burst.begin()));
    int tail = 0;
    // Sample 8000 is the start of frame 4000, the end of the range. The source is silent from
    // frame 2200 on, so anything heard here was added by the effect.
    for (size_t i = 4000 * 2; i < result.size(); ++i)
        tail = std::max(tail, std::abs(int(result[i])));
    EXPECT_GT(tail, 0);  // the echo dies away after the range, in the result
}

TEST_F(StreamEffects, PreviewPlaysTheRangeThroughTheEffectAndCancelEmptiesTheGraph) {
    // Returns what the null driver has played, or nothing if its export isn't found. The callers
    // append successive results, so they count on each call yielding only new bytes.
    auto take = [] {
        auto f = reinterpret_cast<NULLDRV_TAKEOUTPUT>(
            GetProcAddress(GetModuleHandleA("mmnull.dll"), "NullDrvTakeOutput"));
        Bytes played(100000);
        played.resize(f ? f(NULLDRV_WAVEOUT, 0, played.data(), DWORD(played.size())) : 0);
        return played;
    };
    const Bytes all = BytesOf(Ramp());
    const Bytes range(all.begin() + 100 * 4, all.begin() + 300 * 4);
    std::vector<Bytes> plays;
    int filtersAfterCancel = -1;
    std::vector<std::string> boxes;
    zel::user::testing::SetModalHandler([&](HWND frame) {
        // The handler also meets windows other than the effect's frame. Their text is noted and
        // they are closed with OK, so an unexpected message box appears in the final comparison
        // rather than blocking the run.
        if (GetParent(frame) != main->GetSafeHwnd() || GetDlgItem(frame, 1056) == nullptr) {
            char text[512] = {};
            HWND label = GetDlgItem(frame, 0xFFFF);
            GetWindowTextA(label ? label : frame, text, sizeof text);
            boxes.push_back(text);
            SendMessageA(frame, WM_COMMAND, IDOK, 0);
            return;
        }
        // The first press plays, the second stops and the third must play again from the start of
        // the range, which is why two recordings are expected.
        for (int press = 0; press < 3; ++press) {
            SendMessageA(frame, WM_COMMAND, 1056, 0);
            if (press == 1) continue;  // the second press stops the preview
            Bytes heard;
            // Pumping gives the preview time to play. The loop ends once 800 bytes (200 frames)
            // have arrived, or after 100 rounds, so a silent preview can't hang the test.
            for (int i = 0; i < 100 && heard.size() < range.size(); ++i) {
                zel::user::testing::PumpFor(20);
                Bytes more = take();
                heard.insert(heard.end(), more.begin(), more.end());
            }
            plays.push_back(heard);
        }
        SendMessageA(frame, WM_COMMAND, IDCANCEL, 0);
        // The count is taken right after the cancel message returns, still inside the handler, so
        // the graph must already be empty by then. Next adds a reference to each filter it hands
        // out, which the loop releases.
        IEnumFilters* filters = nullptr;
        doc.GetGraph()->Builder()->EnumFilters(&filters);
        IBaseFilter* f = nullptr;
        filtersAfterCancel = 0;
        while (filters && filters->Next(1, &f, nullptr) == S_OK) ++filtersAfterCancel, f->Release();
        if (filters) filters->Release();
    });
    EXPECT_EQ(
        stream->ApplyEffectWithPage(100, 300, CLSID_TestCommand32779, CLSID_TestCommand32779Page),
        nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_TRUE(plays[0] == range) << plays[0].size();
    EXPECT_TRUE(plays[1] == range) << plays[1].size();
    EXPECT_EQ(filtersAfterCancel, 0);
    EXPECT_STREQ(stream->GetPath(), user);
}

}  // namespace
}  // namespace kmtest
