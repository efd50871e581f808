// Undo records. An edit never changes a file in place, so a record only keeps the other
// version's file and the view state around it; undoing swaps both with the current ones, and
// the same swap redoes.
#pragma once
#include <afx.h>

#include "kmapi.h"

class CWavorin32Doc;
class VAudioStream;
class VWaveFile;

class KM_API CUndo : public CObject {
    DECLARE_DYNAMIC(CUndo)
  public:
    virtual void Undo(CWavorin32Doc*) {}
    virtual void Redo(CWavorin32Doc*) {}
    virtual DWORD GetSize() { return 0; }
};

class KM_API CUndoStreamEdit : public CUndo {
    DECLARE_DYNAMIC(CUndoStreamEdit)
  public:
    CUndoStreamEdit() = default;
    ~CUndoStreamEdit() override;
    CUndoStreamEdit(const CUndoStreamEdit&) = delete;
    CUndoStreamEdit& operator=(const CUndoStreamEdit&) = delete;

    VWaveFile* SetFile(VWaveFile* file);
    VWaveFile* GetFile() const { return m_file; }
    void SetSelection(LONG first, LONG last, WORD detail1, WORD detail2);
    void SetPlayPosition(LONG position) { m_playPosition = position; }
    void SetLoop(LONG start, LONG end) { m_loopStart = start, m_loopEnd = end; }
    // Swaps file and view state with the document's stream; Redo is the same swap.
    void Undo(CWavorin32Doc* document) override;
    void Redo(CWavorin32Doc* document) override { Undo(document); }
    // The record file's length in bytes.
    DWORD GetSize() override;

    // The document's current view state into the record.
    static void Capture(CWavorin32Doc* document, CUndoStreamEdit* record);

    LONG m_first = -1, m_last = -1;
    WORD m_detail1 = 0xFFFF, m_detail2 = 0xFFFF;
    LONG m_playPosition = -1;
    LONG m_loopStart = -1, m_loopEnd = -1;

  private:
    VWaveFile* m_file = nullptr;
};
