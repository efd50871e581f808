// Undo records of stream edits.
#include "undo.h"

#include "audiostream.h"
#include "wavdoc.h"

// Trades a wave file and a few view values between a record and its document. Capture copies the
// document's view state into a record, and Undo calls it in the middle of the swap, once the
// record's old values are in locals. Whichever file the record holds at the end is the one its
// destructor disposes of. In the positions, -1 means that nothing was captured, and Undo then
// applies nothing.
IMPLEMENT_DYNAMIC(CUndo, CObject)
IMPLEMENT_DYNAMIC(CUndoStreamEdit, CUndo)

CUndoStreamEdit::~CUndoStreamEdit() {
    if (!m_file) return;
    // Copied out first, because the object that knows the path is gone by the time the file is
    // deleted.
    CString path = m_file->GetPath();
    delete m_file;
    // Only the editor's temporary files are the record's to delete.
    if (IsEditorTempFile(path)) DeleteFileA(path);
}

// Ownership passes both ways: the record takes the new file, and the caller must take care of the
// one returned.
VWaveFile* CUndoStreamEdit::SetFile(VWaveFile* file) {
    VWaveFile* previous = m_file;
    m_file = file;
    return previous;
}

void CUndoStreamEdit::SetSelection(LONG first, LONG last, WORD detail1, WORD detail2) {
    m_first = first, m_last = last, m_detail1 = detail1, m_detail2 = detail2;
}

DWORD CUndoStreamEdit::GetSize() {
    if (!m_file) return 0;
    // A file that is already open stays open; only one opened here is closed again.
    if (m_file->IsOpen()) return m_file->GetLength();
    if (!m_file->Reopen(CFile::modeRead))
        AfxThrowFileException(CFileException::fileNotFound, -1, m_file->GetPath());
    DWORD size = m_file->GetLength();
    m_file->Close();
    return size;
}

void CUndoStreamEdit::Capture(CWavorin32Doc* document, CUndoStreamEdit* record) {
    if (!document) return;
    DWORD first = 0, last = 0;
    if (document->GetSelectionRange(first, last))
        record->SetSelection(static_cast<LONG>(first), static_cast<LONG>(last), 0xFFFF, 0xFFFF);
    record->SetPlayPosition(static_cast<LONG>(document->GetStartPosition()));
    LONG start = -1, end = -1;
    // Without loop fields the record keeps the loop values it had, so Undo resets them before it
    // captures.
    if (document->GetLoopFields(start, end)) record->SetLoop(start, end);
}

void CUndoStreamEdit::Undo(CWavorin32Doc* document) {
    VAudioStream* stream = document ? document->GetStream() : nullptr;
    if (!stream) return;
    m_file = stream->SetFile(m_file);
    // Peaks cached so far were read from the file that has just been swapped out.
    stream->InvalidateOverviewPeaks();
    stream->InvalidateViewPeaks();
    document->UpdateAllViews(nullptr);
    // The record takes the current state and gives back its own.
    LONG first = m_first, last = m_last, play = m_playPosition, loopStart = m_loopStart,
         loopEnd = m_loopEnd;
    WORD detail1 = m_detail1, detail2 = m_detail2;
    m_first = m_last = m_playPosition = m_loopStart = m_loopEnd = -1;
    m_detail1 = m_detail2 = 0xFFFF;
    // Must run before the Apply calls, or the record would capture the state it is about to give
    // back and redo would have nothing to return to.
    Capture(document, this);
    if (first != -1) {
        if (detail1 != 0xFFFF)
            document->ApplySelection(static_cast<DWORD>(first), static_cast<DWORD>(last), detail1,
                                     detail2);
        else
            document->ApplySelection(static_cast<DWORD>(first), static_cast<DWORD>(last), 0, 0);
    }
    if (play != -1) document->ApplyPlayPosition(static_cast<DWORD>(play));
    if (loopStart != -1) document->ApplyLoop(loopStart, loopEnd);
    document->InvalidateViews();
}
