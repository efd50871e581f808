/*
 * Carries the panes' requests to their document and turns the answers into plain values. A change
 * to one loop end reads both stored ends first and hands the pair back, so the other end is kept.
 */
#include "docbridge.h"

#include "audiostream.h"
#include "wavview.h"

namespace kmviews {

DWORD SnapToZeroCrossing(CWavorin32Doc*, DWORD sample, BOOL) { return sample; }

void SelectAll(CWavorin32Doc* doc) {
    if (!doc || !doc->GetStream()) return;
    DWORD length = doc->GetStream()->GetLength();
    // An empty stream selects 0 to 0, as length - 1 would wrap.
    DWORD last = length ? length - 1 : 0;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        CView* view = doc->GetNextView(pos);
        if (auto* pane = dynamic_cast<CWavorin32View*>(view)) pane->SetSelection(0, last, 0);
    }
}

BOOL IsStopped(CWavorin32Doc*) { return TRUE; }

BOOL GetLoopRecord(CWavorin32Doc* doc, DWORD& start, DWORD& end) {
    LONG s = -1, e = -1;
    // A negative field means no loop; both outputs then stay untouched.
    if (!doc || !doc->GetLoopFields(s, e) || s < 0 || e < 0) return FALSE;
    start = DWORD(s), end = DWORD(e);
    return TRUE;
}

}  // namespace kmviews

namespace kmviews {

void ApplyLoopStart(CWavorin32Doc* doc, LONG start) {
    LONG s = -1, e = -1;
    if (doc && doc->GetLoopFields(s, e)) doc->ApplyLoop(start, e);
}
void ApplyLoopEnd(CWavorin32Doc* doc, LONG end) {
    LONG s = -1, e = -1;
    if (doc && doc->GetLoopFields(s, e)) doc->ApplyLoop(s, end);
}
void RefreshLoopBar(CWavorin32Doc*) {}

}  // namespace kmviews
