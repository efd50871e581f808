// What the panes ask of their document beyond its stream: zero-crossing snaps, Select All,
// the transport state and the loop record.
#pragma once
#include "kmapi.h"
#include "wavdoc.h"

namespace kmviews {

// The sample snapped to the nearest zero crossing (backwards for a selection start).
DWORD SnapToZeroCrossing(CWavorin32Doc* doc, DWORD sample, BOOL backwards);
// Sends the whole stream as the selection to every view of the document.
void SelectAll(CWavorin32Doc* doc);
// Whether the document's transport is stopped.
BOOL IsStopped(CWavorin32Doc* doc);
// The document's loop record: first loop start and end; false without one.
BOOL GetLoopRecord(CWavorin32Doc* doc, DWORD& start, DWORD& end);

}  // namespace kmviews

namespace kmviews {
// The loop record takes the loop bar's start or end field.
void ApplyLoopStart(CWavorin32Doc* doc, LONG start);
void ApplyLoopEnd(CWavorin32Doc* doc, LONG end);
// The loop bar's fields written from the document's loop record.
void RefreshLoopBar(CWavorin32Doc* doc);
}  // namespace kmviews

// While it lives, the framework loads resources from the module that has the given one: the
// resource module in use (a language library) when it has it, else the editor's library.
class KmResourceScope {
  public:
    KmResourceScope(LPCSTR name, LPCSTR type) : previous_(AfxGetResourceHandle()) {
        if (!previous_ || !::FindResourceA(previous_, name, type)) AfxSetResourceHandle(KmResourceModule());
    }
    ~KmResourceScope() { AfxSetResourceHandle(previous_); }
    KmResourceScope(const KmResourceScope&) = delete;
    KmResourceScope& operator=(const KmResourceScope&) = delete;

  private:
    HINSTANCE previous_;
};
