// The document's transport on the null wave device: what a play puts on the device, a
// recording fed at the device's input replacing the selection, and a window closed while its
// sound plays.
#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "fixtures/panes.h"
#include "transport.h"
#include "undo.h"

namespace kmtest {
namespace {

using zel::user::testing::PumpFor;
using zel::user::testing::PumpUntilIdle;

class Transport : public PaneTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        PaneTest::SetUp();
        ASSERT_EQ(S_OK, zeltest::RegisterServer("qwavecapture.ax"));
    }
    // What the device played since the last call.
    static Bytes Played() {
        auto take = NullDrvFunction<NULLDRV_TAKEOUTPUT>("mmnull.dll", "NullDrvTakeOutput");
        Bytes played(1 << 20);
        played.resize(take ? take(NULLDRV_WAVEOUT, 0, played.data(), DWORD(played.size())) : 0);
        return played;
    }
    // Runs the clock until the document's transport is stopped again (at most 5 s).
    void UntilStopped() {
        for (int i = 0; i < 50 && doc_->GetTransportState() != Stopped; ++i) PumpFor(100);
        ASSERT_EQ(doc_->GetTransportState(), Stopped);
    }
    // The frames first..last (inclusive) of the fixture's square wave, as played.
    static Bytes Frames(DWORD first, DWORD last) {
        Bytes data;
        for (DWORD i = first; i <= last; ++i) {
            Put(data, uint16_t(int16_t((i / 10) % 2 ? -32767 : 32767)), 2);
            Put(data, 0, 2);
        }
        return data;
    }
};

TEST_F(Transport, PlayPutsTheSelectionOrTheRestOfTheSoundOnTheDevice) {
    ASSERT_TRUE(Open());
    Played();
    Pane()->SetSelection(1000, 1999, 0);
    doc_->OnPlay();
    EXPECT_EQ(doc_->GetTransportState(), Playing);
    EXPECT_EQ(CWavorin32Doc::GetTransportDocument(), doc_);
    UntilStopped();
    EXPECT_EQ(Played(), Frames(1000, 1999));
    EXPECT_EQ(CWavorin32Doc::GetTransportDocument(), nullptr);

    // An empty selection plays from the play position to the end.
    Pane()->SetSelection(40000, 40000, 0);
    doc_->OnPlay();
    UntilStopped();
    EXPECT_EQ(Played(), Frames(40000, kFrames - 1));
}

TEST_F(Transport, ARecordingReplacesTheSelectionWithOneUndoRecord) {
    ASSERT_TRUE(Open(4000));
    Pane()->SetSelection(1000, 1999, 0);
    doc_->OnRecord();
    ASSERT_EQ(doc_->GetTransportState(), RecordStandby);
    doc_->OnRecord();
    ASSERT_EQ(doc_->GetTransportState(), Recording);
    // Two capture buffers' worth of a constant arrive at the input.
    Bytes input;
    for (int i = 0; i < 2048; ++i) Put(input, 0x1234, 2), Put(input, 0x4321, 2);
    auto feed = NullDrvFunction<NULLDRV_FEEDINPUT>("mmnull.dll", "NullDrvFeedInput");
    ASSERT_NE(feed, nullptr);
    feed(NULLDRV_WAVEIN, 0, input.data(), DWORD(input.size()));
    PumpFor(500);
    doc_->OnStop();
    PumpUntilIdle();
    EXPECT_EQ(doc_->GetTransportState(), Stopped);
    EXPECT_EQ(doc_->GetUndoCount(), 1);
    EXPECT_TRUE(doc_->IsModified());
    // The selected frames 1000..1998 gave way to the 2048 recorded ones.
    const DWORD length = 4000 - 999 + 2048;
    ASSERT_EQ(doc_->GetStream()->GetLength(), length);
    Bytes sound = SamplesOf(doc_->GetStream()->GetPath());
    ASSERT_EQ(sound.size(), length * 4);
    Bytes expected = Frames(0, 999);
    expected.insert(expected.end(), input.begin(), input.end());
    Bytes after = Frames(1999, 3999);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(sound, expected);
    // Only the document's new file remains (the undo record keeps the user's): the writer's
    // file is gone.
    EXPECT_EQ(TempFiles(TempFolder()).size(), 1u);
}

TEST_F(Transport, StopInStandbyRecordsNothingAndLeavesNoFile) {
    ASSERT_TRUE(Open(4000));
    doc_->OnRecord();
    ASSERT_EQ(doc_->GetTransportState(), RecordStandby);
    doc_->OnStop();
    PumpUntilIdle();
    EXPECT_EQ(doc_->GetUndoCount(), 0);
    EXPECT_EQ(doc_->GetStream()->GetLength(), 4000u);
    EXPECT_TRUE(TempFiles(TempFolder()).empty());
    // The play graph is back.
    EXPECT_EQ(doc_->GetPlayGraphResult(), S_OK);
}

TEST_F(Transport, ClosingTheWindowWhilePlayingStopsTheTicksFirst) {
    ASSERT_TRUE(Open());
    Pane()->SetSelection(0, 0, 0);
    doc_->OnPlay();
    ASSERT_EQ(doc_->GetTransportState(), Playing);
    PumpFor(200);
    doc_->SetModifiedFlag(FALSE);
    main_->MDIGetActive()->SendMessage(WM_CLOSE);
    PumpFor(300);
    EXPECT_EQ(CWavorin32Doc::GetTransportDocument(), nullptr);
    doc_ = nullptr;
}

}  // namespace
}  // namespace kmtest
