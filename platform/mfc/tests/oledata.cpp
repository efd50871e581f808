// Data sources on the clipboard and in a scripted drag, read back through data objects and a
// drop target on a framework window.
#include <afxole.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zel/testing.h"

namespace testing_ui = zel::user::testing;

namespace {

// Twenty bytes that the tests compare whole. Nothing in these tests parses them as sound, so the
// text may change freely as long as it stays nonempty.
const std::string kWave = "RIFF....WAVEfmt data";

// The length comes from GlobalSize and not from a terminator, so the comparisons also check that a
// block has exactly the size that was rendered. The caller keeps ownership of the handle and frees
// it.
std::string Bytes(HGLOBAL h) {
    const char* p = static_cast<const char*>(::GlobalLock(h));
    std::string s(p, ::GlobalSize(h));
    ::GlobalUnlock(h);
    return s;
}

// No terminator is stored: "hello" gives a block of 5 bytes. The text must not be empty, because a
// moveable block of size 0 is created discarded and cannot be locked. Ownership goes to whoever
// receives the handle.
HGLOBAL Block(const std::string& s) {
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, s.size());
    std::memcpy(::GlobalLock(h), s.data(), s.size());
    ::GlobalUnlock(h);
    return h;
}

// Reads from the file's current position, then trims the string to the count Read returned. A file
// handed out with its position at the end would therefore give an empty string and fail the
// comparison.
std::string ReadAll(CFile* f) {
    std::string s(f->GetLength(), '\0');
    s.resize(f->Read(s.data(), static_cast<UINT>(s.size())));
    return s;
}

// Renders CF_WAVE on demand: memory by the global hook, streams by the file hook.
struct WaveSource : COleDataSource {
    // Points at a flag in the test body. The destructor sets it, which lets a test see that the
    // last reference went away without touching the deleted source.
    bool* gone;
    // Both counters go up before the checks, so refused requests are counted too.
    int globalCalls = 0, fileCalls = 0;
    bool globalFails = false;
    explicit WaveSource(bool* g) : gone(g) {}
    ~WaveSource() override { *gone = true; }
    BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL* block) override {
        ++globalCalls;
        if (fe->cfFormat != CF_WAVE || globalFails) return FALSE;
        // A block that is already set means the caller wants its own memory filled. This source
        // hands out new blocks and nothing else, so it declines.
        if (*block) return FALSE;
        *block = Block(kWave);
        return TRUE;
    }
    BOOL OnRenderFileData(LPFORMATETC fe, CFile* file) override {
        ++fileCalls;
        if (fe->cfFormat != CF_WAVE) return FALSE;
        // The framework supplies the file and decides what backs it, a stream or memory. The same
        // bytes as in the global rendering go out, so a reader cannot tell which hook served it.
        file->Write(kWave.data(), static_cast<UINT>(kWave.size()));
        return TRUE;
    }
};

class OleData : public ::testing::Test {
  protected:
    // OLE stays started for the whole program, as AfxOleInit leaves it.
    void SetUp() override { ASSERT_TRUE(AfxOleInit()); }
    // Emptying the clipboard here keeps one test's formats from showing up in the next, even when
    // an assertion ended the test early.
    void TearDown() override { ::OleSetClipboard(nullptr); }
};

TEST_F(OleData, ClipboardServesCachedAndDelayedFormatsAndOwnsTheSource) {
    bool gone = false;
    // Allocated with new because its lifetime is counted: SetClipboard passes the test's reference
    // on to the clipboard, and the test never deletes the source itself. The pointer stays usable
    // until the flush further down.
    auto* source = new WaveSource(&gone);
    source->CacheGlobalData(CF_TEXT, Block("hello"));
    // One delayed entry covers three media. Which hook runs is decided later by the medium a
    // reader asks for.
    FORMATETC wave{CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE};
    source->DelayRenderData(CF_WAVE, &wave);
    source->SetClipboard();
    EXPECT_EQ(source, COleDataSource::GetClipboardOwner());
    EXPECT_EQ(0, source->globalCalls);  // nothing rendered before it is asked for

    COleDataObject clip;
    ASSERT_TRUE(clip.AttachClipboard());
    EXPECT_TRUE(clip.IsDataAvailable(CF_TEXT));
    EXPECT_TRUE(clip.IsDataAvailable(CF_WAVE));
    EXPECT_FALSE(clip.IsDataAvailable(CF_BITMAP));

    // The cached block is handed out as copies: reading twice gives the same data.
    for (int i = 0; i < 2; ++i) {
        HGLOBAL text = clip.GetGlobalData(CF_TEXT);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ("hello", Bytes(text));
        ::GlobalFree(text);
    }

    HGLOBAL w = clip.GetGlobalData(CF_WAVE);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(kWave, Bytes(w));
    ::GlobalFree(w);

    // A stream request goes to the file rendering; memory falls back to it when the global
    // rendering refuses.
    struct Case {
        const char* what;
        DWORD tymed;
        bool globalFails;
        int fileCalls;
    } cases[] = {{"stream", TYMED_ISTREAM, false, 1}, {"memory after refusal", TYMED_HGLOBAL, true, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is reset so that the expected value is the number of file renderings for
        // this request alone.
        source->fileCalls = 0;
        source->globalFails = c.globalFails;
        // Naming a single medium fixes the route. TYMED_ISTREAM reaches OnRenderFileData directly;
        // TYMED_HGLOBAL first tries OnRenderGlobalData, which refuses when globalFails is set, and
        // then the file hook. Either way the count is 1.
        FORMATETC fe{CF_WAVE, nullptr, DVASPECT_CONTENT, -1, c.tymed};
        CFile* file = clip.GetFileData(CF_WAVE, &fe);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(kWave, ReadAll(file));
        // GetFileData returns a heap object that belongs to the caller.
        delete file;
        EXPECT_EQ(c.fileCalls, source->fileCalls);
    }
    // Flushing has to turn the delayed format into real data, so the memory rendering is switched
    // back on first.
    source->globalFails = false;

    // Formats are enumerated as offered.
    clip.BeginEnumFormats();
    std::vector<CLIPFORMAT> formats;
    FORMATETC fe;
    while (clip.GetNextFormat(&fe)) formats.push_back(fe.cfFormat);
    // Membership is all that is checked, so the order of the formats and any additional ones do
    // not matter.
    EXPECT_NE(formats.end(), std::find(formats.begin(), formats.end(), CLIPFORMAT(CF_TEXT)));
    EXPECT_NE(formats.end(), std::find(formats.begin(), formats.end(), CLIPFORMAT(CF_WAVE)));
    // Let go before the flush: a reference held through this object could keep the old data alive,
    // and the object is attached again below.
    clip.Release();

    // Flushing keeps the data on the clipboard after the source is gone.
    COleDataSource::FlushClipboard();
    EXPECT_TRUE(gone);
    EXPECT_EQ(nullptr, COleDataSource::GetClipboardOwner());
    ASSERT_TRUE(clip.AttachClipboard());
    // With the source deleted, the text can come only from what the flush left on the clipboard.
    HGLOBAL kept = clip.GetGlobalData(CF_TEXT);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ("hello", Bytes(kept));
    ::GlobalFree(kept);
}

TEST_F(OleData, ReplacingTheClipboardDeletesTheSource) {
    bool gone = false;
    auto* source = new WaveSource(&gone);
    source->DelayRenderData(CF_WAVE);
    source->SetClipboard();
    EXPECT_FALSE(gone);
    bool gone2 = false;
    auto* next = new WaveSource(&gone2);
    next->CacheGlobalData(CF_TEXT, Block("x"));
    next->SetClipboard();
    // Putting the second source on the clipboard dropped the clipboard's reference to the first,
    // which was its last one.
    EXPECT_TRUE(gone);
    EXPECT_FALSE(gone2);
    EXPECT_EQ(next, COleDataSource::GetClipboardOwner());
    ::OleSetClipboard(nullptr);
    EXPECT_TRUE(gone2);

    COleDataObject clip;
    // Attaching succeeds even to an empty clipboard. The missing data shows up in the format query
    // and as null results from both getters.
    ASSERT_TRUE(clip.AttachClipboard());
    EXPECT_FALSE(clip.IsDataAvailable(CF_WAVE));
    EXPECT_EQ(nullptr, clip.GetGlobalData(CF_WAVE));
    EXPECT_EQ(nullptr, clip.GetFileData(CF_WAVE));
}

// Accepts text with a copy, records what it heard and what was dropped.
struct TextTarget : COleDropTarget {
    std::vector<std::string> calls;
    std::string dropped;
    // Updated on enter and over but not on drop, so after a drag it holds the point of the last
    // drag-over call.
    CPoint lastPoint;
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        calls.push_back("enter");
        lastPoint = point;
        return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        calls.push_back("over");
        lastPoint = point;
        return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
        calls.push_back("drop");
        // The effect passed in is the answer the drag-over handler gave for the drop point.
        EXPECT_EQ(DROPEFFECT(DROPEFFECT_COPY), effect);
        HGLOBAL h = data->GetGlobalData(CF_TEXT);
        if (!h) return FALSE;
        dropped = Bytes(h);
        ::GlobalFree(h);
        return TRUE;
    }
};

TEST_F(OleData, ScriptedDragReachesTheWindowsDropTarget) {
    CWnd wnd;
    // A popup without a border has its client origin at its window corner, screen point 100,100.
    // The window spans 100 to 300 across and 100 to 250 down, so the press at 20,20 starts the
    // drag outside it.
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "target", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr));
    ::SetFocus(wnd.m_hWnd);
    TextTarget target;
    ASSERT_TRUE(target.Register(&wnd));
    EXPECT_FALSE(target.Register(&wnd));  // one registration per target

    struct Case {
        const char* what;
        const char* text;  // null: the source offers only sound
        bool cancel;
        DROPEFFECT result;
        // Both uncancelled cases share enter, over, over for the two scripted moves. What follows
        // depends on the last answer: a copy leads to the extra over and the drop, a refusal to
        // leave. A cancelled drag never reaches the target.
        std::vector<std::string> calls;
        std::string dropped;
    } cases[] = {
        // The drop asks the drag-over handler once more for the effect at the drop point.
        {"text dropped", "words", false, DROPEFFECT_COPY, {"enter", "over", "over", "over", "drop"}, "words"},
        // Nothing the target accepts: the drag leaves and OnDrop never runs.
        {"refused", nullptr, false, DROPEFFECT_NONE, {"enter", "over", "over", "leave"}, ""},
        {"escape", "words", true, DROPEFFECT_NONE, {}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One target serves all cases, so its record is cleared before each drag.
        target.calls.clear();
        target.dropped.clear();
        bool gone = false;
        auto* source = new WaveSource(&gone);
        if (c.text)
            source->CacheGlobalData(CF_TEXT, Block(c.text));
        else
            source->DelayRenderData(CF_WAVE);
        // The button must already be down when DoDragDrop starts, hence the pump right after the
        // press.
        testing_ui::MouseAtScreen(WM_LBUTTONDOWN, POINT{20, 20}, MK_LBUTTON);
        testing_ui::PumpUntilIdle();
        // DoDragDrop does not return until the drag is over, so the remaining input has to come
        // from a handler set beforehand. It captures loop variables by reference and is removed
        // right after the call.
        testing_ui::SetModalHandler([&](HWND) {
            testing_ui::MouseAtScreen(WM_MOUSEMOVE, POINT{150, 150}, MK_LBUTTON);
            testing_ui::MouseAtScreen(WM_MOUSEMOVE, POINT{160, 155}, MK_LBUTTON);
            if (c.cancel)
                testing_ui::Key(VK_ESCAPE, true);
            else
                testing_ui::MouseAtScreen(WM_LBUTTONUP, POINT{160, 155}, 0);
        });
        // Copy and move are both offered; the result is the one the target chose, or none.
        EXPECT_EQ(c.result, source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE));
        testing_ui::SetModalHandler(nullptr);
        // Lets go of Escape so that the pressed key does not carry over into later input.
        if (c.cancel) testing_ui::Key(VK_ESCAPE, false);
        testing_ui::PumpUntilIdle();
        EXPECT_EQ(c.calls, target.calls);
        EXPECT_EQ(c.dropped, target.dropped);
        if (!c.calls.empty()) {
            // Screen point 160,155 less the window corner 100,100 gives 60,55.
            EXPECT_EQ(CPoint(60, 55), target.lastPoint);  // client coordinates of the window
        }
        EXPECT_FALSE(gone);
        // The drag held references only while it ran. The test still owns the first one, and
        // dropping it deletes the source.
        source->InternalRelease();
        EXPECT_TRUE(gone);
    }
    target.Revoke();
    // Asking OLE directly proves that Revoke removed the registration and did not merely clear the
    // target's own state.
    EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, ::RevokeDragDrop(wnd.m_hWnd));
    wnd.DestroyWindow();
}

TEST(OleApp, LastUnlockClosesAProgramTheUserDoesNotControl) {
    struct Case {
        BOOL userCtrl;
        bool quits;
    } cases[] = {{TRUE, false}, {FALSE, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.userCtrl);
        AfxOleSetUserCtrl(c.userCtrl);
        // Two locks show that the program may exit only when the count is back at zero, not at the
        // first unlock.
        AfxOleLockApp();
        AfxOleLockApp();
        EXPECT_FALSE(AfxOleCanExitApp());
        AfxOleUnlockApp();
        EXPECT_FALSE(AfxOleCanExitApp());
        AfxOleUnlockApp();
        EXPECT_TRUE(AfxOleCanExitApp());
        AfxOleUnlockApp();  // unbalanced: ignored
        EXPECT_TRUE(AfxOleCanExitApp());
        MSG msg;
        bool quit = false;
        // PeekMessage hands WM_QUIT out like any other message. Draining the queue also removes
        // it, so it cannot end a later test's message loop.
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT) quit = true;
        EXPECT_EQ(c.quits, quit);
    }
    // The flag is global to the program; the last case left it FALSE.
    AfxOleSetUserCtrl(TRUE);
}

}  // namespace
