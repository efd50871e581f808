// The document's play and record graphs and its transport commands: a small state machine
// over the graph's state and the play mode (0 record, 1 play, 2 loop play).
#include <afxext.h>

#include "audiostream.h"
#include "docstrings.h"
#include "filtergraph.h"
#include "playrange.h"
#include "transport.h"
#include "vcapture.h"
#include "vlevel.h"
#include "vutil.h"
#include "vwavewrt.h"
#include "wavdoc.h"

// {18E7CE41-E309-11D0-9E05-008048B9AA2A}
static const GUID CLSID_DocBlockingRenderer = {
    0x18E7CE41, 0xE309, 0x11D0, {0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA, 0x2A}};

namespace {

// The pointer is taken by reference so that it is nulled once released. A second call then does
// nothing, and the member can be passed to QueryInterface as the output slot without losing a
// reference it still held.
template <class I>
void ReleaseInto(I*& p) {
    if (p) p->Release();
    p = nullptr;
}

void UpdateButtons(CWavorin32Doc* document) {
    if (VToolBarSite* bar = CWavorin32Doc::GetToolBarSite()) bar->UpdateAllButtons(document);
}

void ResetMeters() {
    if (VToolBarSite* bar = CWavorin32Doc::GetToolBarSite()) bar->ShowLevels(0, 0);
}

}  // namespace

// The graph itself knows only stopped, paused and running; m_playMode splits these into record and
// play states. Graph state 1 gives RecordStandby in mode 0 but PlayPaused in modes 1 and 2, so a
// paused loop looks like a paused plain play, and the commands consult m_pausedState to tell them
// apart. Code that starts or pauses the graph has to set m_playMode first, or the state reads
// wrongly.
TransportState CWavorin32Doc::GetTransportState() {
    if (!m_playGraph) return Stopped;
    int state = m_playGraph->GetState(INFINITE);
    switch (state) {
        case 0:
            return Stopped;
        case 1:
            return m_playMode == 0 ? RecordStandby : PlayPaused;
        case 2:
            return m_playMode == 0 ? Recording : m_playMode == 2 ? LoopPlaying : Playing;
        default:
            return StateUnknown;
    }
}

// Empties the graph but keeps the graph object, so that BuildPlayGraph or OnRecord can fill it
// again. The three interfaces come from filters inside the graph and are given up before those
// filters are removed.
void CWavorin32Doc::ReleasePlayGraph() {
    ReleaseInto(m_levelMeter);
    ReleaseInto(m_playRange);
    ReleaseInto(m_sampleReader);
    if (!m_playGraph) return;
    try {
        m_playGraph->RemoveAllFilters();
    } catch (CException* e) {
        // MFC exceptions caught by pointer have to be deleted. The failure goes no further, so
        // callers carry on with their rebuild.
        e->Delete();
    }
}

// Both interfaces are dropped before the lookup, so they stay null when the graph has no file
// source; PlayRange then declines to start a loop.
void CWavorin32Doc::RequeryFileSource() {
    ReleaseInto(m_playRange);
    ReleaseInto(m_sampleReader);
    if (!m_playGraph) return;
    CFilter* source = nullptr;
    if (m_playGraph->FindFileSource(&source) == S_OK && source) {
        source->Get()->QueryInterface(IID_IVPlayRange, reinterpret_cast<void**>(&m_playRange));
        source->Get()->QueryInterface(IID_IVSampleReader,
                                      reinterpret_cast<void**>(&m_sampleReader));
    }
    // The interfaces queried above hold their own references, so they outlive this object.
    // Deleting null is harmless when no source was found.
    delete source;
}

// Expects an emptied graph: callers replacing an existing one run ReleasePlayGraph first. The
// outcome is returned and also kept in m_playGraphResult, which OnPlay and PlayRange consult later
// through ReportPlayGraphFailure.
HRESULT CWavorin32Doc::BuildPlayGraph() {
    if (!m_playGraph || !m_stream || !m_stream->GetFile()) {
        m_playGraphResult = E_FAIL;
        return E_FAIL;
    }
    // This value stands unless BuildChain replaces it, so a null source counts as a failure.
    HRESULT hr = E_FAIL;
    try {
        std::unique_ptr<CFilter> source(m_playGraph->AddFileSource(m_stream->GetPath()));
        if (source) {
            // The order fixes the indexes of the returned array: filters[0] is the volume watch,
            // which is asked for the level meter below.
            const CLSID chain[] = {CLSID_VolumeWatch, CLSID_DocBlockingRenderer};
            CFilter** filters = nullptr;
            hr = m_playGraph->BuildChain(chain, 2, filters, source.get());
            if (SUCCEEDED(hr) && filters) {
                ReleaseInto(m_levelMeter);
                filters[0]->Get()->QueryInterface(IID_IVLevelMeter,
                                                  reinterpret_cast<void**>(&m_levelMeter));
                if (m_levelMeter) m_levelMeter->SetInterval(33);
                ReleaseInto(m_playRange);
                ReleaseInto(m_sampleReader);
                source->Get()->QueryInterface(IID_IVPlayRange,
                                              reinterpret_cast<void**>(&m_playRange));
                source->Get()->QueryInterface(IID_IVSampleReader,
                                              reinterpret_cast<void**>(&m_sampleReader));
                // The array and its elements belong to the caller. The level meter obtained from
                // filters[0] keeps its own reference.
                for (int i = 0; i < 2; ++i) delete filters[i];
                delete[] filters;
            }
        }
    } catch (CException* e) {
        e->Delete();
        hr = E_FAIL;
    }
    // The stored result has just three values. A code such as E_OUTOFMEMORY is reduced to E_FAIL,
    // while KM_E_NO_WAVE_OUT is kept because it gets its own message. The caller still receives
    // the unreduced code.
    m_playGraphResult = SUCCEEDED(hr) ? S_OK : hr == KM_E_NO_WAVE_OUT ? KM_E_NO_WAVE_OUT : E_FAIL;
    // OnGoToStart and OnGoToEnd pass sample counts to SetPositions, so the graph has to measure in
    // samples rather than in time.
    if (hr != KM_E_NO_WAVE_OUT) m_playGraph->SetTimeFormat(TIME_FORMAT_SAMPLE);
    BroadcastStartPosition(0, TRUE);
    return hr;
}

// Returns TRUE when the play graph is unusable and the user has been told, so callers simply
// return. The stored result is not cleared here, so a further attempt shows the message again
// until a build succeeds.
BOOL CWavorin32Doc::ReportPlayGraphFailure() {
    if (SUCCEEDED(m_playGraphResult)) return FALSE;
    if (m_playGraphResult == KM_E_NO_WAVE_OUT)
        AfxMessageBox(KmLoadString(IDS_KM_NO_WAVE_OUT), MB_OK | MB_ICONEXCLAMATION);
    else
        ShowGraphError(m_playGraphResult);
    return TRUE;
}

void CWavorin32Doc::OnPlay() {
    if (!m_playGraph || ReportPlayGraphFailure()) return;
    TransportState state = GetTransportState();
    // A pause made from playing or looping is resumed where it stands. Storing PlayPaused
    // afterwards marks the pause as used up; the next pause stores the running state anew.
    if (state == PlayPaused && (m_pausedState == Playing || m_pausedState == LoopPlaying)) {
        m_transport->Run();
        m_pausedState = PlayPaused;
    } else if (state == Stopped || state == PlayPaused) {
        DWORD first = 0, last = 0;
        VDocPane* pane = GetMainWaveView();
        if (pane) pane->GetSelection(first, last);
        DWORD length = m_stream ? m_stream->GetLength() : 0;
        // An empty selection means play from the pane's play position to the end. With 1000
        // samples and position 200 the range is 200 to 999; at position 999, or with an empty
        // sound, there is nothing to play and the command ends.
        if (first == last) {
            first = pane ? pane->GetPanePlayPosition() : 0;
            last = length ? length - 1 : 0;
            if (first >= last) return;
        } else if (last >= length) {
            // The last position is inclusive, so a selection reaching 1000 in a sound of 1000
            // samples is cut to 999. The test for zero keeps the unsigned subtraction from
            // wrapping.
            last = length ? length - 1 : 0;
        }
        SetTransportDocument(this, TRUE);
        m_playMode = 1;
        m_transport->Play(first, last);
        m_pausedState = state;
    } else if (state == RecordStandby) {
        m_transport->Run();
        m_pausedState = RecordStandby;
    } else {
        return;
    }
    UpdateButtons(this);
}

// Works as a toggle. Pausing stores the state it left in m_pausedState, and the next press uses
// it: Playing is stored, the graph then reads PlayPaused, and the second press finds Playing and
// runs on. Recording and RecordStandby alternate in the same way without consulting m_pausedState.
void CWavorin32Doc::OnPause() {
    if (!m_playGraph) return;
    TransportState state = GetTransportState();
    switch (state) {
        case Playing:
        case LoopPlaying:
            m_transport->Pause();
            m_pausedState = state;
            UpdateButtons(this);
            ResetMeters();
            break;
        case Recording:
            m_transport->Pause();
            m_pausedState = Recording;
            UpdateButtons(this);
            break;
        case PlayPaused:
            if (m_pausedState == Playing || m_pausedState == LoopPlaying) {
                m_transport->Run();
                m_pausedState = PlayPaused;
                UpdateButtons(this);
            }
            break;
        case RecordStandby:
            m_transport->Run();
            m_pausedState = RecordStandby;
            UpdateButtons(this);
            break;
        default:
            break;
    }
}

// The state is read once before anything is stopped, because after Stop the graph would report
// Stopped and the kind of clean-up could no longer be chosen.
void CWavorin32Doc::OnStop() {
    if (!m_playGraph) return;
    TransportState state = GetTransportState();
    auto panesBack = [&] {
        for (VDocPane* pane : {GetMainWaveView(), GetOverView()})
            if (pane) pane->SetPlayPosition(pane->GetPaneStartPosition());
    };
    // Takes the source out of its loop mode and sets the play mode back to 1, so that the next run
    // is not reported as LoopPlaying.
    auto repeatOff = [&] {
        if (m_playRange) m_playRange->SetPlayMode(0, 1, 1);
        m_playMode = 1;
    };
    switch (state) {
        case LoopPlaying:
        case Playing: {
            if (state == LoopPlaying) repeatOff();
            m_transport->Stop();
            // The transport is given up only if this document holds it; another document may have
            // taken it meanwhile.
            if (GetTransportDocument() == this) SetTransportDocument(nullptr, FALSE);
            panesBack();
            UpdateButtons(this);
            VDocPane* main = GetMainWaveView();
            if (VToolBarSite* bar = GetToolBarSite()) {
                bar->ShowTime(main ? main->GetPaneStartPosition() : 0, this);
                bar->ShowLevels(0, 0);
            }
            m_pausedState = state;
            break;
        }
        case PlayPaused: {
            m_transport->Stop();
            if (GetTransportDocument() == this) SetTransportDocument(nullptr, FALSE);
            // A paused loop arrives here as PlayPaused, so m_pausedState decides whether the loop
            // settings have to be undone.
            if (m_pausedState == LoopPlaying) repeatOff();
            if (m_pausedState == Playing || m_pausedState == LoopPlaying) {
                panesBack();
                VDocPane* main = GetMainWaveView();
                if (VToolBarSite* bar = GetToolBarSite())
                    bar->ShowTime(main ? main->GetPaneStartPosition() : 0, this);
            }
            UpdateButtons(this);
            m_pausedState = PlayPaused;
            break;
        }
        case RecordStandby:
        case Recording:
            EndRecording(state);
            break;
        default:
            break;
    }
}

// The caller passes the state from before the stop, since it cannot be read from the graph
// afterwards. The steps depend on their order: stop, ask the writer for its file name, swap the
// record graph for a play graph, and only then use and delete the file.
void CWavorin32Doc::EndRecording(TransportState before) {
    m_transport->Stop();
    ResetMeters();
    if (GetTransportDocument() == this) SetTransportDocument(nullptr, FALSE);
    CString recorded;
    IEnumFilters* sinks = nullptr;
    // The name has to be fetched while the writer is still in the graph; ReleasePlayGraph below
    // removes it. If no name is obtained, recorded stays empty and both the paste and the deletion
    // are skipped.
    if (SUCCEEDED(m_playGraph->EnumFiltersWith(IID_IFileSinkFilter, &sinks)) && sinks) {
        IBaseFilter* element = nullptr;
        ULONG fetched = 0;
        if (sinks->Next(1, &element, &fetched) == S_OK && element) {
            // The enumerator yields each filter's IFileSinkFilter in the filter's place.
            auto* sink = reinterpret_cast<IFileSinkFilter*>(element);
            LPOLESTR name = nullptr;
            if (SUCCEEDED(sink->GetCurFile(&name, nullptr)) && name) {
                recorded = CString(CStringW(name));
                // GetCurFile allocates the name with the COM task allocator and leaves freeing it
                // to the caller.
                CoTaskMemFree(name);
            }
            element->Release();
        }
        sinks->Release();
    }
    ReleasePlayGraph();
    BuildPlayGraph();
    DWORD first = 0, last = 0;
    if (before == Recording && GetMainWaveView() && !recorded.IsEmpty()) {
        GetMainWaveView()->GetSelection(first, last);
        PasteRange(first, last, recorded);
    }
    // The writer's file is not the sound any more once pasted, and a stop in standby recorded
    // nothing worth keeping: either way it goes.
    if (!recorded.IsEmpty()) DeleteFileA(recorded);
    DWORD length = 0;
    if (m_stream && m_stream->GetFile()) {
        // A negative count is raised to 0 before the cast; -1 would otherwise become 4294967295
        // samples.
        length = static_cast<DWORD>(std::max<LONG>(0, m_stream->GetFile()->GetFrameCount(TRUE)));
        // The cached peaks describe the sound before the paste, so they are dropped before the
        // hint below makes the views look again.
        m_stream->InvalidateOverviewPeaks();
        m_stream->InvalidateViewPeaks();
    }
    VUpdateVisibleRange visible(0, length);
    SendHint(&visible);
    if (before == Recording) AdjustLoopRange(0, length, LoopInsert, length);
    // The graph is a play graph again. A mode left at 0 would make OnRecord skip building the
    // record graph and pause the play graph instead.
    m_playMode = 1;
    if (before == Recording) {
        SetModifiedFlag(TRUE);
        NotifyItemsChanged();
    }
    m_pausedState = before;
    UpdateButtons(this);
}

// Recording takes two presses. The first builds the record graph and pauses it, which reads as
// RecordStandby; the second runs it. In other states the command does nothing.
void CWavorin32Doc::OnRecord() {
    if (!m_playGraph) return;
    TransportState state = GetTransportState();
    if (state == Stopped) {
        // Mode 0 while stopped means that a record graph is already in place; otherwise the play
        // graph is taken down to make room for one.
        if (m_playMode != 0) {
            ReleasePlayGraph();
            HRESULT hr = E_FAIL;
            try {
                std::unique_ptr<CFilter> capture(
                    m_playGraph->AddFilterByCLSID(CLSID_QuorvelAudioCapture));
                IVCaptureConfig* config = nullptr;
                if (SUCCEEDED(capture->Get()->QueryInterface(IID_IVCaptureConfig,
                                                             reinterpret_cast<void**>(&config))) &&
                    config) {
                    VWaveFormat format;
                    // The capture is set to the format of the document's own file. Without a file
                    // the format stays empty and the capture filter keeps its own setting.
                    if (m_stream && m_stream->GetFile()) m_stream->GetFile()->GetFormat(format);
                    if (!format.IsEmpty()) config->SetFormat(format.Get());
                    LONG kilobytes = 0, seconds = 0;
                    // The present values are read first so that the second one can be handed back
                    // unchanged; only the first is replaced, by 4.
                    config->GetBuffers(&kilobytes, &seconds);
                    config->SetBuffers(4, seconds);
                    config->Release();
                }
                const CLSID chain[] = {CLSID_VolumeWatch, CLSID_WaveWriter};
                CFilter** filters = nullptr;
                hr = m_playGraph->BuildChain(chain, 2, filters, capture.get());
                if (SUCCEEDED(hr) && filters) {
                    m_playGraph->SetTimeFormat(TIME_FORMAT_SAMPLE);
                    ReleaseInto(m_levelMeter);
                    filters[0]->Get()->QueryInterface(IID_IVLevelMeter,
                                                      reinterpret_cast<void**>(&m_levelMeter));
                    if (m_levelMeter) m_levelMeter->SetInterval(33);
                    IVRendererOptions* options = nullptr;
                    if (SUCCEEDED(filters[1]->Get()->QueryInterface(
                            IID_IVRendererOptions, reinterpret_cast<void**>(&options))) &&
                        options) {
                        options->put_StreamDuringPause(1);
                        options->Release();
                    }
                    for (int i = 0; i < 2; ++i) delete filters[i];
                    delete[] filters;
                }
            } catch (CException* e) {
                e->Delete();
                hr = E_FAIL;
            }
            if (FAILED(hr)) {
                // An incomplete record graph is reported and the play graph put back.
                ShowGraphError(hr);
                ReleasePlayGraph();
                BuildPlayGraph();
                return;
            }
        }
        SetTransportDocument(this, TRUE);
        // Set before the pause, so that the paused graph reads as RecordStandby and not as
        // PlayPaused.
        m_playMode = 0;
        m_transport->Pause();
        m_pausedState = Stopped;
        UpdateButtons(this);
    } else if (state == RecordStandby) {
        m_transport->Run();
        m_pausedState = RecordStandby;
        UpdateButtons(this);
        KmTestHold("record");
    }
}

// Loops are left alone, whether running or paused; a paused one is recognised by m_pausedState.
void CWavorin32Doc::OnGoToStart() {
    if (!m_playGraph) return;
    TransportState state = GetTransportState();
    LONGLONG length = m_stream ? m_stream->GetLength() : 0;
    try {
        if (state == Stopped) {
            BroadcastStartPosition(0, TRUE);
        } else if (state == PlayPaused && m_pausedState != LoopPlaying) {
            BroadcastStartPosition(0, TRUE);
            m_transport->Stop();
            // The stop position is set to the whole length as well, replacing the end of a
            // selection played earlier. The graph is stopped for the seek and then paused again,
            // so the command ends in the state it began in.
            m_playGraph->SetPositions(0, AM_SEEKING_AbsolutePositioning, length,
                                      AM_SEEKING_AbsolutePositioning);
            m_transport->Pause();
        } else if (state == Playing) {
            m_transport->Stop();
            m_playGraph->SetPositions(0, AM_SEEKING_AbsolutePositioning, length,
                                      AM_SEEKING_AbsolutePositioning);
            m_transport->Run();
        }
    } catch (CException* e) {
        e->Delete();
    }
}

void CWavorin32Doc::OnGoToEnd() {
    if (!m_playGraph) return;
    TransportState state = GetTransportState();
    DWORD length = m_stream ? m_stream->GetLength() : 0;
    // An empty sound gives 0 here rather than a wrapped unsigned value.
    DWORD lastSample = length ? length - 1 : 0;
    try {
        if (state == Stopped) {
            BroadcastStartPosition(lastSample, TRUE);
        } else if (state == PlayPaused && m_pausedState != LoopPlaying) {
            m_playGraph->SetPositions(length, AM_SEEKING_AbsolutePositioning, length,
                                      AM_SEEKING_AbsolutePositioning);
            BroadcastStartPosition(length, TRUE);
        } else if (state == Playing) {
            m_transport->Stop();
            if (GetTransportDocument() == this) SetTransportDocument(nullptr, FALSE);
            BroadcastStartPosition(lastSample, TRUE);
            UpdateButtons(this);
        }
    } catch (CException* e) {
        e->Delete();
    }
}

void CWavorin32Doc::OnTogglePlayStop() {
    if (VToolBarSite* bar = GetToolBarSite()) bar->TogglePlayStop();
}

// Starts the loop range from the stopped state, or resumes whatever play is paused. In the second
// case the range and withLeadIn are not looked at, so a paused plain play goes on as it was.
void CWavorin32Doc::PlayRange(BOOL withLeadIn) {
    if (!m_playGraph || ReportPlayGraphFailure()) return;
    TransportState state = GetTransportState();
    if (state == PlayPaused) {
        m_transport->Run();
        m_pausedState = PlayPaused;
    } else if (state == Stopped) {
        // Start and end have to differ, so a loop of a single sample is refused, as is a source
        // that offers no play range interface.
        if (!m_loop || m_loop->Get(kLoopStart) >= m_loop->Get(kLoopEnd) || !m_playRange) return;
        // The loop's end is inclusive while the range's stop is exclusive: a loop from 100 to 199
        // becomes 100 and 200. Widening before adding 1 keeps the largest DWORD from wrapping to
        // 0.
        LONGLONG start = m_loop->Get(kLoopStart),
                 stop = static_cast<LONGLONG>(m_loop->Get(kLoopEnd)) + 1;
        m_playRange->SetRange(&start, &stop);
        if (withLeadIn)
            m_playRange->SetPlayMode(1, 1, 0);
        else
            m_playRange->SetPlayMode(1, 0, 0);
        SetTransportDocument(this, TRUE);
        m_pausedState = withLeadIn ? Stopped : state;
        // Mode 2 makes the running graph read as LoopPlaying, which is how OnStop knows that it
        // has to undo the loop settings.
        m_playMode = 2;
        m_transport->Run();
    } else {
        return;
    }
    UpdateButtons(this);
}

void CWavorin32Doc::OnLoopPlayAttack() {
    PlayRange(TRUE);
}
void CWavorin32Doc::OnLoopPlayRepeat() {
    PlayRange(FALSE);
}
