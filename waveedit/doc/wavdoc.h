// The wave editor's document: one sound file held as a VAudioStream, the format it is saved
// in, the one filter graph that plays or records it, its transport, the undo list and the
// loop record (an image of the file's "smpl" chunk with one loop). Views, the tool bar, the
// loop bar and the main frame change the sound only through the edit entry points here; the
// document tells the views what changed through the update hints below.
#pragma once
#include <afxole.h>
#include <afxwin.h>

#include <memory>
#include <vector>

#include "kmapi.h"
#include "vutil.h"
#include "vwavefile.h"

class VAudioStream;
class CFilterGraph;
class CUndo;
class CWavorin32Doc;
class CView;
class VWV32GraphXport;
struct IVLevelMeter;
struct IVPlayRange;
struct IVSampleReader;

// ---- Update hints (the hint object of UpdateAllViews / CView::OnUpdate) ----

class KM_API VDocUpdate : public CObject {
    DECLARE_DYNAMIC(VDocUpdate)
};
// The views are to show first..last.
class KM_API VUpdateVisibleRange : public VDocUpdate {
    DECLARE_DYNAMIC(VUpdateVisibleRange)
  public:
    VUpdateVisibleRange(DWORD f, DWORD l) : first(f), last(l) {}
    DWORD first, last;
};
// The play cursor's rest position is now here.
class KM_API VUpdateStartPos : public VDocUpdate {
    DECLARE_DYNAMIC(VUpdateStartPos)
  public:
    explicit VUpdateStartPos(DWORD p) : position(p) {}
    DWORD position;
};
// The selection is now first..last.
class KM_API VUpdateSelectedRange : public VDocUpdate {
    DECLARE_DYNAMIC(VUpdateSelectedRange)
  public:
    VUpdateSelectedRange(DWORD f, DWORD l) : first(f), last(l) {}
    DWORD first, last;
};

// ---- Transport state of a document (graph state combined with the play mode) ----

enum TransportState : LONG {
    Stopped = 0,
    PlayPaused = 1,
    Playing = 2,
    StateUnknown = 3,
    RecordStandby = 4,
    Recording = 5,
    LoopPlaying = 6,
};

// Document commands and controls.
constexpr UINT ID_KM_PLAY = 32773, ID_KM_PAUSE = 32774, ID_KM_STOP = 32775, ID_KM_RECORD = 32776,
               ID_KM_GOTOSTART = 32777, ID_KM_GOTOEND = 32778, ID_KM_TOGGLEPLAY = 32791,
               ID_KM_APPLYLOOPFIELD = 32808;
constexpr UINT IDC_KM_LOOPATTACK = 1062, IDC_KM_LOOPREPEAT = 1063, IDC_KM_SNAPSTARTPREV = 1064,
               IDC_KM_SNAPSTARTNEXT = 1065, IDC_KM_SNAPENDPREV = 1070, IDC_KM_SNAPENDNEXT = 1071;
// Loop bar fields: start, end, root note, and the root note's name.
constexpr UINT IDC_KM_LOOPSTART = 1061, IDC_KM_LOOPEND = 1069, IDC_KM_ROOTNOTE = 1010,
               IDC_KM_NOTENAME = 1076;
// Messages posted to the main window: a document's graph completed or aborted (wParam the
// document); the clipboard player's graph completed or aborted.
constexpr UINT WM_KM_GRAPHDONE = 0x468, WM_KM_CLIPDONE = 0x469;
// Boxes a transport's timer thread hands to the user-interface thread: the system's text for
// a failed graph (wParam the HRESULT), and an OLE event's text (lParam a new CString the
// handler deletes).
constexpr UINT WM_KM_GRAPHERROR = 0x46A, WM_KM_GRAPHTEXT = 0x46B;

// The loop record (VLoopRecord, the body of a "smpl" chunk with one loop): offsets of the
// fields the document keeps.
constexpr size_t kLoopPeriod = 8, kLoopRootNote = 12, kLoopCount = 28, kLoopStart = 44,
                 kLoopEnd = 48;

enum LoopAdjustKind : int { LoopInsert = 0, LoopRemoval = 1, LoopCrop = 2 };

// ---- What the document needs of its panes and of the main frame's bars ----

// The document's side of a pane (the waveform pane and the overview): the base view of both
// derives from it, so the document finds its panes among its views by this type.
class KM_API VDocPane {
  public:
    virtual ~VDocPane() = default;
    // True for the waveform pane, false for the overview.
    virtual BOOL IsMainPane() const = 0;
    virtual LONG GetSelection(DWORD& first, DWORD& last) const = 0;
    virtual void SetSelection(DWORD first, DWORD last, int mode, DWORD extra1 = 0,
                              DWORD extra2 = 0) = 0;
    // The play cursor's rest position (where stop puts it back).
    virtual DWORD GetPaneStartPosition() const = 0;
    virtual void SetStartPosition(DWORD pos) = 0;
    // The last play position the transport reported; SetPlayPosition moves the cursor (called
    // from the transport's timer thread too, under the pane's paint lock).
    virtual DWORD GetPanePlayPosition() const = 0;
    virtual void SetPlayPosition(DWORD pos) = 0;
    // The waveform pane's loop flags: the band of the stored column (useStored) or of the
    // loop bar's field.
    virtual void InvalidateLoopStartMarker(BOOL) {}
    virtual void InvalidateLoopEndMarker(BOOL) {}
};

// The loop bar (dialog bar with fields 1061, 1069, 1010 and the static 1076). The bar
// registers itself with CWavorin32Doc::SetLoopBarSite when it is created and clears it when
// it goes; without one the loop operations keep the record and touch no window.
class KM_API VLoopBarSite {
  public:
    virtual ~VLoopBarSite() = default;
    virtual CWnd* GetBarWindow() = 0;
    // The document the bar serves (set when a pane of the document gets the focus).
    virtual CWavorin32Doc* GetBarDocument() = 0;
    virtual void SetBarDocument(CWavorin32Doc* document) = 0;
    virtual BOOL IsBarShown() = 0;
    virtual BOOL IsBarEnabled() = 0;
    virtual void EnableBar() = 0;
    // Controls disabled and the start, end and root-note fields emptied.
    virtual void DisableBar() = 0;
};

// The skinned tool bar; registered by the main frame when it has one.
class KM_API VToolBarSite {
  public:
    virtual ~VToolBarSite() = default;
    virtual void EnableSaveButton(BOOL enable) = 0;
    virtual void UpdateUndoButtons(CWavorin32Doc* document) = 0;
    virtual void UpdatePasteButtons(CWavorin32Doc* document) = 0;
    virtual void UpdateAllButtons(CWavorin32Doc* document) = 0;
    virtual void UpdateSelectionButtons(CWavorin32Doc* document) = 0;
    virtual void UpdateEffectButtons(CWavorin32Doc* document) = 0;
    virtual void ShowLevels(LONG left, LONG right) = 0;
    virtual void ShowTime(DWORD sample, CWavorin32Doc* document) = 0;
    virtual void TogglePlayStop() = 0;
    // While set, the meters show levels without any document (the clipboard's playback).
    virtual void SetLevelsAlways(BOOL) {}
};

class CWavorin32SrvrItem;

class KM_API CWavorin32Doc : public COleServerDoc {
    DECLARE_DYNCREATE(CWavorin32Doc)
  public:
    CWavorin32Doc();
    ~CWavorin32Doc() override;
    CWavorin32Doc(const CWavorin32Doc&) = delete;
    CWavorin32Doc& operator=(const CWavorin32Doc&) = delete;

    // ---- Framework overrides ----
    void Serialize(CArchive& ar) override;
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL modified = TRUE) override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnSaveDocument(LPCSTR path) override;
    BOOL DoSave(LPCSTR path, BOOL replace = TRUE) override;
    BOOL DoFileSave() override;
    void OnSetItemRects(LPCRECT position, LPCRECT clip) override;

    // ---- Stream, views, frame ----
    VAudioStream* GetStream() const { return m_stream; }
    // Stores the new stream and returns the previous one (the caller disposes of it).
    VAudioStream* SetStream(VAudioStream* stream);
    // The stream replaced its file: the play graph is built again over the new one.
    virtual void OnStreamSwapped();
    // The first waveform pane and the first overview among the views; none without one.
    VDocPane* GetMainWaveView();
    VDocPane* GetOverView();
    // The frame window of the document's views; none when it has none yet.
    virtual CWnd* GetDocFrame();
    // The active MDI child's (or in-place frame's) document when it is a wave document.
    static CWavorin32Doc* GetActiveWaveDoc();
    const VWaveFormat& GetFormat() const { return m_format; }
    void SetFormat(const VWaveFormat& format) { m_format = format; }

    // ---- View state (undo records capture and restore it) ----
    // The main wave view's selection; false without a main wave view.
    virtual BOOL GetSelectionRange(DWORD& first, DWORD& last);
    // The main wave view's play position; 0 without a view.
    virtual DWORD GetStartPosition();
    // Sets the selection and play position of the main wave view and the overview.
    virtual void ApplySelection(DWORD first, DWORD last, WORD detail1, WORD detail2);
    virtual void ApplyPlayPosition(DWORD position);
    // The loop bar's start and end fields as numbers (the loop record's points while no loop
    // bar serves the document); false with neither.
    virtual BOOL GetLoopFields(LONG& start, LONG& end);
    // The loop bar's fields set to start..end and taken into the loop record.
    virtual void ApplyLoop(LONG start, LONG end);
    // The graph the document plays through, lent to effect runs; none: they make their own.
    virtual CFilterGraph* GetGraph();
    // Every view redrawn after an undo.
    virtual void InvalidateViews();

    // ---- Hints ----
    // To one view directly when given, else to all views.
    void SendHint(VDocUpdate* hint, CView* view = nullptr);
    // VUpdateStartPos to all views; the tool bar's time display follows (meters reset on request).
    void BroadcastStartPosition(DWORD position, BOOL resetMeters);

    // ---- Undo list ----
    void PushUndo(CUndo* record);
    void UndoEdit();
    void RedoEdit();
    BOOL CanUndo() const;
    BOOL CanRedo() const;
    // Records in the list and the cursor (0 = at the head, n = after the n-th record).
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetUndoCursor() const { return m_undoCursor; }

    // ---- Edit entry points: first..last is the main wave view's selection (first == last is
    // empty). E_FAIL without a stream, S_OK otherwise. ----
    HRESULT CopyRange(DWORD first, DWORD last);
    HRESULT DragRange(DWORD first, DWORD last);
    HRESULT DeleteRange(DWORD first, DWORD last);
    HRESULT CutRange(DWORD first, DWORD last);
    HRESULT CropRange(DWORD first, DWORD last);
    // Replaces first..last by the clipboard's audio, or by the file when one is given.
    HRESULT PasteRange(DWORD first, DWORD last, LPCSTR file = nullptr);
    HRESULT MixPasteRange(DWORD first, DWORD last);
    HRESULT InsertSilence(DWORD first, DWORD last);
    HRESULT EraseRange(DWORD first, DWORD last);
    // With a page class the effect runs through its property page; GUID_NULL runs it directly.
    HRESULT ApplyEffect(DWORD first, DWORD last, REFCLSID filter, REFCLSID page);
    HRESULT FadeRange(DWORD first, DWORD last, BOOL fadeIn);
    HRESULT RemoveDcOffset(DWORD first, DWORD last);
    HRESULT NormalizeRange(DWORD first, DWORD last);
    HRESULT SelectAll();

    // ---- Loop record ----
    VLoopRecord* GetLoopRecord() const { return m_loop.get(); }
    // The loop's start and end (inclusive); false without a loop record.
    BOOL GetLoopPoints(DWORD& start, DWORD& end) const;
    // A new 60-byte record with root note 60 and start..end.
    void NewLoopRecord(DWORD start, DWORD end);
    void DiscardLoopRecord() { m_loop.reset(); }
    // Moves the loop points after an edit of first..last (count -1: last - first).
    void AdjustLoopRange(DWORD first, DWORD last, LoopAdjustKind kind, DWORD count);
    // Writes the loop record (or the selection) into the loop bar and applies it.
    void RefreshLoopBar();
    void ApplyLoopStart();
    void ApplyLoopEnd();
    void ApplyRootNote();
    void ApplyFocusedLoopField();
    void SnapLoopPoint(BOOL startPoint, BOOL next);
    // The nearest rising zero crossing within 50 ms; the sample itself when there is none.
    DWORD SnapToZeroCrossing(DWORD sample, BOOL backwards);
    BOOL m_loopBarUpdating = FALSE;
    BOOL m_dcOffsetWarningOff = FALSE;

    // ---- Transport ----
    TransportState GetTransportState();
    HRESULT BuildPlayGraph();
    void ReleasePlayGraph();
    HRESULT GetPlayGraphResult() const { return m_playGraphResult; }
    VWV32GraphXport* GetTransport() const { return m_transport.get(); }
    IVLevelMeter* GetLevelMeter() const { return m_levelMeter; }
    IVPlayRange* GetPlayRange() const { return m_playRange; }
    // The application's transport document: when another one owns the transport and
    // stopPrevious is set, its stop command runs first.
    static void SetTransportDocument(CWavorin32Doc* document, BOOL stopPrevious);
    static CWavorin32Doc* GetTransportDocument();
    // Number of live documents in the process.
    static LONG GetDocumentCount();
    static void ResetDocumentCount();

    // Transport and loop commands (also reached through the message map).
    afx_msg void OnPlay();
    afx_msg void OnPause();
    afx_msg void OnStop();
    afx_msg void OnRecord();
    afx_msg void OnGoToStart();
    afx_msg void OnGoToEnd();
    afx_msg void OnTogglePlayStop();
    afx_msg void OnLoopPlayAttack();
    afx_msg void OnLoopPlayRepeat();
    afx_msg void OnSnapStartPrevious();
    afx_msg void OnSnapStartNext();
    afx_msg void OnSnapEndPrevious();
    afx_msg void OnSnapEndNext();
    afx_msg void OnSelectAll();
    afx_msg void OnApplyLoopField();
    afx_msg void OnRootNoteChange();

    // ---- Application-wide hooks ----
    static void SetLoopBarSite(VLoopBarSite* site);
    static VLoopBarSite* GetLoopBarSite();
    static void SetToolBarSite(VToolBarSite* site);
    static VToolBarSite* GetToolBarSite();
    // The format File New and new documents take (the application keeps it current).
    static void SetDefaultFormat(const VWaveFormat& format);
    static VWaveFormat GetDefaultFormat();
    // The free space of the temporary files' drive, counted down by undo records.
    static DiskSpace& GetDiskSpace();

  protected:
    COleServerItem* OnGetEmbeddedItem() override;
    // The loop bar window when it serves this document, is shown and enabled; none otherwise.
    CWnd* ActiveLoopBar();
    void FinishEdit();
    void ClearUndo();
    // The play graph's file source looked up again for the play range and the sample reader.
    void RequeryFileSource();
    // Writes the sound in the document's format and the loop record into a new file beside
    // the target, then renames it over the target; false (target untouched) on failure.
    BOOL WriteSavedFile(const CString& target);
    void RecordSavedPath(const CString& path);
    // Unsigned end of a selection as a stream range: a selection ending at the last sample
    // covers it.
    void ToStreamRange(DWORD first, DWORD& last);
    void NotifyItemsChanged();
    void PlayRange(BOOL withLeadIn);
    void EndRecording(TransportState before);
    // A failed play-graph build shown once: string 145 for no device, else its system text.
    BOOL ReportPlayGraphFailure();

    VAudioStream* m_stream = nullptr;
    std::unique_ptr<CFilterGraph> m_playGraph;
    std::unique_ptr<VWV32GraphXport> m_transport;
    IVLevelMeter* m_levelMeter = nullptr;
    IVPlayRange* m_playRange = nullptr;
    IVSampleReader* m_sampleReader = nullptr;
    TransportState m_pausedState = Stopped;
    LONG m_playMode = 1;
    std::vector<CUndo*> m_undo;
    int m_undoCursor = 0;
    // Set once UndoSize dropped a record since the last save: the head then no longer stands
    // for the saved file.
    BOOL m_headDropped = FALSE;
    VWaveFormat m_format;
    HRESULT m_playGraphResult = E_FAIL;
    std::unique_ptr<VLoopRecord> m_loop;

    DECLARE_MESSAGE_MAP()
};
