// The wave editor's document, as far as its audio stream and undo records call on it: the
// frame that parents the stream's progress dialog, the notice that the stream's file changed,
// and the view state (selection, play position) an undo record captures and restores. Without
// views the state is empty, and restoring it changes nothing.
#pragma once
#include <afxwin.h>

#include "kmapi.h"

class VAudioStream;
class CFilterGraph;

class KM_API CWavorin32Doc : public CDocument {
  public:
    CWavorin32Doc() = default;
    ~CWavorin32Doc() override = default;

    // The stream's file was replaced: the play graph is built again over the new one.
    virtual void OnStreamSwapped() { ++m_streamSwaps; }
    // The frame window of the document's views; none when it has none yet.
    virtual CWnd* GetDocFrame() { return nullptr; }
    // The main wave view's selection; false without a main wave view.
    virtual BOOL GetSelectionRange(DWORD& first, DWORD& last) {
        first = last = 0;
        return FALSE;
    }
    // The main wave view's play position; 0 without a view.
    virtual DWORD GetStartPosition() { return 0; }
    // Sets the selection and play position of the main wave view and the overview.
    virtual void ApplySelection(DWORD, DWORD, WORD, WORD) {}
    virtual void ApplyPlayPosition(DWORD) {}
    // The loop bar's start and end fields as numbers; false without a loop bar.
    virtual BOOL GetLoopFields(LONG& start, LONG& end) {
        start = end = -1;
        return FALSE;
    }
    virtual void ApplyLoop(LONG, LONG) {}
    // The graph the document plays through, lent to effect runs; none: they make their own.
    virtual CFilterGraph* GetGraph() { return nullptr; }
    // Every view redrawn after an undo.
    virtual void InvalidateViews() {}

    VAudioStream* GetStream() const { return m_stream; }
    void SetStream(VAudioStream* stream) { m_stream = stream; }

    int m_streamSwaps = 0;

  protected:
    VAudioStream* m_stream = nullptr;
};
