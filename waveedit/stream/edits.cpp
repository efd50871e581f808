// Stream edits. None changes a file in place: each runs a graph in which the file source reads
// the current file and the Wave Writer writes a new temporary file, which the stream adopts
// while the previous file goes to the returned undo record.
#include <afxole.h>
#include <vfwmsgs.h>

#include "audiostream.h"
#include "resource.h"
#include "srvritem.h"
#include "tempfile.h"
#include "undo.h"
#include "vsilence.h"
#include "vutil.h"
#include "vwavewrt.h"
#include "wavdoc.h"
#include "wavedata.h"

// {B9DB48A1-9B96-11D0-B111-444553540000}
DEFINE_GUID(CLSID_KmQuorvelMixer, 0xB9DB48A1, 0x9B96, 0x11D0, 0xB1, 0x11, 0x44, 0x45, 0x53, 0x54,
            0x00, 0x00);

namespace {
// Assembles the graphs behind the editing commands and turns their outcome into an undo record or
// nothing. An edit method takes its record first, has a Build method fill a new file, and passes
// the result to AdoptOrDiscard. Within a build, several runs feed the same writer one after
// another, so the order of the runs is the order of the sound in the new file. Failures travel as
// HRESULTs to Builder::End, which deletes the partial file; exceptions make the edit method drop
// its record and rethrow.
constexpr DWORD kAbsolute = AM_SEEKING_AbsolutePositioning;
// Graphs that copy or scan a file read it in pieces of half a megabyte: the source's
// quarter-second default costs a read, a write and a pass through the graph per 44 KB, which
// makes an edit of a long file several times slower than copying it, and even at a quarter
// megabyte the fixed cost of each read and write call adds a good part to the copy. Half a
// megabyte is still in the processor's cache when the Peak Reader scans it after the read.
constexpr DWORD kCopyBufferBytes = 512 * 1024;
}  // namespace

// Only a matter of speed: a source without this interface keeps its own piece size and the edit
// goes on. Callers set the size before connecting the source's pin, because DirectShow filters
// agree on their buffers while they connect.
void VAudioStream::UseCopyBuffers(CFilter* source) {
    IVPlayRange* range = nullptr;
    if (!source || FAILED(source->Get()->QueryInterface(IID_IVPlayRange,
                                                       reinterpret_cast<void**>(&range))) ||
        !range)
        return;
    range->SetBufferSize(kCopyBufferBytes);
    range->Release();
}

// One edit's graph, its transport and its writer, for the length of one builder.
struct VAudioStream::Builder {
    Builder(VAudioStream* stream, LONG length)
        : graph(new CFilterGraph), xport(new VWV32StreamXport(graph.get(), stream->GetProgress())) {
        xport->SetLength(length);
    }
    // End leaves these pointers null, so this has work to do only when an exception leaves a build
    // before End.
    ~Builder() {
        // Wrappers first, then the transport and the graph: releasing the graph releases its
        // filters, and the writer completes its file.
        source.reset(), writer.reset(), sourceOut.reset(), writerIn.reset();
        xport.reset();
        graph.reset();
    }
    void CreateWaveWriter() {
        writer.reset(graph->AddFilterByCLSID(CLSID_WaveWriter));
        IFileSinkFilter* sink = nullptr;
        if (SUCCEEDED(writer->Get()->QueryInterface(IID_IFileSinkFilter,
                                                    reinterpret_cast<void**>(&sink))) &&
            sink) {
            // Exceptions stop here so that the sink's Release below still runs.
            try {
                CStringW wide = WidePath(MakeTempFileName());
                sink->SetFileName(wide.GetString(), nullptr);
            } catch (CException* e) {
                e->Delete();
            }
            sink->Release();
        }
        // One input serves the whole build; the sources take turns on it.
        writerIn.reset(writer->FirstInputPin());
    }
    // Runs the graph over [start, stop) in samples; without a range over what it is set to.
    HRESULT Run(LONGLONG start = -1, LONGLONG stop = -1) {
        // The unit has to be set before the positions, which are read in it.
        graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
        // The default of -1 leaves earlier seeks alone; BuildMixGraph relies on this after
        // positioning its source pin by itself.
        if (start >= 0) graph->SetPositions(start, kAbsolute, stop, kAbsolute);
        return xport->RunEdit(0);
    }
    // The writer's file name; the file of a failed build is deleted.
    CString End(HRESULT result) {
        // The name has to be asked for while the writer still exists, so this comes before the
        // resets.
        CString name;
        if (writer) {
            IFileSinkFilter* sink = nullptr;
            if (SUCCEEDED(writer->Get()->QueryInterface(IID_IFileSinkFilter,
                                                        reinterpret_cast<void**>(&sink))) &&
                sink) {
                LPOLESTR current = nullptr;
                if (SUCCEEDED(sink->GetCurFile(&current, nullptr)) && current) {
                    name = CString(CStringW(current));
                    // GetCurFile allocates the string and leaves it to the caller to free.
                    CoTaskMemFree(current);
                }
                sink->Release();
            }
        }
        // The graph lets go of the writer's file before a failed run's file is deleted, so
        // the delete takes and no stray file stays behind.
        source.reset(), writer.reset(), sourceOut.reset(), writerIn.reset();
        xport.reset();
        graph.reset();
        // The name is returned even after its file is deleted, so callers must look at the result
        // before they use it.
        if (FAILED(result) && !name.IsEmpty()) DeleteFileA(name);
        return name;
    }

    // Must stay declared before xport: members are constructed in this order, and the transport's
    // constructor is given graph.get().
    std::unique_ptr<CFilterGraph> graph;
    std::unique_ptr<VWV32StreamXport> xport;
    std::unique_ptr<CFilter> source, writer;
    std::unique_ptr<CPin> sourceOut, writerIn;
};

// A null path stands for the stream's current file. Failure comes back as E_FAIL, with a message
// box if an OLE exception was the cause; exceptions of other types pass through to the edit
// method.
HRESULT VAudioStream::AddDocumentSource(CFilterGraph& graph, std::unique_ptr<CFilter>& source,
                                        LPCSTR path) {
    try {
        source.reset(graph.AddFileSource(path ? path : static_cast<LPCSTR>(GetPath())));
        if (!source) return E_FAIL;
        // A file the source could not load leaves it without an output: not a wave file.
        std::unique_ptr<CPin> out(source->FirstOutputPin());
        // Thrown only to reach the handler below, so that a file without an output pin gets the
        // same message as other OLE errors.
        if (!out) AfxThrowOleException(VFW_E_INVALID_FILE_FORMAT);
        return S_OK;
    } catch (COleException* e) {
        e->Delete();
        AfxMessageBox(KmLoadString(IDS_NOT_A_WAVE_FILE), MB_OK);
        return E_FAIL;
    }
}

// Takes over the record in either case: on failure it is deleted and null returned, on success it
// goes back to the caller holding the previous file. The name is used only on success, so a failed
// edit may pass an empty one.
CUndoStreamEdit* VAudioStream::AdoptOrDiscard(CUndoStreamEdit* record, HRESULT result,
                                              const CString& name) {
    if (FAILED(result)) {
        record->SetFile(nullptr);  // the current file stays the stream's
        delete record;
        return nullptr;
    }
    VWaveFile* adopted =
        new VWaveFile(name, CFile::typeBinary | CFile::modeReadWrite | CFile::shareDenyWrite);
    SetFile(adopted);  // the previous file stays with the record
    // Both sets of peaks were read from the previous file and must be read again.
    InvalidateOverviewPeaks();
    InvalidateViewPeaks();
    return record;
}

// ---- Copy, cut, delete, crop --------------------------------------------------------------

HRESULT VAudioStream::CopyToClipboard(DWORD first, DWORD last) {
    HRESULT hr;
    CString name;
    {
        Builder b(this, static_cast<LONG>(last - first));
        hr = AddDocumentSource(*b.graph, b.source);
        if (SUCCEEDED(hr)) {
            UseCopyBuffers(b.source.get());
            b.CreateWaveWriter();
            b.sourceOut.reset(b.source->FirstOutputPin());
            b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
            // The range is half-open: 200 to 500 writes frames 200 through 499, 300 in all.
            hr = b.Run(first, last);
        }
        name = b.End(hr);
    }
    if (FAILED(hr)) return hr;
    // Not deleted here: once SetClipboard has run, the clipboard holds the data source and its
    // release frees it.
    auto* data = new COleWaveDataSource;
    data->SetFileName(name);
    FORMATETC format = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1,
                        TYMED_HGLOBAL | TYMED_FILE | TYMED_ISTREAM};
    // Delayed rendering copies nothing now; the data is produced when a program asks for it, so
    // the temporary file has to outlive this call.
    data->DelayRenderData(CF_WAVE, &format);
    data->SetClipboard();
    return hr;
}

LONG VAudioStream::CopySelection(DWORD first, DWORD last) {
    CopyToClipboard(first, last);
    return 0;
}

HRESULT VAudioStream::BuildDeleteGraph(DWORD first, DWORD last, CString& name) {
    DWORD length = GetLength();
    Builder b(this, static_cast<LONG>(last - first));
    HRESULT hr = AddDocumentSource(*b.graph, b.source);
    b.CreateWaveWriter();
    if (SUCCEEDED(hr)) {
        UseCopyBuffers(b.source.get());
        b.sourceOut.reset(b.source->FirstOutputPin());
        b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
        // With 1000 frames and the range 200 to 500, the runs cover 0 to 200 and 500 to 1000,
        // which leaves 700 frames. A range from frame 0 needs no first run.
        if (first > 0) hr = b.Run(0, first);
        // A range that reaches the end still gets this run, over an empty stretch, so deleting the
        // whole file also runs the graph once. A last beyond the end skips it.
        if (hr == S_OK && length != 0 && last <= length) hr = b.Run(last, length);
    }
    name = b.End(hr);
    return hr;
}

CUndoStreamEdit* VAudioStream::DeleteSelection(DWORD first, DWORD last) {
    // Taken before the build, so that it captures the document as it was before the edit.
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        hr = BuildDeleteGraph(first, last, name);
    } catch (CException*) {
        // The record lets go of the file before it is deleted, since the stream goes on using that
        // file. The other edits that build inside a try do the same.
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

CUndoStreamEdit* VAudioStream::CutSelection(DWORD first, DWORD last) {
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        hr = CopyToClipboard(first, last);
        // Nothing is removed unless the copy succeeded, so a failed cut leaves the sound in place.
        if (SUCCEEDED(hr)) hr = BuildDeleteGraph(first, last, name);
    } catch (CException*) {
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

// Crops by copying the range and pasting it over the whole file, so the clipboard's former content
// is replaced. Cropping 200 to 500 out of 1000 frames pastes 300 frames over 0 to 1000. The single
// undo record is the paste's.
CUndoStreamEdit* VAudioStream::CropSelection(DWORD first, DWORD last) {
    if (FAILED(CopyToClipboard(first, last))) return nullptr;
    DWORD from = 0, to = GetLength();
    return PasteSelection(from, to, nullptr);
}

// ---- Paste --------------------------------------------------------------------------------

CUndoStreamEdit* VAudioStream::PasteSelection(DWORD& first, DWORD& last, VWaveFile* source) {
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        hr = PasteFromSource(first, last, name, source, FALSE);
    } catch (CException*) {
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

CUndoStreamEdit* VAudioStream::MixPasteSelection(DWORD first, DWORD last) {
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        // The new value of last stays in this method's own parameter, so the caller's range is not
        // updated as it is by PasteSelection.
        hr = PasteFromSource(first, last, name, nullptr, TRUE);
    } catch (CException*) {
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

HRESULT VAudioStream::PasteFromSource(DWORD& first, DWORD& last, CString& name, VWaveFile* source,
                                      BOOL mix) {
    if (!m_file) return E_FAIL;
    CString sourcePath, copyPath;
    if (source) {
        sourcePath = source->GetPath();
    } else {
        COleDataObject clipboard;
        // Without wave data on the clipboard the paste fails without a message.
        if (!clipboard.AttachClipboard() || !clipboard.IsDataAvailable(CF_WAVE)) return E_FAIL;
        FORMATETC asFile = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
        STGMEDIUM medium = {};
        // A file is asked for first because the graph can read it by name, with no copy to make.
        if (clipboard.GetData(CF_WAVE, &medium, &asFile) && medium.tymed == TYMED_FILE) {
            // The name is copied out before the medium, and its string with it, is released.
            sourcePath = CString(CStringW(medium.lpszFileName));
            ReleaseStgMedium(&medium);
        } else {
            // In memory or as a stream: written into a temporary copy of its own.
            FORMATETC asData = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1,
                                TYMED_HGLOBAL | TYMED_ISTREAM};
            medium = {};
            if (clipboard.GetData(CF_WAVE, &medium, &asData)) {
                copyPath = MakeTempFileName();
                try {
                    CFile out(copyPath, CFile::typeBinary | CFile::modeCreate | CFile::modeWrite);
                    if (medium.tymed == TYMED_HGLOBAL) {
                        void* at = GlobalLock(medium.hGlobal);
                        if (!at) AfxThrowMemoryException();
                        // GlobalSize may report more than was asked for at allocation, so a few
                        // extra bytes can follow the wave data in the copy.
                        out.Write(at, static_cast<UINT>(GlobalSize(medium.hGlobal)));
                        GlobalUnlock(medium.hGlobal);
                    } else if (medium.tymed == TYMED_ISTREAM) {
                        STATSTG stat = {};
                        // STATFLAG_NONAME leaves out the stream's name, which would otherwise have
                        // to be freed here.
                        medium.pstm->Stat(&stat, STATFLAG_NONAME);
                        std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
                        ULONG read = 0;
                        medium.pstm->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
                        out.Write(bytes.data(), read);
                    }
                    // Closed explicitly so that an error while closing is thrown into the handler
                    // below; the destructor would not report it.
                    out.Close();
                } catch (CException*) {
                    // Unwinding has already destroyed the output file object, so its handle is
                    // closed before the delete.
                    ReleaseStgMedium(&medium);
                    DeleteFileA(copyPath);
                    throw;
                }
                ReleaseStgMedium(&medium);
                sourcePath = copyPath;
            }
        }
    }
    if (!source && !sourcePath.IsEmpty()) {
        // Wave data from the clipboard may come from any program: it passes the editor's own
        // parser before a graph reads it.
        try {
            // The object lives only inside the try block, so its hold on the file ends before the
            // graph opens it.
            VWaveFile check(sourcePath, CFile::shareDenyWrite);
        } catch (CException* e) {
            e->Delete();
            if (!copyPath.IsEmpty()) DeleteFileA(copyPath);
            AfxMessageBox(KmLoadString(IDS_NOT_A_WAVE_FILE), MB_OK);
            return E_FAIL;
        }
    }
    HRESULT hr = mix ? BuildMixGraph(first, last, sourcePath, name)
                     : BuildPasteGraph(first, last, sourcePath, name);
    // After a conversion the pasted length is the new file's, not the source's: taken from
    // what the new file holds beyond the kept parts.
    if (SUCCEEDED(hr) && !mix && !name.IsEmpty()) {
        // Still the old file's length, because the new file is adopted only after this method
        // returns.
        DWORD before = GetLength();
        // With 1000 frames before and the range 200 to 500, 200 + 500 = 700 are kept; a new file
        // of 900 frames then holds 200 pasted ones and last becomes 400. The std::min covers a
        // first beyond the end.
        DWORD kept = std::min(first, before) + (last < before ? before - last : 0);
        // Closed again at the end of this block, before AdoptOrDiscard opens the same file for
        // writing.
        VWaveFile made(name, CFile::typeBinary | CFile::shareDenyWrite);
        last = first + (static_cast<DWORD>(made.GetFrameCount(FALSE)) - kept);
    } else if (!sourcePath.IsEmpty()) {
        // Reached by a mix or a failed paste: last is set from the source's own frames, so 300
        // frames at 200 give 500. If the source cannot be opened, last keeps its value.
        VWaveFile* opened = nullptr;
        try {
            if (OpenAudioFile(sourcePath, &opened) == 0 && opened)
                last = first + static_cast<DWORD>(opened->GetFrameCount(FALSE));
        } catch (CException* e) {
            e->Delete();
        }
        delete opened;
    }
    // A copy of clipboard data made here is deleted once the paste is done.
    if (!copyPath.IsEmpty()) DeleteFileA(copyPath);
    return hr;
}

namespace {

// Asks whether to convert when a converter had to be placed; No answers E_FAIL.
HRESULT AskConversion(std::unique_ptr<CFilter>& converter, std::unique_ptr<CPin>& in,
                      std::unique_ptr<CPin>& out) {
    // No converter means the pins connected as they are, so there is nothing to ask.
    if (!converter) return S_OK;
    if (AfxMessageBox(KmLoadString(IDS_CONVERT_FORMAT), MB_YESNO) == IDYES) return S_OK;
    // The wrappers go before the caller reaches End, which releases the graph and deletes the file
    // begun so far.
    converter.reset(), in.reset(), out.reset();
    return E_FAIL;
}

}  // namespace

// Writes up to three stretches through the one writer input: the document up to first, the whole
// pasted file, and the document from last on. With 1000 frames, a range of 200 to 500 and 300
// pasted frames, that is 200 + 300 + 500. Each stretch needs the input free, so the links are
// broken and made anew between runs.
HRESULT VAudioStream::BuildPasteGraph(DWORD first, DWORD last, const CString& sourcePath,
                                      CString& name) {
    DWORD length = GetLength();
    Builder b(this, static_cast<LONG>(length));
    HRESULT hr = AddDocumentSource(*b.graph, b.source);
    b.CreateWaveWriter();
    std::unique_ptr<CFilter> pasted, converter;
    std::unique_ptr<CPin> pastedOut, convIn, convOut;
    if (SUCCEEDED(hr)) {
        UseCopyBuffers(b.source.get());
        b.sourceOut.reset(b.source->FirstOutputPin());
        b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
        if (first > 0) hr = b.Run(0, first);
        // A DirectShow disconnect undoes only one end of a link, so both pins need the call. The
        // document's source stays in the graph for the last stretch.
        b.graph->Disconnect(b.sourceOut.get());
        b.graph->Disconnect(b.writerIn.get());
    }
    if (hr == S_OK) {
        hr = AddDocumentSource(*b.graph, pasted, sourcePath);
        if (SUCCEEDED(hr)) {
            UseCopyBuffers(pasted.get());
            pastedOut.reset(pasted->FirstOutputPin());
            // When the formats do not match directly, a converter is placed between the pins and
            // returned with its own two pins, which must be disconnected later as well.
            hr = b.graph->ConnectPins(pastedOut.get(), b.writerIn.get(), &converter, &convIn,
                                      &convOut);
            if (SUCCEEDED(hr)) hr = AskConversion(converter, convIn, convOut);
        }
    }
    // No range is set here: first and last count frames of the document and would be wrong for the
    // pasted file.
    if (SUCCEEDED(hr)) hr = b.xport->RunEdit(0);
    // Nothing is left to append when the range ends at or beyond the end, or when the document is
    // empty.
    if (SUCCEEDED(hr) && length != 0 && last < length) {
        b.graph->Disconnect(pastedOut.get());
        b.graph->Disconnect(b.writerIn.get());
        if (converter) {
            b.graph->Disconnect(convIn.get());
            b.graph->Disconnect(convOut.get());
        }
        b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
        hr = b.Run(last, length);
    }
    // These wrappers belong to filters of the builder's graph, so they go before End releases it,
    // pins ahead of their filters.
    pastedOut.reset(), convIn.reset(), convOut.reset(), converter.reset(), pasted.reset();
    name = b.End(hr);
    return hr;
}

// Copies the document up to first unmixed, then runs the rest of it through the mixer together
// with the pasted file from its beginning. With 1000 frames and first at 200, frames 0 to 200 are
// copied and 200 to 1000 go through the mixer. The value of last only sets the transport's length;
// it does not bound the mix.
HRESULT VAudioStream::BuildMixGraph(DWORD first, DWORD last, const CString& sourcePath,
                                    CString& name) {
    Builder b(this, static_cast<LONG>(last));
    HRESULT hr = AddDocumentSource(*b.graph, b.source);
    std::unique_ptr<CFilter> pasted, mixer, converter;
    std::unique_ptr<CPin> pastedOut, mixIn1, mixIn2, mixOut, convIn, convOut;
    if (SUCCEEDED(hr)) {
        // Created only once the source has loaded; otherwise End finds no writer and returns an
        // empty name.
        b.CreateWaveWriter();
        b.sourceOut.reset(b.source->FirstOutputPin());
        // The direct link exists only for this first stretch; afterwards the same output pin feeds
        // the mixer.
        if (first > 0) {
            b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
            hr = b.Run(0, first);
            b.graph->Disconnect(b.sourceOut.get());
            b.graph->Disconnect(b.writerIn.get());
        }
    }
    if (SUCCEEDED(hr)) {
        try {
            pasted.reset(b.graph->AddFileSource(sourcePath));
            // Thrown so that the handler below turns it into E_FAIL like the other failures in
            // this block.
            if (!pasted) AfxThrowOleException(E_FAIL);
            mixer.reset(b.graph->AddFilterByCLSID(CLSID_KmQuorvelMixer));
            mixIn1.reset(mixer->FirstInputPin());
            b.graph->ConnectDirect(b.sourceOut.get(), mixIn1.get());
            std::unique_ptr<CEnumPins> pins(mixer->EnumPins(-1, FALSE));
            int inputs = 0;
            while (CPin* pin = pins ? pins->NextMatch() : nullptr) {
                std::unique_ptr<CPin> held(pin);
                // Direction 0 is an input. The && keeps output pins out of the count, and pins
                // that are passed over are freed by `held` at the end of each turn.
                if (pin->QueryDirection() == 0 && ++inputs == 2) {
                    mixIn2 = std::move(held);
                    break;
                }
            }
            pastedOut.reset(pasted->FirstOutputPin());
            hr = b.graph->ConnectPins(pastedOut.get(), mixIn2.get(), &converter, &convIn, &convOut);
            if (SUCCEEDED(hr)) hr = AskConversion(converter, convIn, convOut);
        } catch (CException* e) {
            e->Delete();
            hr = E_FAIL;
        }
        if (SUCCEEDED(hr)) {
            mixOut.reset(mixer->FirstOutputPin());
            b.graph->ConnectDirect(mixOut.get(), b.writerIn.get());
            IMediaSeeking* seeking = nullptr;
            if (SUCCEEDED(pastedOut->Get()->QueryInterface(IID_IMediaSeeking,
                                                           reinterpret_cast<void**>(&seeking)))) {
                // Only the unit is set, no range, so the pasted file is not limited to the
                // document's frames.
                seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE);
                seeking->Release();
            }
            if (SUCCEEDED(b.sourceOut->Get()->QueryInterface(IID_IMediaSeeking,
                                                             reinterpret_cast<void**>(&seeking)))) {
                // Positioned on the document's pin rather than on the graph, so that the range is
                // not imposed on the pasted source too.
                LONGLONG from = first, to = GetLength();
                seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE);
                seeking->SetPositions(&from, kAbsolute, &to, kAbsolute);
                seeking->Release();
            }
            // Called without a range, which would replace the seek made just above.
            hr = b.Run();
        }
    }
    convIn.reset(), convOut.reset(), converter.reset();
    pastedOut.reset(), mixIn1.reset(), mixIn2.reset(), mixOut.reset(), mixer.reset(),
        pasted.reset();
    name = b.End(hr);
    return hr;
}

// ---- Silence ------------------------------------------------------------------------------

CUndoStreamEdit* VAudioStream::InsertSilenceSelection(DWORD first, DWORD last) {
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        // FALSE lets the document resume at first after the silence, so no frame is lost and the
        // file grows by last - first.
        hr = BuildSilenceGraph(first, last, name, FALSE);
    } catch (CException*) {
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

CUndoStreamEdit* VAudioStream::SilenceSelection(DWORD first, DWORD last) {
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        // TRUE resumes the document at last, so the silence takes the place of the range and the
        // length stays the same for a range within the file.
        hr = BuildSilenceGraph(first, last, name, TRUE);
    } catch (CException*) {
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

// Works in three stages on one writer: the document up to first, generated silence, then the
// document again. Source and generator are never in the graph together while it runs, so a range
// set on the whole graph applies to just one of them.
HRESULT VAudioStream::BuildSilenceGraph(DWORD first, DWORD last, CString& name, BOOL replace) {
    DWORD length = GetLength();
    Builder b(this, static_cast<LONG>(length));
    HRESULT hr = AddDocumentSource(*b.graph, b.source);
    b.CreateWaveWriter();
    std::unique_ptr<CFilter> silence, converter;
    std::unique_ptr<CPin> silenceOut, convIn, convOut;
    if (SUCCEEDED(hr)) {
        UseCopyBuffers(b.source.get());
        b.sourceOut.reset(b.source->FirstOutputPin());
        b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
        if (first > 0) hr = b.Run(0, first);
    }
    if (hr == S_OK) {
        b.graph->Disconnect(b.sourceOut.get());
        b.graph->Disconnect(b.writerIn.get());
        silence.reset(b.graph->AddFilterByCLSID(CLSID_SilenceGenerator));
        silenceOut.reset(silence->FirstOutputPin());
        hr =
            b.graph->ConnectPins(silenceOut.get(), b.writerIn.get(), &converter, &convIn, &convOut);
        // Answering No ends the build before any silence is written, and the edit is discarded.
        if (SUCCEEDED(hr)) hr = AskConversion(converter, convIn, convOut);
        if (SUCCEEDED(hr)) {
            // The pin wrapper goes before its filter is removed, and the filter leaves the graph
            // before the range for the silence is set.
            b.sourceOut.reset();
            b.graph->RemoveFilter(b.source.get());
            b.source.reset();
            b.graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
            // The generator gets the range on the document's time line; its length, last - first,
            // is the number of silent frames.
            b.graph->SetPositions(first, kAbsolute, last, kAbsolute);
            ISilenceOptions* options = nullptr;
            if (SUCCEEDED(silence->Get()->QueryInterface(IID_ISilenceOptions,
                                                         reinterpret_cast<void**>(&options))) &&
                options) {
                // A generator without this interface runs in the mode it starts with.
                options->SetMode(4);
                options->Release();
            }
            hr = b.xport->RunEdit(0);
        }
        if (hr == S_OK) {
            b.graph->Disconnect(silenceOut.get());
            b.graph->Disconnect(b.writerIn.get());
            // The generator has to leave before the last run, whose range is meant for the
            // document's source alone.
            silenceOut.reset();
            b.graph->RemoveFilter(silence.get());
            silence.reset();
            // The first source was removed above, so the file is loaded afresh for the last
            // stretch.
            hr = AddDocumentSource(*b.graph, b.source);
            if (SUCCEEDED(hr)) {
                UseCopyBuffers(b.source.get());
                b.sourceOut.reset(b.source->FirstOutputPin());
                b.graph->ConnectDirect(b.sourceOut.get(), b.writerIn.get());
                // With 1000 frames and the range 200 to 500, replacing resumes at 500 and gives
                // 200 + 300 + 500 = 1000; inserting resumes at 200 and gives 200 + 300 + 800 =
                // 1300.
                DWORD from = replace ? last : first;
                // The test for zero must come first: length - 1 is unsigned and would wrap to the
                // largest value for an empty file. Resuming exactly at the end adds nothing and is
                // skipped.
                if (length != 0 && from <= length - 1) hr = b.Run(from, length);
            }
        }
    }
    silenceOut.reset(), convIn.reset(), convOut.reset(), converter.reset(), silence.reset();
    name = b.End(hr);
    return hr;
}

LONG VAudioStream::DragDocument(DWORD, DWORD) {
    if (!m_document) return 0;
    // An item of another class, or none, gives null from the cast; then nothing is dragged and the
    // result is still 0.
    if (auto* item = dynamic_cast<CWavorin32SrvrItem*>(m_document->GetEmbeddedItem()))
        item->DragDocument();
    return 0;
}
