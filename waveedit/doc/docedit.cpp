// The document's edit entry points and its loop record: each edit goes to the stream, its undo
// record into the list, the views hear what changed, and the loop points move with the audio.
#include <afxext.h>

#include "audiostream.h"
#include "dcoffsetdlg.h"
#include "playrange.h"
#include "undo.h"
#include "wavdoc.h"

namespace {

// Runs one stream operation; a framework exception is a failed edit (no record).
template <class F>
CUndoStreamEdit* Guarded(F edit) {
    // Callers treat the null result as "nothing happened" and skip the undo push, the hints and
    // the loop adjustment.
    try {
        return edit();
    } catch (CException* e) {
        // MFC exceptions are freed with Delete, which leaves statically allocated ones alone; a
        // plain delete could corrupt the heap.
        e->Delete();
        return nullptr;
    }
}

// Setting a control's text can raise a change notification, so code that merely mirrors the record
// into the bar raises m_loopBarUpdating around these calls.
void SetFieldNumber(CWnd* bar, UINT id, LONG value) {
    CString text;
    text.Format("%ld", static_cast<long>(value));
    bar->SetDlgItemText(id, text);
}

// The buffer starts zeroed, so an empty or missing field reaches the parser as an empty string;
// longer text is cut at 255 characters.
LONG GetFieldNumber(CWnd* bar, UINT id) {
    char text[256] = {};
    bar->GetDlgItemText(id, text, sizeof text);
    return ParseWholeNumber(text);
}

}  // namespace

// A selection ends on a sample that exists, while the stream needs one past the end to include the
// last one. With length 1000, 200..999 becomes 200..1000, 200..998 stays as it is, and the caret
// 999..999 stays empty.
void CWavorin32Doc::ToStreamRange(DWORD first, DWORD& last) {
    DWORD length = m_stream ? m_stream->GetLength() : 0;
    if (first != last && length && last == length - 1) last = length;
}

// Shared tail of an edit: repaint, mark modified, then tell the OLE items. Callers that have a
// record push it before coming here.
void CWavorin32Doc::FinishEdit() {
    UpdateAllViews(nullptr);
    SetModifiedFlag(TRUE);
    NotifyItemsChanged();
}

// E_FAIL means there is no stream; an exception during the copy is swallowed and still gives S_OK.
// Nothing in the document changes, so there is no undo record.
HRESULT CWavorin32Doc::CopyRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    try {
        m_stream->CopySelection(first, last);
    } catch (CException* e) {
        e->Delete();
    }
    if (GetToolBarSite()) GetToolBarSite()->UpdatePasteButtons(this);
    return S_OK;
}

HRESULT CWavorin32Doc::DragRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    // The whole document goes as an embedded object; the range is not used.
    try {
        m_stream->DragDocument(first, last);
    } catch (CException* e) {
        e->Delete();
    }
    return S_OK;
}

// The stream edit comes first because everything after it depends on the outcome: without a record
// the document, selection and loop stay untouched and the call still returns S_OK.
HRESULT CWavorin32Doc::DeleteRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->DeleteSelection(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    // The caret lands on the sample before the gap: deleting 100..200 puts it at 99. The test for
    // zero keeps the unsigned subtraction from wrapping to a huge position.
    DWORD p = first ? first - 1 : 0;
    VUpdateSelectedRange hint(p, p);
    SendHint(&hint);
    FinishEdit();
    // Runs after the stream has been shortened, since AdjustLoopRange clamps the loop against the
    // new length. For 100..200 the count is 100.
    AdjustLoopRange(first, last, LoopRemoval, last - first);
    return S_OK;
}

HRESULT CWavorin32Doc::CutRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->CutSelection(first, last); });
    if (record) {
        PushUndo(record);
        UpdateAllViews(nullptr);
        DWORD p = first ? first - 1 : 0;
        VUpdateSelectedRange hint(p, p);
        SendHint(&hint);
        SetModifiedFlag(TRUE);
        NotifyItemsChanged();
    }
    // Refreshed whether or not the cut produced a record.
    if (GetToolBarSite()) GetToolBarSite()->UpdatePasteButtons(this);
    // Only a cut that happened moves the loop.
    if (record) AdjustLoopRange(first, last, LoopRemoval, last - first);
    return S_OK;
}

HRESULT CWavorin32Doc::CropRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->CropSelection(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    DWORD length = m_stream->GetLength();
    // The kept audio becomes the selection, so its end is taken from the length read after the
    // crop.
    VUpdateSelectedRange selected(0, length);
    SendHint(&selected);
    FinishEdit();
    VUpdateVisibleRange visible(0, length);
    if (auto* view = dynamic_cast<CView*>(GetMainWaveView())) SendHint(&visible, view);
    // The loop follows the removed head; a failed crop leaves it where it was.
    AdjustLoopRange(static_cast<DWORD>(0) - first, 0, LoopCrop, first);
    return S_OK;
}

HRESULT CWavorin32Doc::PasteRange(DWORD first, DWORD last, LPCSTR file) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    DWORD before = m_stream->GetLength();
    // PasteSelection can move last to the end of the pasted audio, so the old end is kept to work
    // out how far the following samples shifted.
    DWORD oldLast = last;
    CUndoStreamEdit* record = Guarded([&]() -> CUndoStreamEdit* {
        if (!file) return m_stream->PasteSelection(first, last, nullptr);
        // Opened inside the guarded call, so an MFC exception while opening the file also ends as
        // a failed edit. The file object lives just for the duration of the paste.
        VWaveFile source(file, CFile::modeRead | CFile::shareDenyNone);
        return m_stream->PasteSelection(first, last, &source);
    });
    if (!record) return S_OK;
    PushUndo(record);
    DWORD length = m_stream->GetLength();
    // An empty document had no meaningful visible range, so the main view is shown the whole of
    // what was pasted.
    if (before == 0)
        if (auto* view = dynamic_cast<CView*>(GetMainWaveView())) {
            VUpdateVisibleRange visible(0, length);
            SendHint(&visible, view);
        }
    VUpdateSelectedRange selected(first, last);
    SendHint(&selected);
    FinishEdit();
    // Replacing 100..200 so that last becomes 350 is an insertion of 150; ending at 140 is a
    // removal of 60. Equal ends give count 0, which AdjustLoopRange ignores.
    if (last > oldLast)
        AdjustLoopRange(first, last, LoopInsert, last - oldLast);
    else
        AdjustLoopRange(first, last, LoopRemoval, oldLast - last);
    return S_OK;
}

// The loop points are left alone here, unlike in PasteRange.
HRESULT CWavorin32Doc::MixPasteRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->MixPasteSelection(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    UpdateAllViews(nullptr);
    VUpdateSelectedRange hint(first, last);
    SendHint(&hint);
    SetModifiedFlag(TRUE);
    NotifyItemsChanged();
    return S_OK;
}

// The width of the range is the amount the loop is moved by, so the range 100..150 counts as 50
// inserted samples and an empty range moves nothing.
HRESULT CWavorin32Doc::InsertSilence(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record =
        Guarded([&] { return m_stream->InsertSilenceSelection(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    FinishEdit();
    AdjustLoopRange(first, last, LoopInsert, last - first);
    return S_OK;
}

// The audio after the range keeps its position, so no loop adjustment follows.
HRESULT CWavorin32Doc::EraseRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->SilenceSelection(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    UpdateAllViews(nullptr);
    VUpdateSelectedRange hint(first, last);
    SendHint(&hint);
    SetModifiedFlag(TRUE);
    NotifyItemsChanged();
    return S_OK;
}

HRESULT CWavorin32Doc::ApplyEffect(DWORD first, DWORD last, REFCLSID filter, REFCLSID page) {
    if (!m_stream) return E_FAIL;
    // The playback graph is let go before the effect runs, and this happens even if the effect
    // then fails.
    ReleasePlayGraph();
    // An empty selection means the whole sound. Its end is the stream length already, so just the
    // other branch needs ToStreamRange.
    if (first == last) {
        first = 0;
        last = m_stream->GetLength();
    } else {
        ToStreamRange(first, last);
    }
    CUndoStreamEdit* record = Guarded([&] {
        // A null page class means the filter has no settings page to show, so it is applied
        // directly.
        return page == GUID_NULL ? m_stream->ApplyEffectDirect(first, last, filter)
                                 : m_stream->ApplyEffectWithPage(first, last, filter, page);
    });
    // Without a record the audio is as before, and the graph released above is built again.
    if (record)
        PushUndo(record);
    else
        BuildPlayGraph();
    FinishEdit();
    return S_OK;
}

HRESULT CWavorin32Doc::FadeRange(DWORD first, DWORD last, BOOL fadeIn) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->FadeSelection(first, last, fadeIn); });
    if (!record) return S_OK;
    PushUndo(record);
    FinishEdit();
    return S_OK;
}

HRESULT CWavorin32Doc::RemoveDcOffset(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    if (!m_dcOffsetWarningOff) {
        DCOffsetDlg warning(GetDocFrame());
        // Cancelling leaves both the audio and the warning setting unchanged; the "don't show
        // again" choice is taken over after OK.
        if (warning.DoModal() != IDOK) return S_OK;
        m_dcOffsetWarningOff = warning.m_dontShowAgain;
    }
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->CorrectDcOffset(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    FinishEdit();
    return S_OK;
}

HRESULT CWavorin32Doc::NormalizeRange(DWORD first, DWORD last) {
    if (!m_stream) return E_FAIL;
    ToStreamRange(first, last);
    CUndoStreamEdit* record = Guarded([&] { return m_stream->NormalizeSelection(first, last); });
    if (!record) return S_OK;
    PushUndo(record);
    FinishEdit();
    return S_OK;
}

HRESULT CWavorin32Doc::SelectAll() {
    if (!m_stream) return E_FAIL;
    DWORD length = m_stream->GetLength();
    // The hint carries the last sample itself: length 1000 selects 0..999, which ToStreamRange
    // later widens to 1000. An empty sound gives 0..0 instead of wrapping.
    VUpdateSelectedRange hint(0, length ? length - 1 : 0);
    SendHint(&hint);
    return S_OK;
}

void CWavorin32Doc::OnSelectAll() {
    SelectAll();
}

// ---- Loop record ----

BOOL CWavorin32Doc::GetLoopPoints(DWORD& start, DWORD& end) const {
    // Both outputs are cleared first, so a caller that ignores FALSE still reads 0..0.
    start = end = 0;
    if (!m_loop) return FALSE;
    start = m_loop->Get(kLoopStart);
    end = m_loop->Get(kLoopEnd);
    return TRUE;
}

void CWavorin32Doc::NewLoopRecord(DWORD start, DWORD end) {
    // The leading :: selects the free function of the same name, and reset releases the previous
    // record.
    m_loop.reset(::NewLoopRecord(start, end));
}

// Returns the bar when it serves this document, is shown and enabled, and has a real window. The
// fields may show another document's loop, so callers must not read or write them when this gives
// null.
CWnd* CWavorin32Doc::ActiveLoopBar() {
    VLoopBarSite* site = GetLoopBarSite();
    if (!site || site->GetBarDocument() != this || !site->IsBarShown() || !site->IsBarEnabled() ||
        GetDocumentCount() == 0)
        return nullptr;
    CWnd* bar = site->GetBarWindow();
    return bar && bar->GetSafeHwnd() ? bar : nullptr;
}

BOOL CWavorin32Doc::GetLoopFields(LONG& start, LONG& end) {
    // Both stay -1 when FALSE is returned. With a bar the values are what the fields hold now,
    // which may not have been applied to the record yet.
    start = end = -1;
    CWnd* bar = ActiveLoopBar();
    if (!bar) {
        // Without a loop bar an undo record keeps the record's own points.
        if (!m_loop) return FALSE;
        start = static_cast<LONG>(m_loop->Get(kLoopStart));
        end = static_cast<LONG>(m_loop->Get(kLoopEnd));
        return TRUE;
    }
    start = GetFieldNumber(bar, IDC_KM_LOOPSTART);
    end = GetFieldNumber(bar, IDC_KM_LOOPEND);
    return TRUE;
}

void CWavorin32Doc::ApplyLoop(LONG start, LONG end) {
    CWnd* bar = ActiveLoopBar();
    if (!bar) {
        // Without a loop bar the record takes the values directly.
        if (m_loop)
            m_loop->Set(kLoopStart, static_cast<DWORD>(start)),
                m_loop->Set(kLoopEnd, static_cast<DWORD>(end));
        return;
    }
    // Going through the fields gives these values the same checks, play range update and marker
    // repaint as typed ones.
    SetFieldNumber(bar, IDC_KM_LOOPEND, end);
    ApplyLoopEnd();
    SetFieldNumber(bar, IDC_KM_LOOPSTART, start);
    ApplyLoopStart();
}

void CWavorin32Doc::AdjustLoopRange(DWORD first, DWORD last, LoopAdjustKind kind, DWORD count) {
    // A count of -1 asks for the width of the range. Callers edit the stream first, so the length
    // read below is the new one.
    if (count == static_cast<DWORD>(-1)) count = last - first;
    if (count == 0 || !m_loop) return;
    DWORD S = m_loop->Get(kLoopStart), E = m_loop->Get(kLoopEnd);
    const DWORD oldS = S, oldE = E;
    DWORD L = m_stream ? m_stream->GetLength() : 0;
    DWORD lastSample = L ? L - 1 : 0;
    if (kind == LoopCrop) {
        // Subtracting a head longer than a point's position wraps to a huge unsigned value, which
        // the two tests then catch: with 300 removed, a start of 100 becomes 0. A loop 400..600
        // simply moves to 100..300.
        DWORD removed = static_cast<DWORD>(0) - first;
        S -= removed;
        E -= removed;
        if (S > L) S = 0;
        if (E >= L) E = lastSample;
    } else if (first >= S && (last <= E || (first == S && S == E))) {
        // The change lies inside the loop, so the start holds and the end moves: in loop 100..500,
        // inserting 50 gives 550 and removing 50 gives 450. The extra condition admits a
        // one-sample loop changed at its own position.
        E = kind == LoopInsert ? E + count : E - count;
        // Keeps the loop from collapsing: removing 100..500 from loop 100..500 leaves the end at
        // 100, raised to 101 before the clamp to the last sample.
        if (S == E) ++E;
        if (E >= L) E = lastSample;
    } else if (first >= E) {
        // The change lies behind the loop, so no field, play range or view needs updating.
        return;
    } else if (last <= S) {
        // The change lies wholly before the loop, so both points shift together: removing 200..500
        // turns 1000..2000 into 700..1700.
        if (kind == LoopInsert) {
            S += count;
            E += count;
        } else {
            S = S <= count ? 0 : S - count;
            E -= count;
        }
        if (E >= L) E = lastSample;
    } else if (first <= S) {
        // The range crosses the loop start. If it also covers the end, the loop becomes the whole
        // sound; otherwise it starts at 0 and the end moves by the count, so removing 50..200
        // turns 100..500 into 0..350.
        if (last >= E) {
            S = 0;
            E = lastSample;
        } else {
            S = 0;
            E = kind == LoopInsert ? E + count : E - count;
            if (E >= L) E = lastSample;
        }
    } else {
        // The range begins inside the loop and runs past its end: the start holds and the end goes
        // to the last sample.
        E = lastSample;
    }
    m_loop->Set(kLoopStart, S);
    m_loop->Set(kLoopEnd, E);
    if (CWnd* bar = ActiveLoopBar()) {
        // While this is set, the Apply methods do not copy field text back into the record, so
        // writing one field cannot be checked against a half-updated pair.
        m_loopBarUpdating = TRUE;
        SetFieldNumber(bar, IDC_KM_LOOPSTART, static_cast<LONG>(S));
        SetFieldNumber(bar, IDC_KM_LOOPEND, static_cast<LONG>(E));
        m_loopBarUpdating = FALSE;
    }
    if (m_playRange) {
        // The loop end is inclusive and the play range's stop is one past it: 100..499 plays as
        // 100..500. Widening before the addition avoids 32-bit overflow.
        LONGLONG start = S, stop = static_cast<LONGLONG>(E) + 1;
        m_playRange->SetRange(&start, &stop);
    }
    if (VDocPane* pane = GetMainWaveView()) {
        if (oldS != S)
            pane->InvalidateLoopStartMarker(TRUE), pane->InvalidateLoopStartMarker(FALSE);
        if (oldE != E) pane->InvalidateLoopEndMarker(TRUE), pane->InvalidateLoopEndMarker(FALSE);
    }
    UpdateAllViews(nullptr);
}

void CWavorin32Doc::RefreshLoopBar() {
    VLoopBarSite* site = GetLoopBarSite();
    if (!site) return;
    // The bar's state is refreshed even if its window does not exist; the rest needs the window.
    site->EnableBar();
    CWnd* bar = site->GetBarWindow();
    if (!bar || !bar->GetSafeHwnd()) return;
    DWORD L = m_stream ? m_stream->GetLength() : 0;
    DWORD S = 0, E = 0, note = 60;
    m_loopBarUpdating = TRUE;
    if (m_loop) {
        // A stored end beyond the sound is pulled back to the last sample in the record itself, so
        // the fields and play range below agree with it. An empty sound leaves it alone.
        if (m_loop->Get(kLoopEnd) >= L && L) m_loop->Set(kLoopEnd, L - 1);
        S = m_loop->Get(kLoopStart);
        E = m_loop->Get(kLoopEnd);
        note = m_loop->Get(kLoopRootNote);
    } else {
        // Without a record the selection supplies the points; an empty selection means the whole
        // sound, 0..999 for length 1000.
        GetSelectionRange(S, E);
        if (S == E && m_stream) S = 0, E = L ? L - 1 : 0;
        if (L && E >= L) E = L - 1;
    }
    // The record's own values are written without marking the document modified: only a
    // change the user makes does that.
    SetFieldNumber(bar, IDC_KM_LOOPEND, static_cast<LONG>(E));
    SetFieldNumber(bar, IDC_KM_LOOPSTART, static_cast<LONG>(S));
    SetFieldNumber(bar, IDC_KM_ROOTNOTE, static_cast<LONG>(note));
    m_loopBarUpdating = FALSE;
    // The shown defaults become the record, so the next refresh takes them from there instead of
    // from the selection.
    if (!m_loop) {
        NewLoopRecord(S, E);
        m_loop->Set(kLoopRootNote, note);
    }
    if (m_playRange) {
        LONGLONG start = S, stop = static_cast<LONGLONG>(E) + 1;
        m_playRange->SetRange(&start, &stop);
    }
}

void CWavorin32Doc::ApplyLoopStart() {
    CWnd* bar = ActiveLoopBar();
    if (!bar) return;
    VDocPane* pane = GetMainWaveView();
    // During a programmatic update just the marker repaint below runs; the record already holds
    // the value.
    if (!m_loopBarUpdating) {
        if (!m_loop) NewLoopRecord(0, 0);
        LONG value = GetFieldNumber(bar, IDC_KM_LOOPSTART);
        DWORD E = m_loop->Get(kLoopEnd);
        // Testing for a positive value first sends negative input to the clamp below, where the
        // unsigned cast would have made it look larger than the end. A start past the end is
        // refused and the stored value is put back.
        if (value > 0 && static_cast<DWORD>(value) > E) {
            MessageBeep(MB_ICONHAND);
            SetFieldNumber(bar, IDC_KM_LOOPSTART, static_cast<LONG>(m_loop->Get(kLoopStart)));
            return;
        }
        if (value < 0) {
            value = 0;
            SetFieldNumber(bar, IDC_KM_LOOPSTART, 0);
        }
        if (static_cast<DWORD>(value) != m_loop->Get(kLoopStart)) SetModifiedFlag(TRUE);
        m_loop->Set(kLoopStart, static_cast<DWORD>(value));
        if (m_playRange) {
            LONGLONG start = value;
            m_playRange->SetStart(&start);
        }
    }
    if (pane) pane->InvalidateLoopStartMarker(TRUE), pane->InvalidateLoopStartMarker(FALSE);
}

void CWavorin32Doc::ApplyLoopEnd() {
    CWnd* bar = ActiveLoopBar();
    if (!bar) return;
    VDocPane* pane = GetMainWaveView();
    if (!m_loopBarUpdating) {
        if (!m_loop) NewLoopRecord(0, 0);
        LONG value = GetFieldNumber(bar, IDC_KM_LOOPEND);
        DWORD S = m_loop->Get(kLoopStart);
        // A negative end is refused rather than clamped, unlike a negative start.
        if (value < 0 || static_cast<DWORD>(value) < S) {
            MessageBeep(MB_ICONHAND);
            SetFieldNumber(bar, IDC_KM_LOOPEND, static_cast<LONG>(m_loop->Get(kLoopEnd)));
            return;
        }
        DWORD L = m_stream ? m_stream->GetLength() : 0;
        // Too large a value is corrected, not refused: with length 1000, typing 5000 gives 999.
        if (L && static_cast<DWORD>(value) >= L) {
            value = static_cast<LONG>(L - 1);
            SetFieldNumber(bar, IDC_KM_LOOPEND, value);
        }
        if (static_cast<DWORD>(value) != m_loop->Get(kLoopEnd)) SetModifiedFlag(TRUE);
        m_loop->Set(kLoopEnd, static_cast<DWORD>(value));
        if (m_playRange) {
            LONGLONG stop = static_cast<LONGLONG>(value) + 1;
            m_playRange->SetStop(&stop);
        }
    }
    if (pane) pane->InvalidateLoopEndMarker(TRUE), pane->InvalidateLoopEndMarker(FALSE);
}

CString FormatNoteName(int note);

void CWavorin32Doc::ApplyRootNote() {
    CWnd* bar = ActiveLoopBar();
    if (!bar) return;
    // Just the low byte counts: 300 becomes 44 and -1 becomes 255, so the note name lookup gets no
    // negative number.
    DWORD value = static_cast<DWORD>(GetFieldNumber(bar, IDC_KM_ROOTNOTE)) & 0xFF;
    // Written ahead of the flag test, so the name can follow values set by code as well as typed
    // ones.
    bar->SetDlgItemText(IDC_KM_NOTENAME, FormatNoteName(static_cast<int>(value)));
    if (m_loopBarUpdating) return;
    if (!m_loop) NewLoopRecord(0, 0);
    if (value > 128) {
        value = 128;
        // Raised so that a change notification from the corrected field returns early instead of
        // storing the value a second time.
        m_loopBarUpdating = TRUE;
        SetFieldNumber(bar, IDC_KM_ROOTNOTE, 128);
        m_loopBarUpdating = FALSE;
    }
    if (value != m_loop->Get(kLoopRootNote)) SetModifiedFlag(TRUE);
    m_loop->Set(kLoopRootNote, value);
}

// The name of a MIDI note: its name in the octave and the octave number (note 60 is "C4").
CString FormatNoteName(int note) {
    static const char* const names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                          "F#", "G",  "G#", "A",  "A#", "B"};
    CString text;
    // Twelve notes make an octave and note 0 lies in octave -1: 61 gives index 1 and 61 / 12 - 1 =
    // 4, so "C#4". The note must not be negative.
    text.Format("%s%d", names[note % 12], note / 12 - 1);
    return text;
}

void CWavorin32Doc::ApplyFocusedLoopField() {
    CWnd* bar = ActiveLoopBar();
    if (!bar) return;
    CWnd* focus = CWnd::GetFocus();
    // Without a focused window the id is 0, which is meant to match none of the fields.
    UINT id = focus ? focus->GetDlgCtrlID() : 0;
    if (id == IDC_KM_LOOPSTART || id == IDC_KM_LOOPEND) {
        if (id == IDC_KM_LOOPSTART)
            ApplyLoopStart();
        else
            ApplyLoopEnd();
        // Looped playback is stopped and started again so that it runs with the new point.
        if (GetTransportState() == LoopPlaying) {
            OnStop();
            OnLoopPlayRepeat();
        }
    } else if (id == IDC_KM_ROOTNOTE) {
        ApplyRootNote();
    }
}

void CWavorin32Doc::OnApplyLoopField() {
    ApplyFocusedLoopField();
}
void CWavorin32Doc::OnRootNoteChange() {
    ApplyRootNote();
}

DWORD CWavorin32Doc::SnapToZeroCrossing(DWORD sample, BOOL backwards) {
    // The sample comes back unchanged when there is nothing to search in, and likewise when the
    // search fails.
    if (!m_sampleReader || !m_stream || !m_stream->GetFile()) return sample;
    VWaveFormat format;
    m_stream->GetFile()->GetFormat(format);
    // The search gets a window of a twentieth of a second, in samples: 2400 at 48000 per second.
    LONGLONG window = static_cast<LONGLONG>(format->nSamplesPerSec * 0.05);
    LONGLONG position = sample, result = sample;
    if (FAILED(
            m_sampleReader->FindZeroCrossing(&position, &result, backwards ? 1 : 0, 1, 0, &window)))
        return sample;
    return static_cast<DWORD>(result);
}

void CWavorin32Doc::SnapLoopPoint(BOOL startPoint, BOOL next) {
    if (!m_loop) NewLoopRecord(0, 0);
    DWORD point = m_loop->Get(startPoint ? kLoopStart : kLoopEnd);
    DWORD snapped = SnapToZeroCrossing(point, !next);
    if (CWnd* bar = ActiveLoopBar()) {
        UINT id = startPoint ? IDC_KM_LOOPSTART : IDC_KM_LOOPEND;
        SetFieldNumber(bar, id, static_cast<LONG>(snapped));
        // Paints the new number at once, before the point is applied.
        if (CWnd* field = bar->GetDlgItem(id)) field->UpdateWindow();
        if (startPoint)
            ApplyLoopStart();
        else
            ApplyLoopEnd();
    }
}

// The four snap commands differ in two flags: which loop point moves, and whether the search goes
// forwards.
void CWavorin32Doc::OnSnapStartPrevious() {
    SnapLoopPoint(TRUE, FALSE);
}
void CWavorin32Doc::OnSnapStartNext() {
    SnapLoopPoint(TRUE, TRUE);
}
void CWavorin32Doc::OnSnapEndPrevious() {
    SnapLoopPoint(FALSE, FALSE);
}
void CWavorin32Doc::OnSnapEndNext() {
    SnapLoopPoint(FALSE, TRUE);
}
