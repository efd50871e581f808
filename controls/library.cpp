// The library's entry point: registers the thirteen window classes (each at most once per
// process, retrying those that failed at every call) and "VN_MESSAGE", and unregisters the
// classes when the library leaves the process, so that no window can be made of a class
// whose code is gone.
#include "qctl.h"

HINSTANCE g_hInstQctl;
char g_szIniFile[MAX_PATH];
BOOL g_bColorDisplay;
int g_cyScreen;
UINT g_uVnMessage;

namespace {

struct ClassEntry {
    LPCSTR name;
    UINT style;
    WNDPROC proc;
    LPCSTR cursor;
    INT_PTR background;  // COLOR_x + 1, a stock object id as -(id + 1), or 0
    int extra;
    bool screenHeight;  // reads the screen height for vertical drags
};

#define QC_STOCK(id) (-((id) + 1))

const ClassEntry kClasses[] = {
    {"3DFrame", CS_HREDRAW | CS_VREDRAW, FrameWndProc, IDC_ARROW, COLOR_BTNFACE + 1, QC_SLOT(1),
     false},
    {"Num", CS_HREDRAW | CS_VREDRAW, NumWndProc, IDC_ARROW, COLOR_WINDOW + 1, QC_SLOT(1), true},
    {"Chk", CS_HREDRAW | CS_VREDRAW, ChkWndProc, IDC_ARROW, 0, QC_SLOT(1), false},
    {"Swi", CS_HREDRAW | CS_VREDRAW, SwiWndProc, IDC_ARROW, COLOR_BTNFACE + 1, QC_SLOT(2), false},
    {"LED NUMBER", CS_HREDRAW | CS_VREDRAW, LedNumberWndProc, IDC_ARROW, QC_STOCK(BLACK_BRUSH), 2,
     false},
    {"LED BMP", CS_HREDRAW | CS_VREDRAW, LedBmpWndProc, IDC_ARROW, QC_STOCK(BLACK_BRUSH),
     QC_SLOT(1), false},
    {"Bitmap Slider", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, SliderWndProc, IDC_ARROW,
     COLOR_BTNFACE + 1, QC_SLOT(1), false},
    {"SlbThumb", CS_DBLCLKS, ThumbWndProc, IDC_ARROW, 0, QC_SLOT(1), false},
    {"Bitmap Button", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ButtonWndProc, IDC_ARROW,
     COLOR_BTNFACE + 1, QC_SLOT(3), false},
    {"Emboss", CS_HREDRAW | CS_VREDRAW, EmbossWndProc, IDC_ARROW, COLOR_BTNFACE + 1, QC_SLOT(1),
     false},
    {"Knob", CS_HREDRAW | CS_VREDRAW, KnobWndProc, IDC_ARROW, COLOR_BTNFACE + 1, QC_SLOT(1), true},
    {"NumType", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, NumTypeWndProc, IDC_ARROW,
     QC_STOCK(WHITE_BRUSH), QC_SLOT(1), false},
    {"Ironing Board", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IronWndProc, IDC_UPARROW, 0, 16, false},
};
enum {
    kFrame,
    kNum,
    kChk,
    kSwi,
    kLedNumber,
    kLedBmp,
    kSlider,
    kThumb,
    kButton,
    kEmboss,
    kKnob,
    kNumType,
    kIron,
    kCount
};

// The module each class was registered with, null while it is not registered.
HINSTANCE g_registered[kCount];

void Register(int i) {
    if (g_registered[i]) return;
    const ClassEntry& c = kClasses[i];
    g_bColorDisplay = QcMeasureColorDisplay();
    if (c.screenHeight) g_cyScreen = GetSystemMetrics(SM_CYSCREEN);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = c.extra;
    wc.hInstance = g_hInstQctl;
    wc.hCursor = LoadCursorA(nullptr, c.cursor);
    if (c.background > 0)
        wc.hbrBackground = reinterpret_cast<HBRUSH>(c.background);
    else if (c.background < 0)
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(int(-c.background - 1)));
    wc.lpszClassName = c.name;
    if (RegisterClassExA(&wc)) g_registered[i] = g_hInstQctl;
}

void StartUp() {
    Register(kFrame);
    if (!g_szIniFile[0]) lstrcpyA(g_szIniFile, "qctl.ini");
    Register(kNum);
    Register(kChk);
    Register(kSwi);
    Register(kLedNumber);
    Register(kLedBmp);
    Register(kSlider);
    if (g_registered[kSlider]) Register(kThumb);
    Register(kButton);
    Register(kEmboss);
    Register(kKnob);
    g_uVnMessage = RegisterWindowMessageA("VN_MESSAGE");
    Register(kNumType);
    Register(kIron);
}

// The classes go with the library: Windows keeps a library's classes after it unloads, and a
// window made of one later would run code that is no longer there.
void ShutDown() {
    for (int i = kCount - 1; i >= 0; --i) {
        if (!g_registered[i]) continue;
        UnregisterClassA(kClasses[i].name, g_registered[i]);
        g_registered[i] = nullptr;
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
    g_hInstQctl = hinst;
    if (reason == DLL_PROCESS_DETACH)
        ShutDown();
    else
        StartUp();
    return TRUE;
}
