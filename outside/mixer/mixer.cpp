// Mixolvan.exe: one row per line of the mixer device (each destination followed by its
// sources): the line's name, a volume slider and a mute box. Moving a slider or clicking a box
// sets the control; a change notified by the device moves the row's widgets.
#include "mixer.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <vector>

namespace {

const char kClass[] = "MixolvanWindow";
const char kNoMixer[] = "No mixer device is installed.";
// Used both to place the rows and to compute the window's height, so the two stay in step.
constexpr int kRowHeight = 28;

// The flags tell whether an id and range are meaningful. The ids cannot, because 0 is a valid
// control id.
struct Line {
    CHAR name[MIXER_LONG_NAME_CHARS];
    DWORD volumeId, muteId;
    DWORD volumeMin, volumeMax;
    bool hasVolume, hasMute;
};

// Belongs to its window: CreateMixerWindow allocates it and stores it in GWLP_USERDATA, and
// WM_DESTROY closes the handle and deletes it. A line's index is also its row and the base of its
// control ids, so the vector must not be reordered once the rows exist.
struct Mixer {
    HMIXER handle = nullptr;
    std::vector<Line> lines;
};

// Asks for a single control of the given type on the line. False covers both a line without such a
// control and a failed query, and the caller then leaves the widget out.
bool FindControl(HMIXER mixer, DWORD lineId, DWORD type, MIXERCONTROLA* control) {
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = lineId;
    query.dwControlType = type;
    query.cControls = 1;
    query.cbmxctrl = sizeof *control;
    query.pamxctrl = control;
    control->cbStruct = sizeof *control;
    return mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(mixer), &query,
                                 MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

void AddLine(Mixer* m, const MIXERLINEA& info) {
    // Zeroed, so both flags stay false unless a control is found. A line with neither control is
    // still added and gets a row with just its name.
    Line line{};
    lstrcpynA(line.name, info.szName, MIXER_LONG_NAME_CHARS);
    MIXERCONTROLA control{};
    if (FindControl(m->handle, info.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &control)) {
        line.hasVolume = true;
        line.volumeId = control.dwControlID;
        line.volumeMin = control.Bounds.dwMinimum;
        line.volumeMax = control.Bounds.dwMaximum;
    }
    if (FindControl(m->handle, info.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control)) {
        line.hasMute = true;
        line.muteId = control.dwControlID;
    }
    m->lines.push_back(line);
}

void ReadLines(Mixer* m) {
    MIXERCAPSA caps{};
    // The mixer functions accept an open handle in place of a device number, hence the cast. On
    // failure the list stays empty.
    if (mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(m->handle), &caps, sizeof caps) !=
        MMSYSERR_NOERROR)
        return;
    // A destination that cannot be read is skipped together with its sources, because the inner
    // loop needs its connection count.
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA destination{};
        destination.cbStruct = sizeof destination;
        destination.dwDestination = d;
        if (mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(m->handle), &destination,
                              MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
            MMSYSERR_NOERROR)
            continue;
        AddLine(m, destination);
        for (DWORD s = 0; s < destination.cConnections; ++s) {
            MIXERLINEA source{};
            source.cbStruct = sizeof source;
            // A source is numbered within its destination, so the query needs both indexes.
            source.dwDestination = d;
            source.dwSource = s;
            if (mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(m->handle), &source,
                                  MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) ==
                MMSYSERR_NOERROR)
                AddLine(m, source);
        }
    }
}

// One channel's value of a control: the first channel stands for all (a uniform setting).
bool GetValue(HMIXER mixer, DWORD id, DWORD* value) {
    // *value is written only on success, so a caller's variable keeps its content when the query
    // fails.
    MIXERCONTROLDETAILS_UNSIGNED detail{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = id;
    details.cChannels = 1;
    details.cbDetails = sizeof detail;
    details.paDetails = &detail;
    if (mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer), &details,
                                MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
        MMSYSERR_NOERROR)
        return false;
    *value = detail.dwValue;
    return true;
}

// With cChannels at 1 the mixer applies the one value to all channels of the control, so a balance
// between left and right is lost.
void SetValue(HMIXER mixer, DWORD id, DWORD value) {
    MIXERCONTROLDETAILS_UNSIGNED detail{value};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = id;
    details.cChannels = 1;
    details.cbDetails = sizeof detail;
    details.paDetails = &detail;
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &details,
                           MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

// Rounds to the nearest step by adding half the span. In a range of 0..65535 the value 32767 gives
// (3276700 + 32767) / 65535 = 50, where plain division would give 49. The 64-bit product keeps a
// wide range from overflowing, and an empty range gives 0 instead of a division by zero.
int ToSteps(const Line& line, DWORD value) {
    DWORD span = line.volumeMax - line.volumeMin;
    if (span == 0 || value <= line.volumeMin) return 0;
    return static_cast<int>((ULONGLONG(value - line.volumeMin) * MIXOLVAN_STEPS + span / 2) / span);
}

// Rounds down: step 50 of 0..65535 gives 32767, which ToSteps turns back into 50, so the slider
// does not jump when the device reports the change. Steps 0 and 100 give exactly the minimum and
// maximum.
DWORD FromSteps(const Line& line, int steps) {
    DWORD span = line.volumeMax - line.volumeMin;
    return line.volumeMin + static_cast<DWORD>(ULONGLONG(span) * steps / MIXOLVAN_STEPS);
}

// Moves row i's widgets to the controls' current values.
void ShowRow(HWND window, const Mixer* m, size_t i) {
    const Line& line = m->lines[i];
    // When a value cannot be read, its widget keeps its last state. Neither TBM_SETPOS nor
    // CheckDlgButton sends WM_HSCROLL or BN_CLICKED, so following a change does not set the
    // control again.
    DWORD value = 0;
    if (line.hasVolume && GetValue(m->handle, line.volumeId, &value))
        SendDlgItemMessageA(window, MIXOLVAN_SLIDER(i), TBM_SETPOS, TRUE, ToSteps(line, value));
    if (line.hasMute && GetValue(m->handle, line.muteId, &value))
        CheckDlgButton(window, MIXOLVAN_MUTE(i), value ? BST_CHECKED : BST_UNCHECKED);
}

void MakeRows(HWND window, HINSTANCE instance, Mixer* m) {
    for (size_t i = 0; i < m->lines.size(); ++i) {
        const Line& line = m->lines[i];
        // Row 0 starts at 8, row 1 at 36.
        int y = 8 + static_cast<int>(i) * kRowHeight;
        CreateWindowExA(0, "STATIC", line.name, WS_CHILD | WS_VISIBLE, 8, y + 4, 120, 16, window,
                        nullptr, instance, nullptr);
        // Widgets are made only for controls the line has. MixerProc relies on this: it uses
        // volumeId and muteId without looking at the flags.
        if (line.hasVolume) {
            HWND slider = CreateWindowExA(
                0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ, 132, y, 160,
                24, window, reinterpret_cast<HMENU>(UINT_PTR(MIXOLVAN_SLIDER(i))), instance,
                nullptr);
            // The range has to match MIXOLVAN_STEPS, since ToSteps and FromSteps scale by it. Only
            // the second message redraws.
            SendMessageA(slider, TBM_SETRANGEMIN, FALSE, 0);
            SendMessageA(slider, TBM_SETRANGEMAX, TRUE, MIXOLVAN_STEPS);
        }
        // An automatic check box flips itself before it sends BN_CLICKED, so the handler reads the
        // new state.
        if (line.hasMute)
            CreateWindowExA(0, "BUTTON", "Mute",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 300, y + 2, 60,
                            20, window, reinterpret_cast<HMENU>(UINT_PTR(MIXOLVAN_MUTE(i))),
                            instance, nullptr);
        ShowRow(window, m, i);
    }
}

LRESULT CALLBACK MixerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive while the window is being created and after WM_DESTROY has
    // cleared it, so each use is guarded.
    auto* m = reinterpret_cast<Mixer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (msg) {
        case WM_HSCROLL: {
            int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            // Slider ids are 1000, 1002, 1004 and so on: 1004 is row 2. An odd distance is a mute
            // box's id. The index is worked out before the checks, but an id below 1000 is
            // rejected before it is used.
            size_t i = static_cast<size_t>(id - MIXOLVAN_SLIDER(0)) / 2;
            if (!m || id < MIXOLVAN_SLIDER(0) || (id - MIXOLVAN_SLIDER(0)) % 2 ||
                i >= m->lines.size())
                break;
            // The position is read from the slider because WM_HSCROLL carries it only for thumb
            // moves, not for keys or clicks on the channel.
            int steps =
                static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
            SetValue(m->handle, m->lines[i].volumeId, FromSteps(m->lines[i], steps));
            return 0;
        }
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            // Mute ids are 1001, 1003 and so on, so 1003 is row 1 and an odd distance from 1001 is
            // a slider.
            size_t i = static_cast<size_t>(id - MIXOLVAN_MUTE(0)) / 2;
            if (!m || HIWORD(wParam) != BN_CLICKED || id < MIXOLVAN_MUTE(0) ||
                (id - MIXOLVAN_MUTE(0)) % 2 || i >= m->lines.size())
                break;
            SetValue(m->handle, m->lines[i].muteId,
                     IsDlgButtonChecked(window, id) == BST_CHECKED ? 1 : 0);
            return 0;
        }
        case MM_MIXM_CONTROL_CHANGE:
            if (m)
                for (size_t i = 0; i < m->lines.size(); ++i) {
                    const Line& line = m->lines[i];
                    // For this message lParam is the id of the changed control. Changes made by
                    // this window come back this way too.
                    DWORD changed = static_cast<DWORD>(lParam);
                    if ((line.hasVolume && line.volumeId == changed) ||
                        (line.hasMute && line.muteId == changed))
                        ShowRow(window, m, i);
                }
            return 0;
        case WM_DESTROY:
            if (m) {
                // Closed before the memory goes, as the handle is stored in it. Clearing the
                // pointer afterwards keeps later messages to the dying window from using freed
                // memory.
                mixerClose(m->handle);
                delete m;
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            }
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

HWND CreateMixerWindow(HINSTANCE instance, UINT device) {
    // Registers the trackbar class, without which MakeRows could not create its sliders.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES};
    InitCommonControlsEx(&init);
    WNDCLASSA cls{};
    cls.lpfnWndProc = MixerProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kClass;
    RegisterClassA(&cls);  // a second window finds the class there already

    // Asked before a window is made, so a bad device number returns null with nothing to undo.
    MIXERCAPSA caps{};
    if (mixerGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return nullptr;
    char title[64 + MAXPNAMELEN];
    wsprintfA(title, "Mixer - %s", caps.szPname);
    // The height is provisional: the number of rows is known only after ReadLines. The window has
    // to come first because mixerOpen takes it as the target of its notifications.
    HWND window =
        CreateWindowExA(0, kClass, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                        CW_USEDEFAULT, 380, 120, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    auto* m = new Mixer;
    // Changes made by others arrive as MM_MIXM_CONTROL_CHANGE.
    if (mixerOpen(&m->handle, device, reinterpret_cast<DWORD_PTR>(window), 0,
                  MIXER_OBJECTF_MIXER | CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        delete m;
        DestroyWindow(window);
        return nullptr;
    }
    // Stored only after a successful open. From here WM_DESTROY owns m, which is why the failure
    // path above deletes it itself.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m));
    ReadLines(m);
    MakeRows(window, instance, m);
    // The client height is 8 above and 8 below the rows: two lines give 16 + 56 = 72.
    // AdjustWindowRect then adds the caption and borders.
    RECT rc{0, 0, 372, 16 + static_cast<int>(m->lines.size()) * kRowHeight};
    AdjustWindowRect(&rc, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE);
    SetWindowPos(window, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return window;
}

int RunMixer(HINSTANCE instance, int show) {
    // Device 0 is tried only if there is one. A window that fails to open ends in the same message
    // and result.
    HWND window = mixerGetNumDevs() ? CreateMixerWindow(instance, 0) : nullptr;
    if (!window) {
        MessageBoxA(nullptr, kNoMixer, "Mixer", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    ShowWindow(window, show);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Gives the Tab and arrow keys their dialog behaviour among the sliders and boxes. A
        // message it handled must not be dispatched a second time.
        if (IsDialogMessageA(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
