// Fades, DC offset correction and normalizing: one fixed filter over the range, its
// parameters computed by the editor or measured by a first run of the same filter.
#include <vfwmsgs.h>

#include "audiostream.h"
#include "tempfile.h"
#include "undo.h"
#include "vdcoffset.h"
#include "vfade.h"
#include "vutil.h"
#include "vvolume.h"
#include "vwavewrt.h"
#include "wavdoc.h"

namespace {

constexpr DWORD kAbsolute = AM_SEEKING_AbsolutePositioning;

// One measured effect's graph: source, filter, writer and the pins between them.
struct MeasuredGraph {
    MeasuredGraph(VAudioStream* stream)
        : xport(new VWV32StreamXport(&graph, stream->GetProgress())) {}
    // Pins go before the filters they belong to, and the transport before the graph it was given.
    ~MeasuredGraph() {
        for (auto* pin : {&sourceOut, &filterIn, &filterOut, &writerIn, &convIn, &convOut})
            pin->reset();
        converter.reset(), source.reset(), filter.reset(), writer.reset();
        xport.reset();
    }
    // The offset goes to RunEdit unchanged. Measuring runs pass first together with a transport
    // length of last - first; the writing runs leave it at 0 and use the full length.
    HRESULT Run(LONGLONG from, LONGLONG to, LONG offset = 0) {
        graph.SetTimeFormat(TIME_FORMAT_SAMPLE);
        graph.SetPositions(from, kAbsolute, to, kAbsolute);
        return xport->RunEdit(offset);
    }
    // Also fills writerIn, so it has to come before the first connection to the writer.
    void AddWriter() {
        writer.reset(graph.AddFilterByCLSID(CLSID_WaveWriter));
        IFileSinkFilter* sink = nullptr;
        if (SUCCEEDED(writer->Get()->QueryInterface(IID_IFileSinkFilter,
                                                    reinterpret_cast<void**>(&sink))) &&
            sink) {
            CStringW wide = WidePath(MakeTempFileName());
            sink->SetFileName(wide.GetString(), nullptr);
            sink->Release();
        }
        writerIn.reset(writer->FirstInputPin());
    }
    // Works on a half-built graph too: without a writer, or before it has a file, the result is an
    // empty string.
    CString WriterFile() {
        CString name;
        IFileSinkFilter* sink = nullptr;
        if (writer &&
            SUCCEEDED(writer->Get()->QueryInterface(IID_IFileSinkFilter,
                                                    reinterpret_cast<void**>(&sink))) &&
            sink) {
            LPOLESTR current = nullptr;
            if (SUCCEEDED(sink->GetCurFile(&current, nullptr)) && current) {
                name = CString(CStringW(current));
                CoTaskMemFree(current);
            }
            sink->Release();
        }
        return name;
    }
    // Null pins are skipped, so callers can list the converter's pins whether or not a converter
    // was inserted.
    void Disconnect(std::initializer_list<CPin*> pins) {
        for (CPin* pin : pins)
            if (pin) graph.Disconnect(pin);
    }

    // Declared first so that it exists before xport, which takes its address, and is destroyed
    // after all the other members.
    CFilterGraph graph;
    std::unique_ptr<VWV32StreamXport> xport;
    std::unique_ptr<CFilter> source, filter, writer, converter;
    std::unique_ptr<CPin> sourceOut, filterIn, filterOut, writerIn, convIn, convOut;
};

// A file or filter that is not there becomes the file-not-found exception naming the file.
[[noreturn]] void Rethrow(COleException* e, const CString& path) {
    if (e->m_sc == VFW_E_NOT_FOUND) {
        e->Delete();
        AfxThrowFileException(CFileException::fileNotFound, -1, path);
    }
    throw e;
}

// Takes the graph down and gives the writer's file name; a failed result's file is deleted
// once the writer has let go of it.
CString ReleaseGraph(std::unique_ptr<MeasuredGraph>& g, HRESULT hr) {
    CString name = g ? g->WriterFile() : CString();
    g.reset();
    if (FAILED(hr) && !name.IsEmpty()) DeleteFileA(name);
    return name;
}

}  // namespace

// Needs no measuring run, since the fade follows from the direction and the length of the range.
// Up to three runs fill one file: the head copied, the range through the fade filter, the tail
// copied. An empty range returns null before anything is created.
CUndoStreamEdit* VAudioStream::FadeSelection(DWORD first, DWORD last, BOOL fadeIn) {
    if (first == last) return nullptr;
    CUndoStreamEdit* record = MakeUndoRecord();
    auto g = std::make_unique<MeasuredGraph>(this);
    DWORD length = GetLength();
    HRESULT hr = S_OK;
    try {
        try {
            g->source.reset(g->graph.AddFileSource(GetPath()));
            // A null source is turned into the same error as a missing file, so Rethrow reports
            // both with the path.
            if (!g->source) AfxThrowOleException(VFW_E_NOT_FOUND);
            g->AddWriter();
            g->sourceOut.reset(g->source->FirstOutputPin());
        } catch (COleException* e) {
            Rethrow(e, GetPath());
        }
        // The full length is set once because the runs together cover the whole sound.
        g->xport->SetLength(static_cast<LONG>(length));
        if (first > 0) {
            g->graph.ConnectDirect(g->sourceOut.get(), g->writerIn.get());
            hr = g->Run(0, first);
            // After a failed run the pins are left as they are; ReleaseGraph takes the whole graph
            // down anyway.
            if (SUCCEEDED(hr)) g->Disconnect({g->sourceOut.get(), g->writerIn.get()});
        }
        // Only S_OK goes on. Any other success code skips both the fade and the tail.
        if (hr == S_OK) {
            try {
                g->filter.reset(g->graph.AddFilterByCLSID(CLSID_Fade));
                g->filterIn.reset(g->filter->FirstInputPin());
                g->filterOut.reset(g->filter->FirstOutputPin());
                g->graph.ConnectDirect(g->sourceOut.get(), g->filterIn.get());
                g->graph.ConnectDirect(g->filterOut.get(), g->writerIn.get());
            } catch (COleException* e) {
                CString text;
                text.Format("error %X\n", static_cast<unsigned>(e->m_sc));
                AfxMessageBox(text, MB_OK);
                // This leaves g null, so the outer handler's own ReleaseGraph call does nothing
                // more and just the record remains to be deleted there.
                ReleaseGraph(g, E_FAIL);
                throw;
            }
            IVFadeParams* fade = nullptr;
            if (SUCCEEDED(g->filter->Get()->QueryInterface(IID_IVFadeParams,
                                                           reinterpret_cast<void**>(&fade))) &&
                fade) {
                // A fade in runs from level 0 to 100, a fade out from 100 to 0.
                fade->put_StartLevel(fadeIn ? 0 : 100);
                fade->put_EndLevel(fadeIn ? 100 : 0);
                fade->put_Curve(0);
                VWaveFormat format;
                m_file->GetFormat(format);
                // The filter takes a duration, not a frame count, so the format's sample rate is
                // needed. At 44100 frames per second a range of 22050 frames gives 500 ms.
                fade->put_Time(
                    static_cast<double>(format.SamplesToMs(static_cast<LONG>(last - first))));
                fade->Release();
            }
            hr = g->Run(first, last);
            // When the range reaches the end of the sound there is no tail, and the fade stays the
            // last run.
            if (hr == S_OK && length != 0 && last < length) {
                g->Disconnect(
                    {g->filterOut.get(), g->writerIn.get(), g->sourceOut.get(), g->filterIn.get()});
                g->graph.ConnectDirect(g->sourceOut.get(), g->writerIn.get());
                hr = g->Run(last, length);
            }
        }
    } catch (CException*) {
        ReleaseGraph(g, E_FAIL);
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    // The graph goes down first so that the writer has let go of the file before the stream adopts
    // it.
    CString name = ReleaseGraph(g, hr);
    return AdoptOrDiscard(record, hr, name);
}

// Runs the range twice through the same filter object, first to measure and then to correct. With
// length 1000, first 200 and last 500 the order is 200 to 500 measured, 0 to 200 copied, 200 to
// 500 corrected, 500 to 1000 copied. The filter must not be replaced between the two passes, or
// the measured offsets would be lost.
CUndoStreamEdit* VAudioStream::CorrectDcOffset(DWORD first, DWORD last) {
    if (first == last) return nullptr;
    CUndoStreamEdit* record = MakeUndoRecord();
    auto g = std::make_unique<MeasuredGraph>(this);
    HRESULT hr = S_OK;
    // Declared outside the try block so that the handler and the normal exit can both release it.
    IVDcOffsetParams* params = nullptr;
    try {
        try {
            g->source.reset(g->graph.AddFileSource(GetPath()));
            if (!g->source) AfxThrowOleException(VFW_E_NOT_FOUND);
            g->filter.reset(g->graph.AddFilterByCLSID(CLSID_DcOffset));
            g->sourceOut.reset(g->source->FirstOutputPin());
            g->filterIn.reset(g->filter->FirstInputPin());
            // The filter may need another sample format than the source delivers, so a converter
            // is allowed in between. A failure code is kept in hr and stops the measuring run.
            hr = g->graph.ConnectPins(g->sourceOut.get(), g->filterIn.get(), &g->converter,
                                      &g->convIn, &g->convOut);
            g->AddWriter();
            g->filterOut.reset(g->filter->FirstOutputPin());
            g->graph.ConnectDirect(g->filterOut.get(), g->writerIn.get());
        } catch (COleException* e) {
            g->convIn.reset(), g->convOut.reset(), g->converter.reset();
            Rethrow(e, GetPath());
        }
        g->filter->Get()->QueryInterface(IID_IVDcOffsetParams, reinterpret_cast<void**>(&params));
        if (params) params->put_Measure(1);
        // Progress for the measuring run covers the range alone: 200 to 500 counts as 300 frames,
        // with first passed as the offset.
        g->xport->SetLength(static_cast<LONG>(last - first));
        // The measuring run writes nothing; the filter keeps the offsets it found.
        if (SUCCEEDED(hr)) hr = g->Run(first, last, static_cast<LONG>(first));
        DWORD length = GetLength();
        if (SUCCEEDED(hr)) {
            // From here on output is written, so progress is counted against the whole sound.
            g->xport->SetLength(static_cast<LONG>(length));
            if (params) params->put_Measure(0);
            // With first at 0 there is no head to copy, and the wiring of the measuring run is
            // used again as it stands for the correcting run.
            if (first > 0) {
                // The head must bypass the filter, so every link from source to writer is opened.
                // The filter itself stays in the graph with its measured values.
                g->Disconnect({g->writerIn.get(), g->filterOut.get(), g->filterIn.get(),
                               g->convOut.get(), g->convIn.get(), g->sourceOut.get()});
                g->graph.ConnectDirect(g->sourceOut.get(), g->writerIn.get());
                hr = g->Run(0, first);
                if (SUCCEEDED(hr)) {
                    g->Disconnect({g->sourceOut.get(), g->writerIn.get()});
                    g->graph.ConnectPins(g->sourceOut.get(), g->filterIn.get(), &g->converter,
                                         &g->convIn, &g->convOut);
                    g->graph.ConnectDirect(g->filterOut.get(), g->writerIn.get());
                }
            }
        }
        if (SUCCEEDED(hr)) {
            hr = g->Run(first, last);
            // The tail is joined straight to the writer in the same way as the head, so it reaches
            // the file uncorrected.
            if (SUCCEEDED(hr) && length != 0 && last < length) {
                g->Disconnect({g->filterOut.get(), g->writerIn.get(), g->convOut.get(),
                               g->convIn.get(), g->sourceOut.get(), g->filterIn.get()});
                g->graph.ConnectDirect(g->sourceOut.get(), g->writerIn.get());
                hr = g->Run(last, length);
            }
        }
    } catch (CException*) {
        // This reference would keep the filter alive, so it is dropped before the graph is taken
        // down.
        if (params) params->Release();
        ReleaseGraph(g, E_FAIL);
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    if (params) params->Release();
    CString name = ReleaseGraph(g, hr);
    return AdoptOrDiscard(record, hr, name);
}

// Follows the same order as the DC offset correction: measure the range, copy the head, process
// the range, copy the tail. The source is joined directly to the volume filter at first, without a
// converter.
CUndoStreamEdit* VAudioStream::NormalizeSelection(DWORD first, DWORD last) {
    if (first == last) return nullptr;
    CUndoStreamEdit* record = MakeUndoRecord();
    auto g = std::make_unique<MeasuredGraph>(this);
    DWORD length = GetLength();
    HRESULT hr = S_OK;
    IVVolumeParams* params = nullptr;
    try {
        try {
            g->source.reset(g->graph.AddFileSource(GetPath()));
            if (!g->source) AfxThrowOleException(VFW_E_NOT_FOUND);
            g->filter.reset(g->graph.AddFilterByCLSID(CLSID_VolumeControl));
            g->sourceOut.reset(g->source->FirstOutputPin());
            g->filterIn.reset(g->filter->FirstInputPin());
            g->graph.ConnectDirect(g->sourceOut.get(), g->filterIn.get());
            g->AddWriter();
            g->filterOut.reset(g->filter->FirstOutputPin());
            g->graph.ConnectDirect(g->filterOut.get(), g->writerIn.get());
        } catch (COleException* e) {
            Rethrow(e, GetPath());
        }
        g->filter->Get()->QueryInterface(IID_IVVolumeParams, reinterpret_cast<void**>(&params));
        // In peak mode the filter looks for the peak of the range. Switching the mode off later
        // makes the same object apply its volume, so it has to survive from one pass to the next.
        if (params) params->put_PeakMode(1);
        g->xport->SetLength(static_cast<LONG>(last - first));
        hr = g->Run(first, last, static_cast<LONG>(first));
        if (SUCCEEDED(hr)) {
            g->xport->SetLength(static_cast<LONG>(length));
            if (params) params->put_PeakMode(0);
            // Only a head copy disturbs the wiring; without one the volume filter is still
            // connected from the measuring run.
            if (first > 0) {
                g->Disconnect(
                    {g->filterOut.get(), g->writerIn.get(), g->sourceOut.get(), g->filterIn.get()});
                g->graph.ConnectDirect(g->sourceOut.get(), g->writerIn.get());
                hr = g->Run(0, first);
                if (SUCCEEDED(hr)) {
                    g->Disconnect({g->sourceOut.get(), g->writerIn.get()});
                    g->graph.Connect(g->sourceOut.get(), g->filterIn.get());
                    g->graph.ConnectDirect(g->filterOut.get(), g->writerIn.get());
                }
            }
        }
        // This second pass over the range is the one that puts the normalized samples into the
        // file, directly behind the head.
        if (SUCCEEDED(hr)) hr = g->Run(first, last);
        if (SUCCEEDED(hr) && length != 0 && last < length) {
            // The volume filter is taken out of the path so that samples after the range keep
            // their level.
            g->Disconnect(
                {g->filterOut.get(), g->writerIn.get(), g->sourceOut.get(), g->filterIn.get()});
            g->graph.ConnectDirect(g->sourceOut.get(), g->writerIn.get());
            hr = g->Run(last, length);
        }
    } catch (CException*) {
        if (params) params->Release();
        ReleaseGraph(g, E_FAIL);
        record->SetFile(nullptr);
        delete record;
        throw;
    }
    if (params) params->Release();
    // The interface was released just above, so nothing here still holds the filter when the graph
    // goes. A failed run's file is deleted in this call, and AdoptOrDiscard then decides by hr.
    CString name = ReleaseGraph(g, hr);
    return AdoptOrDiscard(record, hr, name);
}
