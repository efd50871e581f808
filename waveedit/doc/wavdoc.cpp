// The document's life cycle: construction, new, open, save (to a new file beside the target,
// renamed over it), serialization as an embedded object, the update hints and the undo list.
#include "wavdoc.h"

#include <afxext.h>
#include <afxpriv.h>

#include "audiostream.h"
#include "docstrings.h"
#include "filtergraph.h"
#include "prompt.h"
#include "srvritem.h"
#include "tempfile.h"
#include "transport.h"
#include "undo.h"
#include "vlevel.h"
#include "vsettings.h"

// Keeps one VAudioStream, its play graph and its transport in step as the document is made,
// loaded, changed and written. Code that replaces the stream deletes what SetStream returns. Work
// that may touch the graph's open file runs ReleasePlayGraph first, then BuildPlayGraph and, after
// a load or save, RequeryFileSource. Edits arrive as CUndo records through PushUndo, and a cursor
// into that list decides what undo and redo do and whether the document counts as modified. The
// transport document, the two bar sites, the default format and the disk space are shared by the
// documents of the process.
IMPLEMENT_DYNAMIC(VDocUpdate, CObject)
IMPLEMENT_DYNAMIC(VUpdateVisibleRange, VDocUpdate)
IMPLEMENT_DYNAMIC(VUpdateStartPos, VDocUpdate)
IMPLEMENT_DYNAMIC(VUpdateSelectedRange, VDocUpdate)
IMPLEMENT_DYNCREATE(CWavorin32Doc, COleServerDoc)

namespace {

LONG g_documentCount = 0;
// Not an owning pointer: the destructor clears it when the document it names goes away.
CWavorin32Doc* g_transportDocument = nullptr;
VLoopBarSite* g_loopBar = nullptr;
VToolBarSite* g_toolBar = nullptr;
// The static inside the function is built on first use, and returning a reference lets
// SetDefaultFormat assign to it in place.
VWaveFormat& DefaultFormat() {
    static VWaveFormat format(44000, 2, 16);
    return format;
}

// The status bar pane that shows the free space.
constexpr UINT kFreeSpacePane = 133;

// Does nothing when there is no main window, status bar or free-space pane, so PushUndo can call
// it without checking first.
void ShowFreeSpace(const CString& text) {
    CWnd* main = AfxGetMainWnd();
    if (!main) return;
    auto* bar = dynamic_cast<CStatusBar*>(main->GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE));
    if (!bar) return;
    int index = bar->CommandToIndex(kFreeSpacePane);
    if (index >= 0) bar->SetPaneText(index, text);
}

}  // namespace

BEGIN_MESSAGE_MAP(CWavorin32Doc, COleServerDoc)
ON_COMMAND(ID_KM_PLAY, OnPlay)
ON_COMMAND(ID_KM_PAUSE, OnPause)
ON_COMMAND(ID_KM_STOP, OnStop)
ON_COMMAND(ID_KM_RECORD, OnRecord)
ON_COMMAND(ID_KM_GOTOSTART, OnGoToStart)
ON_COMMAND(ID_KM_GOTOEND, OnGoToEnd)
ON_COMMAND(ID_KM_TOGGLEPLAY, OnTogglePlayStop)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnSelectAll)
ON_COMMAND(IDC_KM_LOOPATTACK, OnLoopPlayAttack)
ON_COMMAND(IDC_KM_LOOPREPEAT, OnLoopPlayRepeat)
ON_COMMAND(IDC_KM_SNAPSTARTPREV, OnSnapStartPrevious)
ON_COMMAND(IDC_KM_SNAPSTARTNEXT, OnSnapStartNext)
ON_COMMAND(IDC_KM_SNAPENDPREV, OnSnapEndPrevious)
ON_COMMAND(IDC_KM_SNAPENDNEXT, OnSnapEndNext)
ON_COMMAND(ID_KM_APPLYLOOPFIELD, OnApplyLoopField)
ON_EN_CHANGE(IDC_KM_ROOTNOTE, OnRootNoteChange)
END_MESSAGE_MAP()

// ---- Application-wide state ----

void CWavorin32Doc::SetLoopBarSite(VLoopBarSite* site) {
    g_loopBar = site;
}
VLoopBarSite* CWavorin32Doc::GetLoopBarSite() {
    return g_loopBar;
}
void CWavorin32Doc::SetToolBarSite(VToolBarSite* site) {
    g_toolBar = site;
}
VToolBarSite* CWavorin32Doc::GetToolBarSite() {
    return g_toolBar;
}
void CWavorin32Doc::SetDefaultFormat(const VWaveFormat& format) {
    DefaultFormat() = format;
}
VWaveFormat CWavorin32Doc::GetDefaultFormat() {
    return DefaultFormat();
}
DiskSpace& CWavorin32Doc::GetDiskSpace() {
    static DiskSpace space;
    return space;
}
LONG CWavorin32Doc::GetDocumentCount() {
    return g_documentCount;
}
void CWavorin32Doc::ResetDocumentCount() {
    g_documentCount = 0;
}
CWavorin32Doc* CWavorin32Doc::GetTransportDocument() {
    return g_transportDocument;
}

void CWavorin32Doc::SetTransportDocument(CWavorin32Doc* document, BOOL stopPrevious) {
    // OnStop runs while g_transportDocument still names the previous owner. Setting the same
    // document again stops nothing, while passing null with stopPrevious stops the current owner.
    if (g_transportDocument && g_transportDocument != document && stopPrevious)
        g_transportDocument->OnStop();
    g_transportDocument = document;
}

CWavorin32Doc* CWavorin32Doc::GetActiveWaveDoc() {
    CWnd* main = AfxGetMainWnd();
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    if (!frame) return nullptr;
    CFrameWnd* active = frame;
    // In an MDI frame the document belongs to the active child, and with no child open there is
    // none. Any other frame is asked for its document directly.
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame)) {
        active = mdi->MDIGetActive();
        if (!active) return nullptr;
    }
    return dynamic_cast<CWavorin32Doc*>(active->GetActiveDocument());
}

// ---- Construction ----

CWavorin32Doc::CWavorin32Doc() {
    EnableCompoundFile();
    EnableAutomation();
    ::InterlockedIncrement(&g_documentCount);
    // Keeps the application from shutting down while this document lives; the destructor's
    // AfxOleUnlockApp is the matching call.
    AfxOleLockApp();
    // Without COM (a document made outside the application) the document has no graph, which
    // every transport operation treats as "nothing to play".
    try {
        m_playGraph = std::make_unique<CFilterGraph>();
    } catch (CException* e) {
        e->Delete();
    }
    // The transport is made even when the graph could not be, so the destructor can call Stop on
    // it without a null test.
    m_transport = std::make_unique<VWV32GraphXport>(this, AfxGetMainWnd());
    if (m_playGraph) m_transport->AttachGraph(m_playGraph.get());
}

CWavorin32Doc::~CWavorin32Doc() {
    ::InterlockedDecrement(&g_documentCount);
    AfxOleUnlockApp();
    // Stop needs a live transport, so this comes before the reset below. Clearing the pointer
    // keeps a later SetTransportDocument from calling OnStop on a deleted document.
    if (g_transportDocument == this) {
        m_transport->Stop();
        g_transportDocument = nullptr;
    }
    // The transport goes first so that no tick reaches the graph or the views meanwhile.
    m_transport.reset();
    m_loop.reset();
    // The graph may hold the stream's file open, so it is released before the stream is deleted.
    ReleasePlayGraph();
    delete SetStream(nullptr);
    m_playGraph.reset();
    for (CUndo* record : m_undo) delete record;
    m_undo.clear();
    if (g_toolBar) {
        g_toolBar->UpdateSelectionButtons(GetActiveWaveDoc());
        g_toolBar->UpdateEffectButtons(GetActiveWaveDoc());
    }
}

// ---- Stream, views and frame ----

VAudioStream* CWavorin32Doc::SetStream(VAudioStream* stream) {
    // Ownership of the old stream passes to the caller. In "delete SetStream(new ...)" the new
    // stream is built first, so if its constructor throws, the old one stays in place.
    VAudioStream* previous = m_stream;
    m_stream = stream;
    return previous;
}

void CWavorin32Doc::OnStreamSwapped() {
    if (!m_playGraph) return;
    ReleasePlayGraph();
    if (m_stream && m_stream->GetFile()) BuildPlayGraph();
    // Only the overview is told to show the whole new length; the hint goes straight to that view,
    // so the waveform pane keeps its visible range. VDocPane is not a CView, hence the
    // dynamic_cast across to the view's other base.
    if (VDocPane* overview = GetOverView(); overview && m_stream) {
        VUpdateVisibleRange hint(0, m_stream->GetLength());
        SendHint(&hint, dynamic_cast<CView*>(overview));
    }
}

VDocPane* CWavorin32Doc::GetMainWaveView() {
    for (POSITION pos = GetFirstViewPosition(); pos;)
        if (auto* pane = dynamic_cast<VDocPane*>(GetNextView(pos)); pane && pane->IsMainPane())
            return pane;
    return nullptr;
}

VDocPane* CWavorin32Doc::GetOverView() {
    for (POSITION pos = GetFirstViewPosition(); pos;)
        if (auto* pane = dynamic_cast<VDocPane*>(GetNextView(pos)); pane && !pane->IsMainPane())
            return pane;
    return nullptr;
}

CWnd* CWavorin32Doc::GetDocFrame() {
    // The frame is the window two levels above the waveform pane; a missing pane or parent gives
    // null.
    auto* view = dynamic_cast<CWnd*>(GetMainWaveView());
    CWnd* parent = view ? view->GetParent() : nullptr;
    return parent ? parent->GetParent() : nullptr;
}

BOOL CWavorin32Doc::GetSelectionRange(DWORD& first, DWORD& last) {
    // Both outputs are set before the pane is looked up, so a caller that ignores FALSE still
    // reads an empty selection at 0.
    first = last = 0;
    VDocPane* pane = GetMainWaveView();
    if (!pane) return FALSE;
    pane->GetSelection(first, last);
    return TRUE;
}

DWORD CWavorin32Doc::GetStartPosition() {
    VDocPane* pane = GetMainWaveView();
    return pane ? pane->GetPanePlayPosition() : 0;
}

void CWavorin32Doc::ApplySelection(DWORD first, DWORD last, WORD detail1, WORD detail2) {
    for (VDocPane* pane : {GetMainWaveView(), GetOverView()})
        if (pane) pane->SetSelection(first, last, 0, detail1, detail2);
}

void CWavorin32Doc::ApplyPlayPosition(DWORD position) {
    for (VDocPane* pane : {GetMainWaveView(), GetOverView()})
        if (pane) pane->SetPlayPosition(position);
}

CFilterGraph* CWavorin32Doc::GetGraph() {
    return m_playGraph.get();
}

void CWavorin32Doc::InvalidateViews() {
    for (POSITION pos = GetFirstViewPosition(); pos;) GetNextView(pos)->Invalidate();
}

// ---- Hints ----

void CWavorin32Doc::SendHint(VDocUpdate* hint, CView* view) {
    // Either way the views run before this returns, which is why callers may pass a hint that
    // lives on their own stack.
    if (view)
        view->OnUpdate(nullptr, 0, hint);
    else
        UpdateAllViews(nullptr, 0, hint);
}

void CWavorin32Doc::BroadcastStartPosition(DWORD position, BOOL resetMeters) {
    VUpdateStartPos hint(position);
    SendHint(&hint);
    if (g_toolBar) {
        if (resetMeters) g_toolBar->ShowLevels(0, 0);
        g_toolBar->ShowTime(position, this);
    }
}

// ---- Modified flag ----

BOOL CWavorin32Doc::IsModified() {
    // Reads the flag alone, where the base class would also ask the document's OLE items.
    return m_bModified;
}

void CWavorin32Doc::SetModifiedFlag(BOOL modified) {
    m_bModified = modified;
    if (g_toolBar) g_toolBar->EnableSaveButton(modified);
}

void CWavorin32Doc::NotifyItemsChanged() {
    // Only an embedded document has a container that must be told to refresh its picture of the
    // object.
    if (IsEmbedded()) NotifyChanged();
}

// ---- Undo list ----

void CWavorin32Doc::PushUndo(CUndo* record) {
    DiskSpace& space = GetDiskSpace();
    // A new edit makes the undone records unreachable, so they go first. With 5 records and the
    // cursor at 3, the fifth and then the fourth are deleted, leaving 3. The document owns its
    // records, including the one passed in.
    while (static_cast<int>(m_undo.size()) > m_undoCursor) {
        CUndo* tail = m_undo.back();
        m_undo.pop_back();
        // The size is read before the delete, and the space the record took is counted as free
        // again.
        space.AdjustFreeBytes(tail->GetSize());
        delete tail;
    }
    VSectionDefault defaults;
    // A setting of 0 or less still keeps one record. With a limit of 3 and 3 records in the list,
    // the oldest is dropped and the new one brings the count back to 3.
    LONG limit = std::max<LONG>(1, defaults.GetUndoSize());
    if (static_cast<LONG>(m_undo.size()) >= limit) {
        CUndo* oldest = m_undo.front();
        m_undo.erase(m_undo.begin());
        space.AdjustFreeBytes(oldest->GetSize());
        delete oldest;
        // The head no longer stands for the saved file.
        m_headDropped = TRUE;
    }
    // The cast comes before the minus sign so that an unsigned size cannot wrap into a huge
    // positive number.
    space.AdjustFreeBytes(-static_cast<LONGLONG>(record->GetSize()));
    m_undo.push_back(record);
    m_undoCursor = static_cast<int>(m_undo.size());
    if (g_toolBar) g_toolBar->UpdateUndoButtons(this);
    // One text serves both the warning and the status bar. The threshold below is worked out in 64
    // bits, since 5000 MB is 5,242,880,000 bytes and would not fit in 32; a setting of 0 turns the
    // warning off.
    CString text = space.FormatFreeBytes();
    // LowDiskSize counts megabytes, as the preferences page labels it.
    if (space.freeBytes <
        static_cast<ULONGLONG>(std::max<LONG>(0, defaults.GetLowDiskSize())) * 1024 * 1024) {
        CString message = KmLoadString(IDS_KM_LOW_DISK);
        message.Replace("%1", text);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    ShowFreeSpace(text);
}

void CWavorin32Doc::UndoEdit() {
    if (!CanUndo()) return;
    // The cursor counts the applied records, so at 3 this undoes m_undo[2]. It moves only
    // afterwards, so an exception from Undo leaves it where it was.
    m_undo[m_undoCursor - 1]->Undo(this);
    --m_undoCursor;
    // Back at 0 the sound matches the saved file, unless a record was dropped from the front: then
    // the edits it held can no longer be undone and the document stays modified.
    SetModifiedFlag(m_undoCursor != 0 || m_headDropped);
    NotifyItemsChanged();
    if (g_toolBar) g_toolBar->UpdateUndoButtons(this);
}

void CWavorin32Doc::RedoEdit() {
    if (!CanRedo()) return;
    // The reverse of UndoEdit: the cursor goes from 2 to 3 and m_undo[2] is applied again.
    ++m_undoCursor;
    m_undo[m_undoCursor - 1]->Redo(this);
    if (g_toolBar) g_toolBar->UpdateUndoButtons(this);
    SetModifiedFlag(TRUE);
    NotifyItemsChanged();
}

BOOL CWavorin32Doc::CanUndo() const {
    return !m_undo.empty() && m_undoCursor > 0;
}
BOOL CWavorin32Doc::CanRedo() const {
    return !m_undo.empty() && m_undoCursor < static_cast<int>(m_undo.size());
}

void CWavorin32Doc::ClearUndo() {
    // After a save the current sound is the saved one, so the list restarts at 0 and the
    // dropped-head mark is cleared with it.
    for (CUndo* record : m_undo) delete record;
    m_undo.clear();
    m_undoCursor = 0;
    m_headDropped = FALSE;
    if (g_toolBar) g_toolBar->UpdateUndoButtons(this);
}

// ---- New, open ----

BOOL CWavorin32Doc::OnNewDocument() {
    // A document that already has a stream keeps it, along with its format and loop record; only
    // the loop bar is disabled.
    if (!m_stream) {
        if (!COleServerDoc::OnNewDocument()) return FALSE;
        m_format = DefaultFormat();
        delete SetStream(new VAudioStream(this, m_format));
        BuildPlayGraph();
        m_loop.reset();
    }
    if (g_loopBar) g_loopBar->DisableBar();
    return TRUE;
}

BOOL CWavorin32Doc::OnOpenDocument(LPCSTR path) {
    // The old stream goes before anything is read, so a failed open does not bring it back.
    delete SetStream(nullptr);
    if (!path || !*path) {
        // For an embedded object the base class loads from storage and calls Serialize, which sets
        // the stream and builds the graph.
        if (!COleServerDoc::OnOpenDocument(path)) return FALSE;
    } else {
        try {
            delete SetStream(new VAudioStream(this, path));
            m_stream->GetFile()->GetFormat(m_format);
            // Sound that is not PCM is edited as 16-bit samples at the same rate and channel
            // count. m_format is left alone and still describes the file's own format, so
            // WriteSavedFile sees the difference and converts back.
            if (m_format->wFormatTag != WAVE_FORMAT_PCM) {
                try {
                    // A failed HRESULT is turned into an exception so that both kinds of failure
                    // reach the one handler below.
                    HRESULT hr = m_stream->ConvertToFormat(
                        VWaveFormat(m_format->nSamplesPerSec, m_format->nChannels, 16));
                    if (FAILED(hr)) AfxThrowOleException(hr);
                } catch (CException* e) {
                    e->ReportError(MB_OK);
                    e->Delete();
                    // The user's file is not the editor's to delete: only let go of it.
                    m_stream->SetFile(nullptr);
                    return FALSE;
                }
            }
            // A failed play-graph build leaves the stream's file alone: after an open it is
            // the user's own file.
            BuildPlayGraph();
            m_loop.reset(m_stream->GetFile()->ReadLoopChunk());
            if (!m_loop) {
                // Without a loop chunk the loop covers the whole sound. Its end is inclusive, so
                // 1000 frames give 0..999, and an empty or unreadable count gives 0..0.
                LONG frames = m_stream->GetFile()->GetFrameCount(FALSE);
                NewLoopRecord(0, frames > 0 ? static_cast<DWORD>(frames - 1) : 0);
            }
        } catch (CUserException* e) {
            // CUserException derives from CException, so it must be caught first; it ends the open
            // without a message box.
            e->Delete();
            return FALSE;
        } catch (CException* e) {
            e->ReportError(MB_OK);
            e->Delete();
            return FALSE;
        }
    }
    RequeryFileSource();
    // A machine without an output device can still open and edit files; any other failure to build
    // the graph refuses the open.
    return m_playGraphResult == S_OK || m_playGraphResult == KM_E_NO_WAVE_OUT;
}

// ---- Save ----

BOOL CWavorin32Doc::OnSaveDocument(LPCSTR path) {
    // An embedded object is stored in its container's storage by the base class, not as a wave
    // file.
    if (IsEmbedded()) return COleServerDoc::OnSaveDocument(path);
    if (!m_stream || !m_stream->GetFile()) return FALSE;
    CString target = path;
    BOOL written = FALSE;
    try {
        written = WriteSavedFile(target);
    } catch (CException* e) {
        e->ReportError(MB_OK);
        e->Delete();
        written = FALSE;
    }
    if (!written) {
        CString message;
        message.Format(KmLoadString(IDS_KM_WRITE_FAILED), static_cast<LPCSTR>(target));
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Reached only after a successful write, so a failed save keeps both the undo list and the
    // modified flag.
    RecordSavedPath(target);
    ClearUndo();
    SetModifiedFlag(FALSE);
    KmTestHold("saved");
    return TRUE;
}

namespace {

// Copies the bytes from begin up to but not including end, to wherever the output now stands.
// 150000 bytes go as 65536, 65536 and 18928. end must not be below begin, as the unsigned
// difference would wrap.
void CopyBytes(CFile& from, CFile& to, ULONGLONG begin, ULONGLONG end) {
    std::vector<BYTE> buffer(1 << 16);
    from.Seek(static_cast<LONGLONG>(begin), CFile::begin);
    for (ULONGLONG left = end - begin; left;) {
        UINT count = static_cast<UINT>(std::min<ULONGLONG>(left, buffer.size()));
        UINT got = from.Read(buffer.data(), count);
        // A short read is an error, so a truncated source cannot pass for a complete save.
        if (got != count) AfxThrowFileException(CFileException::endOfFile);
        to.Write(buffer.data(), got);
        left -= got;
    }
}

void WriteDwordTo(CFile& file, DWORD value) {
    // RIFF numbers are stored low byte first: 0x12345678 is written as 78 56 34 12.
    BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                 static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    file.Write(b, 4);
}

}  // namespace

BOOL CWavorin32Doc::WriteSavedFile(const CString& target) {
    // The sound in the document's format: the stream's own file, or a converted copy of it.
    std::unique_ptr<VWaveFile> converted;
    VWaveFile* source = m_stream->GetFile();
    VWaveFormat current;
    source->GetFormat(current);
    // They differ when the file was converted on opening or the document's format was changed
    // since. The converted copy is a temporary file that dropConverted removes.
    if (current != m_format) {
        VWaveFile* made = nullptr;
        HRESULT hr = m_stream->ConvertToFormat(m_format, &made);
        if (FAILED(hr) || !made) return FALSE;
        converted.reset(made);
        source = made;
    }
    auto dropConverted = [&] {
        if (!converted) return;
        // The path is copied first because the object is destroyed to close the file, and an open
        // file might not be deletable.
        CString name = converted->GetPath();
        converted.reset();
        DeleteFileA(name);
    };

    CString sibling = BeginSaveBeside(target);
    BOOL ok = FALSE;
    try {
        // A second reader on the same file leaves the stream's own read position alone. It denies
        // nothing to others, because the stream or the graph may have the file open.
        VWaveFile in(source->GetPath(), CFile::modeRead | CFile::shareDenyNone);
        if (!in.IsOpen() && !in.Reopen(CFile::modeRead | CFile::shareDenyNone))
            AfxThrowFileException(CFileException::fileNotFound, -1, source->GetPath());
        CFile out(sibling, CFile::typeBinary | CFile::modeCreate | CFile::modeWrite);
        // The size field starts as zero and is filled in at offset 4 once the total length is
        // known.
        out.Write("RIFF\0\0\0\0WAVE", 12);
        in.Rewind();
        if (!in.FindChunk(kWave, kRiff)) ThrowNotWave();
        // Every chunk of the form but an old "smpl", then the loop record's chunk at its size.
        DWORD id = 0, kind = 0;
        for (BOOL more = in.DescendFirst(id, kind); more; more = in.DescendNext(id, kind)) {
            // The old chunk is skipped even when m_loop is null, so a discarded loop record also
            // disappears from the saved file.
            if (id == kSmpl && kind == 0) continue;
            const ChunkRecord& chunk = in.Current();
            // Steps back from the data to the chunk's start: 8 bytes for the id and size, 12 when
            // a list type follows them. Plain data at 44 thus gives 36.
            ULONGLONG begin = chunk.dataPosition - (kind ? 12 : 8);
            // RIFF chunks start on even offsets, so a 5-byte body takes 6. If the source ends
            // without its last pad byte, only the data is copied and the pad is written
            // separately.
            ULONGLONG end = chunk.End() + (chunk.dataSize & 1);
            if (end > in.GetLength()) end = chunk.End();
            CopyBytes(*in.GetCFile(), out, begin, end);
            if (end == chunk.End() && (chunk.dataSize & 1)) out.Write("", 1);
        }
        if (m_loop) {
            VWaveFormat saved;
            source->GetFormat(saved);
            // The sample period in nanoseconds, from the rate of the sound being written: 44100 Hz
            // gives 22675. The test avoids a division by zero.
            m_loop->Set(kLoopPeriod,
                        saved->nSamplesPerSec ? 1000000000u / saved->nSamplesPerSec : 0);
            m_loop->Set(kLoopCount, 1);
            const auto& image = m_loop->image;
            out.Write("smpl", 4);
            WriteDwordTo(out, static_cast<DWORD>(image.size()));
            out.Write(image.data(), static_cast<UINT>(image.size()));
            if (image.size() & 1) out.Write("", 1);
        }
        ULONGLONG length = out.GetLength();
        out.Seek(4, CFile::begin);
        // The RIFF size leaves out the 8 bytes of id and size themselves, so a 1000-byte file
        // records 992.
        WriteDwordTo(out, static_cast<DWORD>(length - 8));
        out.Flush();
        // Closed here and not left to the destructor, so that a failed close throws before ok is
        // set and the file is free to be renamed.
        out.Close();
        in.Close();
        ok = TRUE;
        KmTestHold("save");
    } catch (CException* e) {
        e->Delete();
        ok = FALSE;
    }
    dropConverted();
    if (ok) {
        // The play graph may hold the target open (saving over the document's own file).
        ReleasePlayGraph();
        ok = MoveFileExA(sibling, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        // Runs whether or not the rename worked, because the graph was released above and the
        // document still needs one to play.
        BuildPlayGraph();
        RequeryFileSource();
    }
    if (!ok) DeleteFileA(sibling);
    EndSaveBeside(ok);
    return ok;
}

// The leading :: picks the free function of the same name; without it the method would call
// itself.
void CWavorin32Doc::RecordSavedPath(const CString& path) {
    ::RecordSavedPath(path);
}

// An empty path asks the user for a name. With replace FALSE a copy is written and the document
// keeps its own path.
BOOL CWavorin32Doc::DoSave(LPCSTR path, BOOL replace) {
    CString name = path ? path : "";
    BOOL prompted = name.IsEmpty();
    if (prompted) {
        name = GetFileNameOfPath(GetPathName());
        if (replace && name.IsEmpty()) {
            name = GetTitle();
            // Turns an untitled document's title into a usable file name by cutting at the first
            // awkward character: "Sound #1" becomes "Sound". A backslash at index 2, as in "C:\",
            // marks a path, which is not cut.
            int cut = name.FindOneOf(" #%;/\\");
            if (cut == 2 && name[cut] == '\\') cut = -1;
            if (cut >= 0) name = name.Left(cut);
            CString extension;
            if (CDocTemplate* t = GetDocTemplate();
                t && t->GetDocString(extension, CDocTemplate::filterExt))
                name += extension;
        }
        if (!PromptFileName(m_format, name, replace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                            OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, GetDocTemplate()))
            return FALSE;
    }
    // Must be asked before saving, since afterwards it could not tell a file this save made from
    // one that was already there.
    BOOL existed = FileExists(name);
    CWaitCursor wait;
    if (!OnSaveDocument(name)) {
        // Only a file this save made goes; a file that was there stays.
        if (prompted && !existed && name.CompareNoCase(GetPathName()) != 0) DeleteFileA(name);
        return FALSE;
    }
    if (replace) SetPathName(name);
    return TRUE;
}

BOOL CWavorin32Doc::DoFileSave() {
    CString path = GetPathName();
    DWORD attributes = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (AfxMessageBox(KmLoadString(IDS_KM_READ_ONLY), MB_OKCANCEL | MB_ICONEXCLAMATION) ==
            IDCANCEL)
            return FALSE;
    }
    // No path, a file that has vanished and a read-only file all end in the name prompt, which the
    // null path brings up.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return DoSave(nullptr);
    return DoSave(path);
}

void CWavorin32Doc::Serialize(CArchive& ar) {
    COleServerDoc::Serialize(ar);
    if (ar.IsStoring()) {
        // The graph may hold the stream's file open, so it is let go while the stream is stored
        // and built again below.
        ReleasePlayGraph();
        if (m_stream) m_stream->Serialize(ar);
    } else {
        // Loading fills a separate stream that replaces the current one only on success; on an
        // exception it is deleted and the document keeps what it had.
        auto* stream = new VAudioStream(this);
        try {
            stream->Serialize(ar);
        } catch (CException*) {
            delete stream;
            throw;
        }
        delete SetStream(stream);
        if (stream->GetFile()) stream->GetFile()->GetFormat(m_format);
    }
    BuildPlayGraph();
    RequeryFileSource();
}

COleServerItem* CWavorin32Doc::OnGetEmbeddedItem() {
    return new CWavorin32SrvrItem(this);
}

void CWavorin32Doc::OnSetItemRects(LPCRECT position, LPCRECT clip) {
    COleServerDoc::OnSetItemRects(position, clip);
}
