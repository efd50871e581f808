// The effect preview in the property frame.
#include "preview.h"

#include <oleauto.h>

#include "resource.h"
#include "vutil.h"
#include "vwavewrt.h"

namespace {

// {18E7CE41-E309-11D0-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_KmBlockingRenderer, 0x18E7CE41, 0xE309, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48,
            0xB9, 0xAA, 0x2A);
// {74353BA1-1D2B-11D1-9E05-008048B9AA2A}: the delay's bypass, whose put_nBypass is dispatch id 2.
DEFINE_GUID(IID_KmBypass, 0x74353BA1, 0x1D2B, 0x11D1, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);

constexpr DWORD kAbsolute = AM_SEEKING_AbsolutePositioning;
// The hook and window procedures are static and get no object pointer, so they find the preview
// here. Only one preview can be current; a newer one takes the place.
VEffectPreview* g_current = nullptr;

// State 2 is running. The zero timeout asks without waiting for a pending change of state.
bool Running(CFilterGraph* graph) {
    return graph->GetState(0) == 2;
}

}  // namespace

// Works on the caller's graph and filter array, which must outlive the preview. The effect is the
// last filter of the chain and its source the one before it, so WriteResult needs at least two.
// The range is held both as frames, for seeking, and as times, for the bypass commands.
VEffectPreview::VEffectPreview(CFilterGraph* graph, CFilter** chain, int chainSize, DWORD first,
                               DWORD last, DWORD length, double startTime, double endTime)
    : m_graph(graph),
      m_chain(chain),
      m_chainSize(chainSize),
      m_first(first),
      m_last(last),
      m_length(length),
      m_start(startTime),
      m_end(endTime) {
    g_current = this;
}

VEffectPreview::~VEffectPreview() {
    RemoveHook();
    // A newer preview may have registered itself meanwhile and must stay current.
    if (g_current == this) g_current = nullptr;
}

VEffectPreview* VEffectPreview::Current() {
    return g_current;
}

// Must run before the property frame is created, on the same thread: the hook sees messages sent
// to this thread's windows before their window procedures do, which is how the frame's WM_NCCREATE
// is caught.
void VEffectPreview::InstallHook() {
    m_hook = SetWindowsHookExA(WH_CALLWNDPROC, PreviewHookProc, nullptr, GetCurrentThreadId());
}

void VEffectPreview::RemoveHook() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    // Cleared so that the second call, from the hook itself or the destructor, does nothing.
    m_hook = nullptr;
}

// Waits for the first window created with the main window as its parent or owner, takes over its
// messages and then removes itself, so that later windows are left alone.
LRESULT CALLBACK VEffectPreview::PreviewHookProc(int code, WPARAM wParam, LPARAM lParam) {
    VEffectPreview* self = g_current;
    auto* message = reinterpret_cast<CWPSTRUCT*>(lParam);
    CWnd* main = AfxGetMainWnd();
    bool frame = code >= 0 && message && message->hwnd && message->message == WM_NCCREATE && main &&
                 ::GetParent(message->hwnd) == main->GetSafeHwnd();
    if (frame && self) self->Subclass(message->hwnd);
    LRESULT result = CallNextHookEx(self ? self->m_hook : nullptr, code, wParam, lParam);
    // Only after CallNextHookEx, which is still passed the hook's handle.
    if (frame && self) self->RemoveHook();
    return result;
}

void VEffectPreview::Subclass(HWND window) {
    m_frame = window;
    // The former procedure is kept because FrameProc passes each message on to it.
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameProc)));
}

// The preview acts first and the frame's own procedure follows, even after an error. Exceptions
// are caught here because they must not travel through the system's message dispatch. Once no
// preview is current, messages go to the default procedure.
LRESULT CALLBACK VEffectPreview::FrameProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    VEffectPreview* self = g_current;
    WNDPROC previous = self ? self->m_previous : nullptr;
    if (self) {
        try {
            self->OnFrameMessage(window, message, wParam, lParam);
        } catch (CException* e) {
            // A preview or result graph that cannot be built is reported; the frame stays usable.
            e->ReportError(MB_OK);
            e->Delete();
        }
    }
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}

void VEffectPreview::OnFrameMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_PREVIEW) {
                OnPreview(lParam);
            } else if (LOWORD(wParam) == IDCANCEL) {
                // The graph must have stopped completely before its filters are taken out, hence
                // the unlimited wait. All this happens before the frame itself handles the cancel.
                if (Running(m_graph)) {
                    m_graph->Stop();
                    m_graph->GetState(INFINITE);
                }
                m_graph->RemoveAllFilters();
                m_added.reset();
            } else if (LOWORD(wParam) == IDOK) {
                // The page's values go to the filter before the result is written; the frame
                // would apply them only after this message, too late for the result.
                SendMessageA(m_frame, WM_COMMAND, ID_FRAME_APPLY, lParam);
                WriteResult();
            }
            break;
        case WM_SHOWWINDOW:
            // The frame can be shown more than once, but gets one button. By now its own buttons
            // exist and can be measured.
            if (!m_button) AddPreviewButton();
            break;
        case WM_DESTROY:
            m_button = nullptr;  // a child of the frame: destroyed with it
            break;
        default:
            break;
    }
}

// Gives the new button the place of the last visible button found among the frame's children,
// after moving each visible one a step to the left. Apply is hidden, as preview and OK send its
// command themselves.
void VEffectPreview::AddPreviewButton() {
    CString text = KmLoadString(IDS_PREVIEW);
    m_button = CreateWindowExA(
        0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0,
        m_frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREVIEW)), nullptr, nullptr);
    RECT place = {};
    bool placed = false;
    HFONT font = nullptr;
    for (HWND child = GetWindow(m_frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[31] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "BUTTON") != 0 || child == m_button) continue;
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if (GetDlgCtrlID(child) == ID_FRAME_APPLY) {
            // The local copy changes too, so the test below already treats Apply as hidden and
            // gives it no place in the row.
            style &= ~WS_VISIBLE;
            SetWindowLongA(child, GWL_STYLE, style);
        }
        if (style & WS_VISIBLE) {
            RECT r = {};
            GetWindowRect(child, &r);
            // GetWindowRect gives screen coordinates, while SetWindowPos expects a child's
            // position in its parent's client area.
            MapWindowPoints(nullptr, m_frame, reinterpret_cast<POINT*>(&r), 2);
            place = r, placed = true;
            // One button width plus 6 pixels to the left: with left 200 and right 275, the new
            // left is 400 - 6 - 275 = 119, which is 200 - 75 - 6.
            SetWindowPos(child, nullptr, 2 * r.left - 6 - r.right, r.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (!font) font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        }
    }
    if (placed)
        SetWindowPos(m_button, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (font) SendMessageA(m_button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Queues the first `calls` of three mode changes on the effect, each to take place at its own time
// in the stream; `calls` must not exceed 3. They have to be queued before the graph runs, since
// the first is due at time 0.
void VEffectPreview::ScheduleBypass(IQueueCommand* queue, int calls) {
    const struct {
        double time;
        LONG mode;
    } steps[] = {{0.0, 3}, {m_start, 0}, {m_end, 1}};
    for (int i = 0; i < calls; ++i) {
        VARIANT argument, result;
        VariantInit(&argument), VariantInit(&result);
        argument.vt = VT_I4;
        argument.lVal = steps[i].mode;
        short error = 0;
        IDeferredCommand* command = nullptr;
        GUID iid = IID_KmBypass;
        if (SUCCEEDED(queue->InvokeAtPresentationTime(&command, steps[i].time, &iid, 2,
                                                      DISPATCH_METHOD, 1, &argument, &result,
                                                      &error)) &&
            command)
            command->Release();
    }
}

// The button is a toggle: it stops a running graph and starts a stopped one. The page's values are
// applied first, so the preview uses what is on the screen.
void VEffectPreview::OnPreview(LPARAM lParam) {
    SendMessageA(m_frame, WM_COMMAND, ID_FRAME_APPLY, lParam);
    CFilter* effect = m_chain[m_chainSize - 1];
    // The renderer is attached to the effect on the first press and kept for later ones.
    if (!m_built) {
        m_added.reset(m_graph->AddFilterByCLSID(CLSID_KmBlockingRenderer));
        std::unique_ptr<CPin> out(effect->FirstOutputPin()), in(m_added->FirstInputPin());
        m_graph->ConnectDirect(out.get(), in.get());
        m_graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
        m_built = TRUE;
    }
    // Waits for a pending change to finish, so the choice is made on a settled state.
    switch (m_graph->GetState(INFINITE)) {
        case 2:
            m_graph->Stop();
            m_graph->GetState(30);
            break;
        case 0: {
            IQueueCommand* queue = nullptr;
            // An empty range plays with neither mode changes nor a seek.
            if (m_first == m_last) {
                m_graph->Run();
            } else if (SUCCEEDED(effect->Get()->QueryInterface(IID_IQueueCommand,
                                                               reinterpret_cast<void**>(&queue))) &&
                       queue) {
                // An effect that accepts queued commands plays without a seek and is switched at
                // the range's ends. Other effects play only the selected range.
                ScheduleBypass(queue, 3);
                m_graph->Run();
                queue->Release();
            } else {
                m_graph->SetPositions(m_first, kAbsolute, m_last, kAbsolute);
                m_graph->Run();
            }
            m_graph->GetState(30);
            break;
        }
        default:
            break;
    }
}

// Writes the whole stream with the effect applied to the range, and leaves the file's path in
// m_result, or an empty string on failure. An effect with queued mode changes needs one run;
// otherwise the graph is rewired between up to three. All filters are out of the graph afterwards.
void VEffectPreview::WriteResult() {
    // Pins can be disconnected only while their filters are stopped.
    if (Running(m_graph)) {
        m_graph->Stop();
        m_graph->GetState(INFINITE);
    }
    CFilter* effect = m_chain[m_chainSize - 1];
    CFilter* source = m_chain[m_chainSize - 2];
    std::unique_ptr<CPin> effectOut(effect->FirstOutputPin()), effectIn(effect->FirstInputPin()),
        sourceOut(source->FirstOutputPin());
    if (m_added) {
        std::unique_ptr<CPin> in(m_added->FirstInputPin());
        // Disconnect breaks only the side it is given, so both pins of a connection are passed,
        // here and below.
        m_graph->Disconnect(in.get());
        m_graph->Disconnect(effectOut.get());
        m_graph->RemoveFilter(m_added.get());
        m_added.reset();
    }
    m_added.reset(m_graph->AddFilterByCLSID(CLSID_WaveWriter));
    std::unique_ptr<CPin> writerIn(m_added->FirstInputPin());
    long code = 0;
    LONG_PTR a = 0, b = 0;
    HRESULT hr = S_OK;
    bool done = false;
    IQueueCommand* queue = nullptr;
    if (SUCCEEDED(
            effect->Get()->QueryInterface(IID_IQueueCommand, reinterpret_cast<void**>(&queue))) &&
        queue) {
        m_graph->ConnectDirect(effectOut.get(), writerIn.get());
        VARIANT argument, result;
        VariantInit(&argument), VariantInit(&result);
        argument.vt = VT_I4;
        // The first command is also the test: if the effect refuses it, the writer is taken out
        // again and the rewiring path below is used.
        argument.lVal = 3;
        short error = 0;
        IDeferredCommand* command = nullptr;
        GUID iid = IID_KmBypass;
        if (SUCCEEDED(queue->InvokeAtPresentationTime(&command, 0.0, &iid, 2, DISPATCH_METHOD, 1,
                                                      &argument, &result, &error))) {
            if (command) command->Release();
            // The whole stream in one run, so that the echo after the range is written too.
            const double times[] = {m_start, m_end};
            const LONG modes[] = {0, 1};
            for (int i = 0; i < 2; ++i) {
                argument.lVal = modes[i];
                command = nullptr;
                if (SUCCEEDED(queue->InvokeAtPresentationTime(&command, times[i], &iid, 2,
                                                              DISPATCH_METHOD, 1, &argument,
                                                              &result, &error)) &&
                    command)
                    command->Release();
            }
            m_graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
            m_graph->SetPositions(0, kAbsolute, m_length, kAbsolute);
            hr = RunToCompletion(m_graph, &code, &a, &b);
            done = true;
        } else {
            m_graph->Disconnect(effectOut.get());
            m_graph->Disconnect(writerIn.get());
            m_graph->RemoveFilter(m_added.get());
            // The pin belongs to the writer, so it is released before the filter.
            writerIn.reset();
            m_added.reset();
        }
        queue->Release();
    }
    if (!done) {
        // Still set only when the effect offered no command queue; the writer was then added but
        // not connected, so there is nothing to disconnect.
        if (m_added) {
            m_graph->RemoveFilter(m_added.get());
            writerIn.reset();
            m_added.reset();
        }
        // Three runs into one writer, which appends: before, through the effect, after.
        m_graph->Disconnect(sourceOut.get());
        m_graph->Disconnect(effectIn.get());
        m_added.reset(m_graph->AddFilterByCLSID(CLSID_WaveWriter));
        writerIn.reset(m_added->FirstInputPin());
        m_graph->ConnectDirect(sourceOut.get(), writerIn.get());
        m_graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
        // With a range of 1000 to 3000 in 10,000 frames, the runs are 0 to 1000, 1000 to 3000 and
        // 3000 to 10,000. A range that starts at 0 skips the first, and hr is still S_OK for the
        // next.
        if (m_first > 0) {
            m_graph->SetPositions(0, kAbsolute, m_first, kAbsolute);
            hr = RunToCompletion(m_graph, &code, &a, &b);
        }
        // Each further run needs S_OK from the one before; a different success code ends the
        // sequence too.
        if (hr == S_OK) {
            // The writer moves behind the effect. It stays the same filter, as a new one would not
            // continue the file.
            m_graph->Disconnect(sourceOut.get());
            m_graph->Disconnect(writerIn.get());
            m_graph->ConnectDirect(sourceOut.get(), effectIn.get());
            m_graph->ConnectDirect(effectOut.get(), writerIn.get());
            m_graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
            m_graph->SetPositions(m_first, kAbsolute, m_last, kAbsolute);
            hr = RunToCompletion(m_graph, &code, &a, &b);
        }
        if (hr == S_OK) {
            for (CPin* pin : {effectOut.get(), writerIn.get(), sourceOut.get(), effectIn.get()})
                m_graph->Disconnect(pin);
            m_graph->ConnectDirect(sourceOut.get(), writerIn.get());
            m_graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
            // Nothing is left to copy when the range reaches the end of the stream.
            if (m_last < m_length) {
                m_graph->SetPositions(m_last, kAbsolute, m_length, kAbsolute);
                hr = RunToCompletion(m_graph, &code, &a, &b);
            }
        }
    }
    IFileSinkFilter* sink = nullptr;
    if (SUCCEEDED(
            m_added->Get()->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink))) &&
        sink) {
        LPOLESTR current = nullptr;
        // The path is asked of the writer, as no name was given to it here. GetCurFile allocates
        // the string and the caller frees it.
        if (SUCCEEDED(sink->GetCurFile(&current, nullptr)) && current) {
            m_result = CString(CStringW(current));
            CoTaskMemFree(current);
        }
        sink->Release();
    }
    // The writer leaves the graph, closing its file, before a failed result is deleted.
    writerIn.reset(), effectOut.reset(), effectIn.reset(), sourceOut.reset();
    m_graph->RemoveAllFilters();
    m_added.reset();
    if (FAILED(hr)) {
        if (!m_result.IsEmpty()) DeleteFileA(m_result);
        m_result.Empty();
    }
}
