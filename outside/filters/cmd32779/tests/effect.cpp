// The Command 32779 Effect in the editor's effect graph (WAVE parser, effect, Wave Writer):
// the positioned range passes unchanged; and its property page, found through the filter and
// shown in a frame as the property frame shows it, says so in one line.
#include <gtest/gtest.h>

#include "filtertest.h"
#include "vcmd32779.h"
#include "vwavewrt.h"

using namespace filtertest;

namespace {

TEST(Command32779Effect, PassesThePositionedRangeUnchanged) {
    zeltest::ComScope com;
    ASSERT_EQ(S_OK, com.result());
    ASSERT_EQ(S_OK, zeltest::RegisterServer("cmd32779.ax"));
    ASSERT_EQ(S_OK, zeltest::RegisterServer("wavewrt.ax"));
    // Half a second at 22050 Hz gives 11025 frames of 4 bytes, enough for the range run below. The
    // two channels carry different tones, so swapped channels would show up in the comparison.
    ASSERT_EQ(0, Sox("-n -r 22050 -b 16 -c 2 src.wav synth 0.5 sine 300 sine 440"));
    {
        // The inner scope destroys the graph before out.wav is read back, and before com goes out
        // of scope.
        Graph g;
        IPin* out = g.Source(WindowsPath("src.wav"));
        IBaseFilter* effect = g.Add(CLSID_Command32779Effect, u"effect");
        IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
        IFileSinkFilter* sink = nullptr;
        ASSERT_EQ(S_OK,
                  writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)));
        ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("out.wav").c_str(), nullptr));
        sink->Release();
        ASSERT_EQ(S_OK, g.ConnectDirect(out, effect));
        out->Release();
        ASSERT_EQ(S_OK, g.ConnectDirect(effect, writer));
        // The positions count sample frames, with the stop excluded: 100 to 9000 is 8900 frames,
        // or 35600 bytes of output.
        EXPECT_EQ(EC_COMPLETE, g.Run(100, 9000));
    }
    std::vector<BYTE> data = Chunk(ReadBytes(HostPath("src.wav")), "data");
    // At 4 bytes a frame the range covers bytes 400 up to 36000 of the source's data chunk.
    std::vector<BYTE> expected(data.begin() + 100 * 4, data.begin() + 9000 * 4);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the vectors' contents.
    EXPECT_TRUE(expected == Chunk(ReadBytes(HostPath("out.wav")), "data"));
}

TEST(Command32779Effect, ItsPageSaysItPassesTheSoundThrough) {
    // The property page creates a window, so this test runs in a single-threaded apartment, unlike
    // the one above.
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    ASSERT_EQ(S_OK, zeltest::RegisterServer("cmd32779.ax"));
    IBaseFilter* effect = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Command32779Effect, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, reinterpret_cast<void**>(&effect)));
    ISpecifyPropertyPages* specify = nullptr;
    ASSERT_EQ(S_OK, effect->QueryInterface(IID_ISpecifyPropertyPages,
                                           reinterpret_cast<void**>(&specify)));
    CAUUID pages{};
    ASSERT_EQ(S_OK, specify->GetPages(&pages));
    specify->Release();
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(pages.pElems[0] == CLSID_Command32779Page);
    // GetPages handed the array over, so it is freed here, after its one element was checked.
    CoTaskMemFree(pages.pElems);

    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Command32779Page, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IPropertyPage, reinterpret_cast<void**>(&page)));
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(std::u16string(u"Effect"), info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    HWND frame = CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, frame);
    IUnknown* object = effect;
    // The page receives its object before Activate creates the dialog, the order a property frame
    // follows.
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    RECT area{0, 0, info.size.cx, info.size.cy};
    ASSERT_EQ(S_OK, page->Activate(frame, &area, TRUE));
    // Activate makes the dialog a child of the frame, which has no other children, so the first
    // child is the page.
    HWND dialog = GetWindow(frame, GW_CHILD);
    ASSERT_NE(nullptr, dialog);
    char16_t text[128] = {};
    GetDlgItemTextW(dialog, 1000, text, 128);
    EXPECT_EQ(std::u16string(u"This effect passes the sound through unchanged."), text);
    // The page offers nothing to edit, so it has to stay unchanged after being shown.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Deactivate());
    // A count of zero makes the page let go of the effect before both are released; the frame
    // window goes last, once its page is deactivated.
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    page->Release();
    effect->Release();
    DestroyWindow(frame);
}

}  // namespace
