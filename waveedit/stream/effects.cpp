// Effects over a range: the part before it copied, the range through the effect filter, the
// part after it copied, all into one new file that the stream adopts.
#include <olectl.h>
#include <vfwmsgs.h>

#include "audiostream.h"
#include "preview.h"
#include "resource.h"
#include "tempfile.h"
#include "undo.h"
#include "vutil.h"
#include "vwavewrt.h"
#include "wavdoc.h"

namespace {
constexpr DWORD kAbsolute = AM_SEEKING_AbsolutePositioning;

// Takes ownership of the record, clears its file before deleting it, and hands back null so that a
// caller can end with one return statement.
CUndoStreamEdit* Discard(CUndoStreamEdit* record) {
    record->SetFile(nullptr);
    delete record;
    return nullptr;
}
}  // namespace

// Feeds one writer in up to three runs, so the pieces land in a single file in order. With length
// 1000, first 200 and last 500 the runs are 0 to 200 direct, 200 to 500 through the effect, and
// 500 to 1000 direct. With first 0 and last equal to length only the middle run is left. A failed
// HRESULT comes back with name empty; MFC exceptions pass through to the caller.
HRESULT VAudioStream::RunEffectPasses(DWORD first, DWORD last, REFCLSID effect, CString& name) {
    name.Empty();
    DWORD length = GetLength();
    std::unique_ptr<CFilterGraph> own;
    // The document's graph is borrowed and lives on after this call, so every exit must take the
    // filters out of it. Only a graph made here is held by own.
    CFilterGraph* graph = m_document ? m_document->GetGraph() : nullptr;
    if (!graph) own.reset(graph = new CFilterGraph);
    std::unique_ptr<VWV32StreamXport> xport(new VWV32StreamXport(graph, m_progress.get()));
    xport->SetLength(static_cast<LONG>(length));
    std::unique_ptr<CFilter> source, writer, filter, converter;
    std::unique_ptr<CPin> sourceOut, writerIn, effectIn, effectOut, convIn, convOut;
    HRESULT hr = AddDocumentSource(*graph, source);
    writer.reset(graph->AddFilterByCLSID(CLSID_WaveWriter));
    // This reference is held across all the runs because the file name is read back from it
    // afterwards; both the exception path and the normal path have to release it.
    IFileSinkFilter* sink = nullptr;
    if (SUCCEEDED(
            writer->Get()->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink))) &&
        sink) {
        CStringW wide = WidePath(MakeTempFileName());
        sink->SetFileName(wide.GetString(), nullptr);
    }
    // SetPositions reads its numbers in the graph's current time format, so the sample format is
    // set first.
    auto run = [&](LONGLONG from, LONGLONG to) {
        graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
        graph->SetPositions(from, kAbsolute, to, kAbsolute);
        return xport->RunEdit(0);
    };
    try {
        if (SUCCEEDED(hr)) {
            sourceOut.reset(source->FirstOutputPin());
            writerIn.reset(writer->FirstInputPin());
            if (first > 0) {
                graph->ConnectDirect(sourceOut.get(), writerIn.get());
                hr = run(0, first);
                // A DirectShow connection is broken at each end separately, and both pins are
                // needed again for the next wiring.
                graph->Disconnect(sourceOut.get());
                graph->Disconnect(writerIn.get());
            }
            if (hr == S_OK) {
                filter.reset(graph->AddFilterByCLSID(effect));
                effectIn.reset(filter->FirstInputPin());
                effectOut.reset(filter->FirstOutputPin());
                // A converter may be put between source and effect. Its pins can also stay null,
                // which is why the loop below tests each pin.
                hr = graph->ConnectPins(sourceOut.get(), effectIn.get(), &converter, &convIn,
                                        &convOut);
                if (SUCCEEDED(hr)) {
                    graph->ConnectDirect(effectOut.get(), writerIn.get());
                    hr = run(first, last);
                }
                // Done even when the connection or the run failed. The tail copy joins the source
                // straight to the writer, so both pins have to be free by then.
                for (CPin* pin : {effectOut.get(), writerIn.get(), effectIn.get(), convOut.get(),
                                  convIn.get(), sourceOut.get()})
                    if (pin) graph->Disconnect(pin);
                graph->RemoveFilter(filter.get());
            }
            if (SUCCEEDED(hr) && last < length) {
                graph->ConnectDirect(sourceOut.get(), writerIn.get());
                hr = run(last, length);
            }
        }
    } catch (CException*) {
        // A filter that cannot be made or connected leaves the operation; nothing is kept.
        if (sink) sink->Release();
        // Pins and transport go before the filters leave the graph. The name has not been read
        // yet, so the caller still sees it empty.
        sourceOut.reset(), writerIn.reset(), effectIn.reset(), effectOut.reset(), convIn.reset(),
            convOut.reset();
        xport.reset();
        graph->RemoveAllFilters();
        throw;
    }
    if (sink) {
        // GetCurFile allocates the string and leaves the caller to free it with CoTaskMemFree.
        LPOLESTR current = nullptr;
        if (SUCCEEDED(sink->GetCurFile(&current, nullptr)) && current) {
            name = CString(CStringW(current));
            CoTaskMemFree(current);
        }
        sink->Release();
    }
    // The graph lets go of the writer before a failed run's file is deleted, so the delete
    // takes and no stray file stays behind.
    sourceOut.reset(), writerIn.reset(), effectIn.reset(), effectOut.reset(), convIn.reset(),
        convOut.reset();
    xport.reset();
    graph->RemoveAllFilters();
    // Filters are let go once the graph has dropped them, and a local graph goes last because
    // everything above worked on it.
    source.reset(), writer.reset(), filter.reset(), converter.reset();
    own.reset();
    if (FAILED(hr) && !name.IsEmpty()) {
        DeleteFileA(name);
        name.Empty();
    }
    return hr;
}

// The record belongs to this method until AdoptOrDiscard takes it over. A failed HRESULT travels
// there with the empty name, while an exception discards the record here.
CUndoStreamEdit* VAudioStream::ApplyEffectDirect(DWORD first, DWORD last, REFCLSID effect) {
    CUndoStreamEdit* record = MakeUndoRecord();
    CString name;
    HRESULT hr;
    try {
        hr = RunEffectPasses(first, last, effect, name);
    } catch (CException*) {
        Discard(record);
        throw;
    }
    return AdoptOrDiscard(record, hr, name);
}

// Here the effect is run by the preview object while the property page is open, and its result
// file, if there is one, becomes the edit. Null means that no result was produced.
CUndoStreamEdit* VAudioStream::ApplyEffectWithPage(DWORD first, DWORD last, REFCLSID effect,
                                                   REFCLSID page) {
    CUndoStreamEdit* record = MakeUndoRecord();
    std::unique_ptr<CFilterGraph> own;
    CFilterGraph* graph = m_document ? m_document->GetGraph() : nullptr;
    if (!graph) own.reset(graph = new CFilterGraph);
    std::unique_ptr<CFilter> source;
    if (FAILED(AddDocumentSource(*graph, source))) return Discard(record);
    CFilter** chain = nullptr;
    CLSID list[1] = {effect};
    // The call fills chain with an array holding the one effect filter; both the filter and the
    // array are deleted below, while source keeps its own owner.
    HRESULT built = graph->BuildChain(list, 1, chain, source.get());
    if (FAILED(built) || !chain) {
        // The effect could not be made or connected: reported like the direct path.
        graph->RemoveAllFilters();
        AfxThrowOleException(FAILED(built) ? built : E_FAIL);
    }
    IUnknown* object = nullptr;
    chain[0]->Get()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object));
    DWORD length = GetLength();
    // An empty selection stands for the whole sound, its last frame included.
    if (first == last) first = 0, last = length;
    std::vector<CFilter*> elements = {source.get(), chain[0]};
    VWaveFormat format;
    m_file->GetFormat(format);
    CString name;
    {
        // The preview gets raw pointers to the graph and filters, so its scope closes before any
        // of them is deleted.
        VEffectPreview preview(graph, elements.data(), static_cast<int>(elements.size()), first,
                               last, length, format.SamplesToSeconds(first),
                               format.SamplesToSeconds(last));
        HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
        preview.InstallHook();
        // The frame is modal: the call returns once the dialog is closed, so the result file can
        // be asked for right after it.
        OleCreatePropertyFrame(owner, 0, 0, nullptr, 1, &object, 1, const_cast<CLSID*>(&page),
                               0x800, 0, nullptr);
        // The hook never outlives the frame call, also when no frame was made.
        preview.RemoveHook();
        preview.GetResultFile(name);
    }
    if (object) object->Release();
    graph->RemoveAllFilters();
    delete chain[0];
    delete[] chain;
    source.reset();
    own.reset();
    if (name.IsEmpty()) return Discard(record);
    return AdoptOrDiscard(record, S_OK, name);
}
