// The store of one document's sound: one WAV file, normally a temporary file of the editor,
// that every edit replaces by a new one while the old one goes to the edit's undo record.
#pragma once
#include <afx.h>

#include <memory>

#include "runedit.h"
#include "vwavefile.h"

class CWavorin32Doc;
class CUndoStreamEdit;

// A whole file's overview takes megabytes, so the entries are whole pages of their own from
// VirtualAlloc: they arrive zeroed, without a pass that clears them, and a large buffer comes
// in large pages rather than costing a page fault for every 4 KB the reader fills.
class KM_API PeakEntries {
  public:
    // A memory exception when the pages cannot be had.
    PeakEntries(DWORD count, DWORD fill);
    ~PeakEntries();
    PeakEntries(const PeakEntries&) = delete;
    PeakEntries& operator=(const PeakEntries&) = delete;
    DWORD* data() const { return m_entries; }
    DWORD& operator[](size_t i) const { return m_entries[i]; }
    // Whether these pages hold `count` entries and are no more than twice what they need.
    bool Fits(DWORD count) const;
    // Starts again with `count` entries set to `fill`, in the same pages.
    void Refill(DWORD count, DWORD fill);

  private:
    DWORD* m_entries = nullptr;
    SIZE_T m_bytes = 0;
};

// Peaks of one channel: entry i holds the minimum (low half) and maximum (high half) of
// block i of the frames read.
struct KM_API PeakBuffer {
    explicit PeakBuffer(DWORD count, DWORD fill = 0) : entries(count, fill), count(count) {}
    // A buffer of `count` entries set to `fill`: `spare` started again where its pages fit,
    // else a new one. Reading the overview again after an edit then writes into pages that
    // are already there instead of faulting in megabytes of new ones.
    static std::unique_ptr<PeakBuffer> Make(DWORD count, DWORD fill,
                                            std::unique_ptr<PeakBuffer> spare);
    PeakEntries entries;
    DWORD firstFrame = 0, lastFrame = 0, framesPerEntry = 0, count = 0;
};

class KM_API VAudioStream : public CObject {
    DECLARE_DYNAMIC(VAudioStream)
  public:
    explicit VAudioStream(CWavorin32Doc* document);
    // A new empty temporary file in the format.
    VAudioStream(CWavorin32Doc* document, const VWaveFormat& format);
    // A user's file; another extension than .wav or .tmp shows message 144 and raises the
    // framework's user exception.
    VAudioStream(CWavorin32Doc* document, LPCSTR path);
    ~VAudioStream() override;
    VAudioStream(const VAudioStream&) = delete;
    VAudioStream& operator=(const VAudioStream&) = delete;

    // Replaces the file; the previous one goes to the caller.
    VWaveFile* SetFile(VWaveFile* file);
    VWaveFile* GetFile() const { return m_file; }
    CString GetPath() const { return m_file ? m_file->GetPath() : CString(); }
    DWORD GetLength();
    void Serialize(CArchive& ar) override;
    CUndoStreamEdit* MakeUndoRecord();
    VProgressDlg* GetProgress() const { return m_progress.get(); }
    CWavorin32Doc* GetDocument() const { return m_document; }

    // Edits. Ranges are half-open: (first, last) covers first up to but not including last.
    LONG CopySelection(DWORD first, DWORD last);
    // Drags the whole document as an embedded OLE object (the range is not used); 0.
    LONG DragDocument(DWORD first, DWORD last);
    HRESULT CopyToClipboard(DWORD first, DWORD last);
    CUndoStreamEdit* CutSelection(DWORD first, DWORD last);
    CUndoStreamEdit* DeleteSelection(DWORD first, DWORD last);
    CUndoStreamEdit* CropSelection(DWORD first, DWORD last);
    CUndoStreamEdit* PasteSelection(DWORD& first, DWORD& last, VWaveFile* source = nullptr);
    CUndoStreamEdit* MixPasteSelection(DWORD first, DWORD last);
    CUndoStreamEdit* InsertSilenceSelection(DWORD first, DWORD last);
    CUndoStreamEdit* SilenceSelection(DWORD first, DWORD last);

    // Effects: the range runs through the effect filter, the rest is copied around it.
    CUndoStreamEdit* ApplyEffectDirect(DWORD first, DWORD last, REFCLSID effect);
    CUndoStreamEdit* ApplyEffectWithPage(DWORD first, DWORD last, REFCLSID effect, REFCLSID page);
    HRESULT RunEffectPasses(DWORD first, DWORD last, REFCLSID effect, CString& name);

    // Effects whose parameters the editor computes: fades from the range's length, DC offset
    // and normalizing from a measuring run. An empty range does nothing.
    CUndoStreamEdit* FadeSelection(DWORD first, DWORD last, BOOL fadeIn);
    CUndoStreamEdit* CorrectDcOffset(DWORD first, DWORD last);
    CUndoStreamEdit* NormalizeSelection(DWORD first, DWORD last);

    // Import and conversion.
    HRESULT ConvertToFormat(const VWaveFormat& target, VWaveFile** out = nullptr);

    // Peaks for the views.
    HRESULT PrepareOverviewPeaks(DWORD first, DWORD last, DWORD columns);
    void PrepareViewPeaks(DWORD first, DWORD last, DWORD columns);
    HRESULT GetPeak(DWORD frame, double framesPerColumn, SHORT& minimum, SHORT& maximum, BOOL left);
    HRESULT PeakIndex(DWORD frame, DWORD& index);
    HRESULT ReadPeaks(DWORD first, DWORD last, DWORD count, DWORD framesPerEntry);
    void InvalidateOverviewPeaks() { m_overviewValid = FALSE; }
    void InvalidateViewPeaks() { m_viewValid = FALSE; }
    BOOL OverviewPeaksValid() const { return m_overviewValid; }
    BOOL ViewPeaksValid() const { return m_viewValid; }
    const PeakBuffer* CurrentLeft() const { return m_currentLeft; }

  private:
    struct Builder;
    HRESULT AddDocumentSource(CFilterGraph& graph, std::unique_ptr<CFilter>& source,
                              LPCSTR path = nullptr);
    // Has a file source of a graph that copies or scans a whole file read in large pieces.
    static void UseCopyBuffers(CFilter* source);
    CUndoStreamEdit* AdoptOrDiscard(CUndoStreamEdit* record, HRESULT result, const CString& name);
    HRESULT BuildDeleteGraph(DWORD first, DWORD last, CString& name);
    HRESULT PasteFromSource(DWORD& first, DWORD& last, CString& name, VWaveFile* source, BOOL mix);
    HRESULT BuildPasteGraph(DWORD first, DWORD last, const CString& sourcePath, CString& name);
    HRESULT BuildMixGraph(DWORD first, DWORD last, const CString& sourcePath, CString& name);
    HRESULT BuildSilenceGraph(DWORD first, DWORD last, CString& name, BOOL replace);
    BOOL IsStereo();

    CWavorin32Doc* m_document;
    VWaveFile* m_file = nullptr;
    std::unique_ptr<PeakBuffer> m_overviewLeft, m_overviewRight, m_viewLeft, m_viewRight;
    PeakBuffer* m_currentLeft = nullptr;
    PeakBuffer* m_currentRight = nullptr;
    BOOL m_overviewValid = FALSE, m_viewValid = FALSE;
    std::unique_ptr<VProgressDlg> m_progress;
};

// A user's file by its extension: .wav and .tmp open as a wave file (0), others give none (4).
KM_API int OpenAudioFile(LPCSTR path, VWaveFile** file);
// Copies the source's bytes from its current position; 0 or E_FAIL.
KM_API HRESULT CopyFileData(CFile* destination, CFile* source, DWORD limit = 0xFFFFFFFF);
// Whether a path names one of the editor's temporary files (its title begins with "PCM").
KM_API BOOL IsEditorTempFile(const CString& path);
