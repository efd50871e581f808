// Peaks for the views, read by the Peak Reader over the stream's file, and the conversion of
// the stream's file into another format.
#include <vfwmsgs.h>

#include <algorithm>

#include "audiostream.h"
#include "tempfile.h"
#include "vpeakrdr.h"
#include "vutil.h"
#include "vwavewrt.h"

namespace {

// Upper limit on the entries of a fine view buffer, and on the divisor that sets a fine overview's
// entry size. At kCoarse frames per column or more, one buffer of 100-frame entries over the whole
// stream serves instead.
constexpr DWORD kWindow = 32768;
constexpr DWORD kCoarse = 100;
constexpr DWORD kMarker = 0xBBBBAAAA;  // minimum 0xAAAA, maximum 0xBBBB

// Rounds up, so a partial last block still gets an entry: 250 frames at 100 give 3. The sum is
// made in 64 bits because a + b - 1 could wrap in a DWORD; a zero divisor gives 0.
DWORD CeilDiv(DWORD a, DWORD b) {
    return b ? static_cast<DWORD>((static_cast<ULONGLONG>(a) + b - 1) / b) : 0;
}

// True when the buffer holds both end frames, inclusive, at a resolution no coarser than spp.
// Finer entries are fine, since GetPeak merges several into one column.
bool Covers(const PeakBuffer* b, DWORD first, DWORD last, DWORD spp) {
    return b && b->firstFrame <= first && b->lastFrame >= last && b->framesPerEntry <= spp;
}

// The bytes of `count` entries' pages: at least one page, so that an empty buffer still has an
// address. A buffer of large pages is taken in whole large pages: its last part would
// otherwise fault in one small page at a time, which costs more than clearing the rest of a
// large one.
SIZE_T EntryBytes(DWORD count) {
    // With a large page of 2,097,152 bytes, 600,000 entries need 2,400,000 bytes and are rounded
    // up to 4,194,304. Where large pages are not supported the minimum is 0 and the size stays as
    // it is.
    SIZE_T bytes = std::max<SIZE_T>(SIZE_T(count) * sizeof(DWORD), 1);
    const SIZE_T largePage = GetLargePageMinimum();
    if (largePage && bytes >= largePage) bytes = (bytes + largePage - 1) / largePage * largePage;
    return bytes;
}

}  // namespace

PeakEntries::PeakEntries(DWORD count, DWORD fill) : m_bytes(EntryBytes(count)) {
    m_entries = static_cast<DWORD*>(
        VirtualAlloc(nullptr, m_bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!m_entries) AfxThrowMemoryException();
    // Newly committed pages read as zero, so a zero fill writes nothing and leaves the pages
    // untouched until the peaks arrive.
    if (fill) std::fill_n(m_entries, count, fill);
}

// Accepts a block that is large enough but not more than about twice the need, so a short stream
// does not keep a long one's memory. A block of 8000 bytes fits 1000 entries (4000 bytes) but not
// 999.
bool PeakEntries::Fits(DWORD count) const {
    const SIZE_T need = EntryBytes(count);
    return need <= m_bytes && m_bytes / 2 <= need;
}

// Writes a zero fill too, unlike the constructor: reused pages still hold the previous peaks.
void PeakEntries::Refill(DWORD count, DWORD fill) {
    std::fill_n(m_entries, count, fill);
}

// Takes ownership of the spare and returns either that same object, refilled, or a new one. A raw
// pointer to the spare must therefore be dropped before the call.
std::unique_ptr<PeakBuffer> PeakBuffer::Make(DWORD count, DWORD fill,
                                             std::unique_ptr<PeakBuffer> spare) {
    if (!spare || !spare->entries.Fits(count)) {
        spare.reset();  // its pages go before the new ones are taken
        return std::make_unique<PeakBuffer>(count, fill);
    }
    spare->entries.Refill(count, fill);
    spare->count = count;
    // ReadPeaks sets the range again and the caller sets the entry size. Until then the old range
    // must not make Covers accept the buffer.
    spare->firstFrame = spare->lastFrame = spare->framesPerEntry = 0;
    return spare;
}

PeakEntries::~PeakEntries() {
    // MEM_RELEASE requires a size of 0 and gives back the whole reservation.
    VirtualFree(m_entries, 0, MEM_RELEASE);
}

// Only exactly two channels count as stereo; with other counts no right-hand buffer is made and
// GetPeak answers from the left one.
BOOL VAudioStream::IsStereo() {
    if (!m_file) return FALSE;
    VWaveFormat format;
    m_file->GetFormat(format);
    return format->nChannels == 2;
}

// Makes the overview's buffers current, building them only while m_overviewValid is false. With
// the flag set, the existing buffers are returned whatever range or column count is asked for, so
// the flag has to be cleared to get a new overview.
HRESULT VAudioStream::PrepareOverviewPeaks(DWORD first, DWORD last, DWORD columns) {
    if (columns == 0) return S_OK;
    DWORD spp = std::max<DWORD>((last - first + 1) / columns, 1);
    // Without a current buffer GetPeak reports 0 for both extremes.
    if (first == last) {
        m_currentLeft = m_currentRight = nullptr;
        return S_OK;
    }
    if (m_overviewValid) {
        m_currentLeft = m_overviewLeft.get(), m_currentRight = m_overviewRight.get();
        return S_OK;
    }
    // The previous overview's buffers, for their pages.
    std::unique_ptr<PeakBuffer> spareLeft = std::move(m_overviewLeft),
                                spareRight = std::move(m_overviewRight);
    // Make may free or overwrite these buffers, so the current pointers let go of them first.
    if (m_currentLeft == spareLeft.get()) m_currentLeft = m_currentRight = nullptr;
    DWORD from = first, to = last, count, b;
    const bool fine = spp < kCoarse;
    if (fine) {
        // The entry size follows from the range over at most kWindow. For 99,000 frames in 1000
        // columns, spp is 99, w is 32,768, b is 3 and count is 33,000, so the count can end
        // slightly above kWindow.
        DWORD w = std::min<DWORD>(columns * spp, kWindow);
        b = std::max<DWORD>((last - first + 1) / w, 1);
        count = CeilDiv(last - first + 1, b);
    } else {
        DWORD length = GetLength();
        b = kCoarse;
        // The extra entry takes the partial last block: 10,050 frames need 101 entries. An empty
        // stream still gets one.
        count = length / kCoarse + 1;
        from = 0, to = length;
    }
    m_overviewLeft = PeakBuffer::Make(count, 0, std::move(spareLeft));
    m_overviewLeft->framesPerEntry = b;
    if (IsStereo()) {
        // A fine overview's right-hand entries start as the marker pair.
        m_overviewRight = PeakBuffer::Make(count, fine ? kMarker : 0, std::move(spareRight));
        m_overviewRight->framesPerEntry = b;
    }
    // ReadPeaks fills whatever is current, so the new buffers are made current before the call.
    m_currentLeft = m_overviewLeft.get(), m_currentRight = m_overviewRight.get();
    ReadPeaks(from, to, count, b);
    // Set after the read, so that an exception from ReadPeaks leaves the overview to be built
    // again.
    m_overviewValid = TRUE;
    return S_OK;
}

// Chooses the source of a view's peaks: the overview if it is fine enough, then the last view
// buffer, and only then a new read. New fine buffers are made wider than the request where
// possible, so that scrolling nearby is answered without running a graph.
void VAudioStream::PrepareViewPeaks(DWORD first, DWORD last, DWORD columns) {
    if (columns == 0) return;
    DWORD length = GetLength();
    // A request beyond the end is clamped to the stream.
    if (length && last > length - 1) last = length - 1;
    if (first > last) first = last;
    DWORD span = last - first + 1;
    DWORD spp = std::max<DWORD>(span / columns, 1);
    if (first == last) m_currentLeft = m_currentRight = nullptr;
    if (m_overviewValid && Covers(m_overviewLeft.get(), first, last, spp)) {
        m_currentLeft = m_overviewLeft.get(), m_currentRight = m_overviewRight.get();
        return;
    }
    if (m_viewValid && Covers(m_viewLeft.get(), first, last, spp)) {
        m_currentLeft = m_viewLeft.get(), m_currentRight = m_viewRight.get();
        return;
    }
    // Cleared before the old buffers go, so that an exception on the way to the end cannot leave
    // the flag set for an unfinished buffer.
    m_viewValid = FALSE;
    m_viewLeft.reset(), m_viewRight.reset();
    DWORD from, to, count, b;
    if (spp >= kCoarse) {
        b = kCoarse, count = length / kCoarse + 1, from = 0, to = length;
    } else {
        DWORD w = spp * columns;
        // Because spp is rounded down, w is more than half of span, or exceeds it when there are
        // more columns than frames, so b comes to 1. For 50,000 frames in 900 columns, spp is 55
        // and w is 49,500. c0 and total are then plain frame counts.
        b = std::max<DWORD>(span / w, 1);
        DWORD c0 = CeilDiv(span, b), total = CeilDiv(length, b);
        if (c0 >= kWindow) {
            // The request alone fills the window, so it is read without margins and with larger
            // entries: 50,000 frames give b = 2 and use 25,000 of the entries.
            count = kWindow, b = CeilDiv(span, kWindow), from = first, to = last;
        } else if (c0 >= total) {
            count = c0, from = first, to = last;
        } else if (total <= kWindow) {
            // The whole stream fits at this resolution, so every later view of it at the same or a
            // coarser scale is covered.
            count = total, from = 0, to = length - 1;
        } else {
            count = kWindow;
            // The spare entries are split around the request, and what does not fit before frame 0
            // goes to the end. Frames 50,000 to 50,999 are read as 34,116 to 66,883; frames 100 to
            // 1099 as 0 to 32,767. Both are 32,768 frames.
            DWORD extra = b * kWindow - span, half = extra / 2;
            from = first > half ? first - half : 0;
            to = last + half + extra % 2 + (half > first ? half - first : 0);
            // Near the end the window moves back so that it stays inside the stream.
            if (length && to > length - 1) {
                // In a stream of 200,000 frames, a request for 199,000 to 199,999 first reaches
                // 215,883; moving back by 15,884 gives 167,232 to 199,999, still a full window.
                DWORD shift = to - (length - 1);
                to = length - 1;
                from = from > shift ? from - shift : 0;
            }
        }
    }
    m_viewLeft.reset(new PeakBuffer(count));
    m_viewLeft->framesPerEntry = b;
    if (IsStereo()) {
        m_viewRight.reset(new PeakBuffer(count));
        m_viewRight->framesPerEntry = b;
    }
    m_currentLeft = m_viewLeft.get(), m_currentRight = m_viewRight.get();
    ReadPeaks(from, to, count, b);
    m_viewValid = TRUE;
}

// Uses the left buffer's range for both channels, because ReadPeaks records it only there. With
// first frame 1000 and 50 frames per entry, frame 1120 is in entry 2. A frame past the end fails
// instead of being clamped.
HRESULT VAudioStream::PeakIndex(DWORD frame, DWORD& index) {
    if (!m_currentLeft) return E_FAIL;
    if (frame > m_currentLeft->lastFrame) return E_FAIL;
    // A frame before the buffer maps to its first entry.
    index = frame < m_currentLeft->firstFrame
                ? 0
                : (frame - m_currentLeft->firstFrame) /
                      std::max<DWORD>(m_currentLeft->framesPerEntry, 1);
    return S_OK;
}

// Merges the entries from the frame's own up to, but not including, that of the column's end, and
// takes at least one. With 100 frames per entry from frame 0, frame 1000 and 250 frames per column
// use entries 10 and 11; a column starting at 1250 goes on with 12.
HRESULT VAudioStream::GetPeak(DWORD frame, double framesPerColumn, SHORT& minimum, SHORT& maximum,
                              BOOL left) {
    if (!m_currentLeft) {
        minimum = maximum = 0;
        return S_OK;
    }
    double endValue = frame + framesPerColumn;
    // Compared as double before the cast, since the sum may exceed what a DWORD holds.
    DWORD end = endValue >= m_currentLeft->lastFrame ? m_currentLeft->lastFrame
                                                     : static_cast<DWORD>(endValue);
    DWORD i0 = 0, i1 = 0;
    if (FAILED(PeakIndex(frame, i0)) || FAILED(PeakIndex(end, i1))) return E_FAIL;
    const PeakBuffer* buffer = left ? m_currentLeft : m_currentRight;
    if (!buffer) buffer = m_currentLeft;
    DWORD count = buffer->count;
    if (i0 > count - 1) return E_UNEXPECTED;
    // Start values are the opposite extremes, so the first entry taken replaces both.
    int lo = 32767, hi = -32768;
    auto take = [&](DWORD i) {
        // The low word is the minimum and the high word the maximum; the casts to SHORT bring back
        // the sign.
        lo = std::min<int>(lo, static_cast<SHORT>(LOWORD(buffer->entries[i])));
        hi = std::max<int>(hi, static_cast<SHORT>(HIWORD(buffer->entries[i])));
    };
    if (i0 == i1)
        take(i0);
    else
        for (DWORD i = i0; i < i1 && i <= count - 1; ++i) take(i);
    minimum = static_cast<SHORT>(lo), maximum = static_cast<SHORT>(hi);
    return S_OK;
}

// Connects the file directly to a Peak Reader that writes into the current buffers. The caller
// must have made them current and sized them for `count` entries. An empty range succeeds without
// touching the buffers or their recorded range.
HRESULT VAudioStream::ReadPeaks(DWORD first, DWORD last, DWORD count, DWORD framesPerEntry) {
    if (first == last) return S_OK;
    if (!m_file) return E_FAIL;
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (!m_currentLeft) {
        SetCursor(previous);
        return E_FAIL;
    }
    m_currentLeft->firstFrame = first;
    m_currentLeft->lastFrame = last;
    // Declared before the filters and therefore destroyed after them.
    CFilterGraph graph;
    std::unique_ptr<CFilter> source, reader;
    try {
        source.reset(graph.AddFileSource(GetPath()));
        UseCopyBuffers(source.get());
        reader.reset(graph.AddFilterByCLSID(CLSID_PeakReader));
        std::unique_ptr<CPin> out(source ? source->FirstOutputPin() : nullptr),
            in(reader->FirstInputPin());
        graph.ConnectDirect(out.get(), in.get());
    } catch (COleException* e) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        // A missing file is reported as a file exception that carries the path. The OLE exception
        // it replaces is deleted here; others are passed on undeleted for the catcher.
        if (e->m_sc == VFW_E_NOT_FOUND) {
            e->Delete();
            AfxThrowFileException(CFileException::fileNotFound, -1, GetPath());
        }
        throw;
    }
    // Never more than the left buffer holds, as the reader gets bare pointers with only this count
    // as their limit.
    LONG entries = static_cast<LONG>(std::min(count, m_currentLeft->count));
    IVPeakReader* peaks = nullptr;
    if (SUCCEEDED(
            reader->Get()->QueryInterface(IID_IVPeakReader, reinterpret_cast<void**>(&peaks))) &&
        peaks) {
        if (m_currentRight)
            peaks->SetStereoBuffers(m_currentLeft->entries.data(), m_currentRight->entries.data(),
                                    entries);
        else
            peaks->SetMonoBuffer(m_currentLeft->entries.data(), entries);
        peaks->SetBlockSize(static_cast<LONG>(framesPerEntry));
        peaks->Release();
    }
    graph.SetTimeFormat(TIME_FORMAT_SAMPLE);
    // The positions are frame numbers, so the sample time format has to be set first.
    graph.SetPositions(first, AM_SEEKING_AbsolutePositioning, last, AM_SEEKING_AbsolutePositioning);
    long code = 0;
    LONG_PTR a = 0, b = 0;
    return RunToCompletion(&graph, &code, &a, &b);
}

// Runs the file through parser, converter and writer into a new file. With `out` the caller owns
// the result; without it the result replaces the stream's own file. On failure the new file is
// deleted, `*out` stays null and the stream keeps its file.
HRESULT VAudioStream::ConvertToFormat(const VWaveFormat& target, VWaveFile** out) {
    if (out) *out = nullptr;
    if (target.IsEmpty() || !m_file) return E_FAIL;
    std::unique_ptr<VWaveFile> made;
    HRESULT hr;
    {
        // The inner scope ends the graph and its filters before the new file is deleted or
        // reopened below.
        CFilterGraph graph;
        try {
            std::unique_ptr<CFilter> source(graph.AddSourceFilter(GetPath()));
            std::unique_ptr<CFilter> parser(graph.AddFilterByCLSID(CLSID_WAVEParser));
            std::unique_ptr<CFilter> converter(graph.AddFilterByCLSID(CLSID_ImportConverter));
            std::unique_ptr<CFilter> writer(graph.AddFilterByCLSID(CLSID_WaveWriter));
            std::unique_ptr<CPin> sourceOut(source->FirstOutputPin()),
                parserIn(parser->FirstInputPin());
            graph.ConnectDirect(sourceOut.get(), parserIn.get());
            std::unique_ptr<CPin> parserOut(parser->FirstOutputPin()),
                convIn(converter->FirstInputPin());
            graph.ConnectDirect(parserOut.get(), convIn.get());
            made.reset(new VWaveFile(target));
            IFileSinkFilter* sink = nullptr;
            if (FAILED(writer->Get()->QueryInterface(IID_IFileSinkFilter,
                                                     reinterpret_cast<void**>(&sink))) ||
                !sink) {
                // The path is copied first because the object that holds it goes before the file
                // is deleted.
                CString path = made->GetPath();
                made.reset();
                DeleteFileA(path);
                return E_FAIL;
            }
            CStringW wide = WidePath(made->GetPath());
            sink->SetFileName(wide.GetString(), nullptr);
            sink->Release();
            std::unique_ptr<CPin> convOut(converter->FirstOutputPin()),
                writerIn(writer->FirstInputPin());
            graph.ConnectDirect(convOut.get(), writerIn.get());
            long code = 0;
            LONG_PTR a = 0, b = 0;
            hr = RunToCompletion(&graph, &code, &a, &b);
        } catch (COleException* e) {
            e->Delete();
            hr = E_FAIL;
        }
    }
    if (FAILED(hr)) {
        if (made) {
            CString path = made->GetPath();
            made.reset();
            DeleteFileA(path);
        }
        return hr;
    }
    if (target->wFormatTag != WAVE_FORMAT_PCM) {
        // The frame count in "fact": the stream's length for PCM, else its own "fact" data.
        VWaveFormat current;
        m_file->GetFormat(current);
        // Four zero bytes are written if the source's own chunk cannot be read.
        std::vector<BYTE> data(4);
        if (current->wFormatTag == WAVE_FORMAT_PCM) {
            DWORD frames = GetLength();
            memcpy(data.data(), &frames, 4);
        } else {
            // The file is closed again only if it was opened here, so a file already in use stays
            // open.
            bool openedHere = !m_file->IsOpen() && m_file->Reopen(CFile::modeRead);
            BYTE* block = nullptr;
            DWORD size = 0;
            if (m_file->ReadChunkData(kFact, block, size)) data.assign(block, block + size);
            delete[] block;
            if (openedHere) m_file->Close();
        }
        if (made->Open(made->GetPath(), CFile::modeReadWrite)) {
            made->WriteChunkData(kFact, data.data(), static_cast<DWORD>(data.size()));
            made->Close();
        }
        made->GetFrameCount(TRUE);
    }
    if (out) {
        *out = made.release();
    } else {
        // SetFile hands back the previous file object, which is deleted here. This comes last
        // because the "fact" step above still reads from it.
        delete SetFile(nullptr);
        SetFile(made.release());
    }
    return hr;
}
