// Undo records over a document with views: the selection, play position and loop points swap
// with the file, so undo and redo are one operation; without a loop bar the loop is untouched.
#include "support.h"

namespace kmtest {
namespace {

// A document with a main wave view and, optionally, a loop bar, reduced to their state.
class CViewDoc : public CWavorin32Doc {
  public:
    BOOL GetSelectionRange(DWORD& first, DWORD& last) override {
        first = selFirst, last = selLast;
        return TRUE;
    }
    DWORD GetStartPosition() override { return play; }
    void ApplySelection(DWORD first, DWORD last, WORD, WORD) override {
        selFirst = first, selLast = last;
    }
    void ApplyPlayPosition(DWORD position) override { play = position; }
    BOOL GetLoopFields(LONG& start, LONG& end) override {
        if (!loopBar) return FALSE;
        start = ParseWholeNumber(loopStartText), end = ParseWholeNumber(loopEndText);
        return TRUE;
    }
    void ApplyLoop(LONG start, LONG end) override {
        loopStartText.Format("%ld", static_cast<long>(start));
        loopEndText.Format("%ld", static_cast<long>(end));
    }
    void InvalidateViews() override { ++redraws; }

    DWORD selFirst = 0, selLast = 0, play = 0;
    bool loopBar = true;
    CString loopStartText = "0", loopEndText = "0";
    int redraws = 0;
};

class UndoRecords : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        Bytes data(4000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
        user = UserFile("u.wav", PcmFile(22050, 16, 2, data));
        stream = new VAudioStream(&doc, user);
        doc.SetStream(stream);
    }
    void TearDown() override {
        doc.SetStream(nullptr);
        delete stream;
        StreamTest::TearDown();
    }
    CString user;
    CViewDoc doc;
    VAudioStream* stream = nullptr;
};

TEST_F(UndoRecords, UndoAndRedoSwapFileAndViewState) {
    doc.selFirst = doc.selLast = 40;  // an empty selection is a point
    doc.play = 12;
    doc.loopStartText = "5", doc.loopEndText = "not a number";
    std::unique_ptr<CUndoStreamEdit> record(stream->InsertSilenceSelection(40, 60));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_first, 40);
    EXPECT_EQ(record->m_last, 40);
    EXPECT_EQ(record->m_detail1, 0xFFFF);
    EXPECT_EQ(record->m_loopStart, 5);
    EXPECT_EQ(record->m_loopEnd, 0);  // text that is no number counts as 0
    const CString edited = stream->GetPath();
    const Bytes editedBytes = ReadAll(Host(edited));
    // The views move on after the edit.
    doc.selFirst = 40, doc.selLast = 60, doc.play = 99, doc.loopStartText = "7",
    doc.loopEndText = "70";

    record->Undo(&doc);
    EXPECT_STREQ(stream->GetPath(), user);
    EXPECT_EQ(doc.selFirst, 40u);
    EXPECT_EQ(doc.selLast, 40u);
    EXPECT_EQ(doc.play, 12u);
    EXPECT_STREQ(doc.loopStartText, "5");
    EXPECT_STREQ(doc.loopEndText, "0");
    EXPECT_EQ(doc.redraws, 1);

    record->Redo(&doc);
    EXPECT_STREQ(stream->GetPath(), edited);
    EXPECT_EQ(ReadAll(Host(edited)), editedBytes);
    EXPECT_EQ(doc.selFirst, 40u);
    EXPECT_EQ(doc.selLast, 60u);
    EXPECT_EQ(doc.play, 99u);
    EXPECT_STREQ(doc.loopStartText, "7");
    EXPECT_STREQ(doc.loopEndText, "70");
}

TEST_F(UndoRecords, WithoutALoopBarTheLoopIsNeitherKeptNorRestored) {
    doc.loopBar = false;
    doc.loopStartText = "3";
    std::unique_ptr<CUndoStreamEdit> record(stream->SilenceSelection(0, 10));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_loopStart, -1);
    doc.loopStartText = "8";
    record->Undo(&doc);
    EXPECT_STREQ(doc.loopStartText, "8");
    // A record holding a user's file never deletes it; one holding a temporary file does.
    record.reset();
    EXPECT_TRUE(FileExists(user));
    std::unique_ptr<CUndoStreamEdit> first(stream->SilenceSelection(0, 10));
    std::unique_ptr<CUndoStreamEdit> second(stream->SilenceSelection(0, 10));
    ASSERT_NE(second, nullptr);
    CString older = second->GetFile()->GetPath();
    EXPECT_TRUE(IsEditorTempFile(older));
    second.reset();
    EXPECT_FALSE(FileExists(older));
}

}  // namespace
}  // namespace kmtest
