// The panes' edit commands as the menus send them: the selection goes to the document, a
// failed edit says so once, and the commands are enabled by the selection and the undo list;
// the document window's status panes; files dropped onto the frame.
#include <shlobj.h>

#include "../../frames/tests/fixtures/panes.h"

namespace kmtest {
namespace {

using zel::user::testing::PumpUntilIdle;

class Commands : public PaneTest {
  protected:
    // Whether the pane's update handler enables a command.
    BOOL Enabled(UINT id) {
        struct Probe : CCmdUI {
            BOOL enabled = FALSE;
            void Enable(BOOL on) override { enabled = on; }
        } probe;
        probe.m_nID = id;
        probe.DoUpdate(Pane(), FALSE);
        return probe.enabled;
    }
};

TEST_F(Commands, CutAndUndoGoThroughTheDocumentWithTheSelection) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    EXPECT_FALSE(Enabled(57635));
    EXPECT_FALSE(Enabled(57643));
    pane->SetSelection(1000, 1999, 0);
    EXPECT_TRUE(Enabled(57635));
    EXPECT_TRUE(Enabled(32824));
    pane->SendMessage(WM_COMMAND, 57635);
    PumpUntilIdle();
    // Inside the sound the range is half-open: 1000 up to 1999.
    EXPECT_EQ(doc_->GetStream()->GetLength(), kFrames - 999);
    EXPECT_TRUE(Enabled(57643));
    EXPECT_TRUE(doc_->IsModified());
    pane->SendMessage(WM_COMMAND, 57643);
    PumpUntilIdle();
    EXPECT_EQ(doc_->GetStream()->GetLength(), kFrames);
    EXPECT_TRUE(Enabled(57644));
}

TEST_F(Commands, AFailedEditShowsOneBox) {
    ASSERT_TRUE(Open());
    Answer({IDOK});
    // Nothing on the clipboard to paste.
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
    EXPECT_FALSE(Enabled(57637));
    // Without a stream the document refuses; the equalizer command has no enabling of its own.
    delete doc_->SetStream(nullptr);
    Pane()->SendMessage(WM_COMMAND, 32786);
    PumpUntilIdle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "This edit operation could not be completed.");
}

TEST_F(Commands, TheStatusBarShowsTheFocusedDocumentsFormatAndGreysOutAfterTheLast) {
    UINT indicators[] = {ID_SEPARATOR, 128, 129, 128, 129};
    CStatusBar status;
    ASSERT_TRUE(status.Create(main_));
    ASSERT_TRUE(status.SetIndicators(indicators, 5));
    for (int i = 1; i <= 3; ++i)
        status.SetPaneInfo(i, indicators[i], SBPS_DISABLED | SBPS_NOBORDERS, 10);
    ASSERT_TRUE(Open());
    main_->SetFocus();
    PumpUntilIdle();
    main_->MDIGetActive()->SetFocus();
    PumpUntilIdle();
    EXPECT_EQ(std::string(status.GetPaneText(1)), "44100 Hz");
    EXPECT_EQ(std::string(status.GetPaneText(2)), "16 bit");
    EXPECT_EQ(std::string(status.GetPaneText(3)), "Stereo");
    EXPECT_EQ(status.GetPaneStyle(1) & (SBPS_DISABLED | SBPS_NOBORDERS), 0u);
    main_->MDIGetActive()->SendMessage(WM_CLOSE);
    PumpUntilIdle();
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(status.GetPaneStyle(i), UINT(SBPS_DISABLED)) << i;
}

TEST_F(Commands, DroppedFilesOpenInOrderAsACopy) {
    Bytes data;
    for (int i = 0; i < 100; ++i) Put(data, 0, 4);
    std::vector<std::string> names;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        UserFile(name, PcmFile(44100, 16, 2, data));
        names.push_back(std::string("C:\\Sounds\\") + name);
    }
    std::string list;
    for (const std::string& n : names) list += n + '\0';
    list += '\0';
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(DROPFILES) + list.size());
    auto* files = static_cast<DROPFILES*>(::GlobalLock(memory));
    *files = DROPFILES{sizeof(DROPFILES), {0, 0}, FALSE, FALSE};
    memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), list.data(), list.size());
    ::GlobalUnlock(memory);
    auto* source = new COleDataSource;
    source->CacheGlobalData(CF_HDROP, memory);
    COleDataObject offered;
    offered.Attach(source->GetDataObject(), TRUE);

    VOleDropTarget target;
    EXPECT_EQ(target.OnDragEnter(main_, &offered, 0, CPoint(5, 5)), DROPEFFECT(DROPEFFECT_COPY));
    EXPECT_TRUE(target.OnDrop(main_, &offered, DROPEFFECT_COPY, CPoint(5, 5)));
    PumpUntilIdle();
    std::vector<std::string> opened;
    POSITION pos = theApp.GetFirstDocTemplatePosition();
    CDocTemplate* t = theApp.GetNextDocTemplate(pos);
    for (POSITION d = t->GetFirstDocPosition(); d;)
        opened.push_back(std::string(t->GetNextDoc(d)->GetPathName()));
    EXPECT_EQ(opened, names);
    source->InternalRelease();

    // Nothing that can be opened: no drop.
    COleDataSource* empty = new COleDataSource;
    empty->CacheGlobalData(CF_TEXT, ::GlobalAlloc(GMEM_MOVEABLE, 4));
    COleDataObject text;
    text.Attach(empty->GetDataObject(), TRUE);
    EXPECT_EQ(target.OnDragOver(main_, &text, 0, CPoint(5, 5)), DROPEFFECT(DROPEFFECT_NONE));
    EXPECT_FALSE(target.OnDrop(main_, &text, DROPEFFECT_COPY, CPoint(5, 5)));
    empty->InternalRelease();
}

}  // namespace
}  // namespace kmtest
