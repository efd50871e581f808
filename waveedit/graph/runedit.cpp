// The progress dialog and the edit transport.
#include "runedit.h"

#include <mmsystem.h>

#include "resource.h"
#include "vutil.h"

namespace {

// Shows progress and a wait dialog while an edit graph runs. RunEdit stores the offset of the
// pass, puts up the wait dialog and blocks in RunToCompletion. OnTick reads the graph's position,
// adds that offset and hands the sum to SetPos, which moves the bar and estimates the seconds
// left. SetLength must come first, since SetPos ignores calls while the range is empty, and the
// progress dialog must outlive the transport, whose destructor hides it.
const DLGTEMPLATE* DialogTemplate(UINT id) {
    HINSTANCE module = KmFindResourceModule(MAKEINTRESOURCEA(id), RT_DIALOG);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    return loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
}

INT_PTR CALLBACK WaitProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

VProgressDlg::VProgressDlg(CWnd* parent) {
    if (const DLGTEMPLATE* t = DialogTemplate(IDD_PROGRESS)) CreateIndirect(t, parent);
}

VProgressDlg::~VProgressDlg() {
    if (m_hWnd) DestroyWindow();
}

BOOL VProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, IDC_SECONDS_LEFT, "");
    ::SendDlgItemMessageA(m_hWnd, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, 65535);
    ShowWindow(SW_HIDE);
    return TRUE;
}

void VProgressDlg::SetRange(LONG minimum, LONG maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    SetPos(minimum, FALSE);
}

void VProgressDlg::SetPos(LONG position, BOOL timed) {
    DWORD range = static_cast<DWORD>(m_maximum - m_minimum);
    // Hide leaves both limits at -1, so positions that arrive before the next SetRange are dropped
    // here too.
    if (range == 0) return;
    DWORD done = static_cast<DWORD>(position - m_minimum);
    if (m_hWnd)
        ::SendDlgItemMessageA(m_hWnd, IDC_PROGRESS_BAR, PBM_SETPOS,
                              static_cast<WPARAM>(static_cast<ULONGLONG>(done) * 65535 / range), 0);
    if (!timed) return;
    DWORD now = timeGetTime();
    if (m_start == static_cast<DWORD>(-1)) {
        m_start = now;
        return;
    }
    // Unsigned subtraction stays right when timeGetTime wraps round to zero.
    DWORD elapsed = now - m_start;
    if (!done || !elapsed) return;
    // The total time is scaled from the share done: 5000 ms for 250 of 1000 gives 20000 ms, less
    // the 5000 spent leaves 15000, shown as 16. The product needs 64 bits, as 5000 ms times a
    // range of 1000000 already exceeds a DWORD.
    DWORD seconds =
        static_cast<DWORD>((static_cast<ULONGLONG>(elapsed) * range / done - elapsed) / 1000 + 1);
    if (!m_hWnd) return;
    char shown[32] = {}, text[32];
    ::GetDlgItemTextA(m_hWnd, IDC_SECONDS_LEFT, shown, sizeof shown);
    wsprintfA(text, "%lu", static_cast<unsigned long>(seconds));
    if (strcmp(shown, text) != 0) ::SetDlgItemTextA(m_hWnd, IDC_SECONDS_LEFT, text);
}

void VProgressDlg::Hide() {
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        if (HWND parent = ::GetParent(m_hWnd)) ::EnableWindow(parent, TRUE);
    }
    m_minimum = m_maximum = -1;
    m_start = static_cast<DWORD>(-1);
}

VWV32StreamXport::VWV32StreamXport(CFilterGraph* graph, VProgressDlg* progress)
    : m_progress(progress) {
    AttachGraph(graph);
    SetRewindOnStop(FALSE);
}

void VWV32StreamXport::OnTick() {
    PollEvent(nullptr, nullptr, nullptr);
    // A tick does not start the clock: until someone makes the first timed SetPos, and again after
    // Hide, the dialog is left alone.
    if (!m_progress || m_progress->m_start == static_cast<DWORD>(-1) || !m_graph) return;
    try {
        m_progress->SetPos(static_cast<LONG>(m_graph->GetCurrentPosition() + m_progressOffset),
                           TRUE);
    } catch (CException* e) {
        e->Delete();
    }
}

VWV32StreamXport::~VWV32StreamXport() {
    if (m_progress) m_progress->Hide();
}

void VWV32StreamXport::SetLength(LONG count) {
    if (m_progress) m_progress->SetRange(0, count);
}

HRESULT VWV32StreamXport::RunEdit(LONG progressOffset) {
    m_progressOffset = progressOffset;
    if (!m_wait) {
        if (const DLGTEMPLATE* t = DialogTemplate(IDD_WAIT)) {
            m_wait = CreateDialogIndirectParamA(
                KmFindResourceModule(MAKEINTRESOURCEA(IDD_WAIT), RT_DIALOG), t, nullptr, WaitProc,
                0);
            if (m_wait) ::ShowWindow(m_wait, SW_SHOW);
        }
        // Let the dialog paint before the thread blocks in the run.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT goes back to the queue for the outer message loop; without the break this
            // loop would fetch it again for ever.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    auto closeWait = [this] {
        if (!m_wait) return;
        ::SendMessageA(m_wait, WM_CLOSE, 0, 0);
        ::DestroyWindow(m_wait);
        // Null lets the next RunEdit create the dialog again.
        m_wait = nullptr;
    };
    HRESULT hr;
    try {
        long code = 0;
        LONG_PTR first = 0, second = 0;
        SetRunHoldPoint("edit");
        hr = RunToCompletion(m_graph, &code, &first, &second);
        SetRunHoldPoint(nullptr);
    } catch (CException*) {
        // A failed run must also clear the hold point and close the wait dialog before the
        // exception travels on.
        SetRunHoldPoint(nullptr);
        closeWait();
        throw;
    }
    closeWait();
    return hr;
}
