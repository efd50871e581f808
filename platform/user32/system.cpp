// System services: metrics of the classic look, the system colour table and its brushes
// (which gdi resolves (COLOR_x + 1) brushes through), registered message and format names,
// and MessageBeep.
#include <mutex>

#include "remote.h"
#include "system.h"
#include "wm.h"
#include "zel/text.h"

namespace zel::user {

namespace {

// Size of the classic table and the bound that every colour index is checked against, so indexes 0
// to 30 are valid.
constexpr int kColors = 31;

// A brush that is not null was made from the colour at the same index, so a change of colour has
// to drop its brush too. Both arrays are read and written under ColorMutex().
struct ColorTable {
    COLORREF colors[kColors];
    HBRUSH brushes[kColors] = {};
};

// The position is the COLOR_x value, so the order must not change: COLOR_WINDOWTEXT is 8 and finds
// the ninth entry. A list shorter than kColors would still compile and leave the rest black.
const COLORREF kClassic[kColors] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3D dark shadow
    RGB(192, 192, 192),  // 3D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(192, 192, 192),  // (unused)
    RGB(0, 0, 255),      // hot-tracked item
    RGB(16, 132, 208),   // active caption gradient
    RGB(181, 181, 181),  // inactive caption gradient
    RGB(192, 192, 192),  // (menu highlight)
    RGB(192, 192, 192),  // (menu bar)
};

std::mutex& ColorMutex() {
    static std::mutex m;
    return m;
}

// Built on first use, so it is ready even while static objects are still being initialised, and
// never deleted, so late callers at exit still find it. Callers hold ColorMutex() while they use
// the reference.
ColorTable& Colors() {
    static ColorTable* table = [] {
        auto* t = new ColorTable();
        std::copy(std::begin(kClassic), std::end(kClassic), t->colors);
        return t;
    }();
    return *table;
}

HBRUSH BrushResolver(int index) {
    return GetSysColorBrush(index);
}
COLORREF ColorResolver(int index) {
    return GetSysColor(index);
}

// gdi asks the window system for the system colours from the moment user32 is loaded.
// The brushes are made here, before anyone draws, so that gdi never has to make one while it
// resolves a brush.
[[maybe_unused]] const bool g_resolvers = [] {
    // The brushes come before the resolvers are installed, so the first lookup from gdi finds its
    // entry filled.
    for (int i = 0; i < kColors; ++i) GetSysColorBrush(i);
    gdi::SetSysColorResolvers(BrushResolver, ColorResolver);
    return true;
}();

// Names are only ever appended, which keeps an atom valid once it has been handed out: removing or
// sorting entries would renumber the others.
struct Atoms {
    std::mutex mutex;
    std::vector<std::u16string> names;  // index i is atom 0xC000 + i
};

Atoms& TheAtoms() {
    static auto* atoms = new Atoms();
    return *atoms;
}

std::vector<UINT>& Beeps() {
    static auto* beeps = new std::vector<UINT>();
    return *beeps;
}

std::mutex& BeepMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// Gives the same atom for the same name. A zero from the remote side falls through to this
// process's own table; an empty name gets 0 before either is asked.
UINT RegisterName(const std::u16string& name) {
    if (name.empty()) return 0;
    // Machine-wide when the machine's processes share their names.
    if (UINT shared = remote::RegisterName(name)) return shared;
    Atoms& a = TheAtoms();
    std::lock_guard<std::mutex> g(a.mutex);
    // Both sides are folded for the comparison, but the first spelling is the one kept. If "Foo"
    // got 0xC000 here, "FOO" gets 0xC000 as well, and RegisteredName still gives back "Foo".
    std::u16string key = text::FoldUpper(name);
    for (size_t i = 0; i < a.names.size(); ++i)
        if (text::FoldUpper(a.names[i]) == key) return static_cast<UINT>(0xC000 + i);
    // The last name accepted makes the size 0x3FFF and gets 0xC000 + 0x3FFE = 0xFFFE, so atoms
    // stay within 16 bits and 0xFFFF is never given out here.
    if (a.names.size() >= 0x3FFF) return 0;
    a.names.push_back(name);
    return static_cast<UINT>(0xC000 + a.names.size() - 1);
}

// The reverse lookup, asked in the same order as RegisterName: remote first, then the local table.
bool RegisteredName(UINT atom, std::u16string* name) {
    if (remote::RegisteredName(atom, name)) return true;
    Atoms& a = TheAtoms();
    std::lock_guard<std::mutex> g(a.mutex);
    // With two names in the table 0xC000 and 0xC001 pass and 0xC002 fails. A failure here leaves
    // *name as it was.
    if (atom < 0xC000 || atom - 0xC000 >= a.names.size()) return false;
    *name = a.names[atom - 0xC000];
    return true;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on beeping.
std::vector<UINT> BeepLog() {
    std::lock_guard<std::mutex> g(BeepMutex());
    return Beeps();
}

void ClearBeepLog() {
    std::lock_guard<std::mutex> g(BeepMutex());
    Beeps().clear();
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

// Screen-dependent values are worked out on each call from gdi's screen, or from 1024x768 when
// there is none; the others are constants. An index not listed gives 0, which a caller can't tell
// from a metric that is really 0.
int WINAPI GetSystemMetrics(int index) {
    auto screen = zel::gdi::Screen();
    int cx = screen ? screen->Width() : 1024, cy = screen ? screen->Height() : 768;
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXMAXIMIZED:
            // A maximized window is 8 larger than the screen, twice the 4-pixel SM_CXFRAME: 1024
            // becomes 1032.
            return index == SM_CXMAXIMIZED ? cx + 8 : cx;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
        case SM_CYMAXIMIZED:
            return index == SM_CYMAXIMIZED ? cy + 8 : cy;
        case SM_CXFULLSCREEN:
            return cx;
        case SM_CYFULLSCREEN:
            // Takes off the 19 pixels that SM_CYCAPTION reports, so a 768-line screen leaves 749.
            return cy - 19;
        case SM_CXMAXTRACK:
            return cx + 12;
        case SM_CYMAXTRACK:
            return cy + 12;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 16;
        case SM_CYCAPTION:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYMENU:
        case SM_CYMENUSIZE:
        case SM_CXMENUSIZE:
            return 19;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CYSMCAPTION:
            return 15;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            return 12;
        case SM_CXMIN:
            return 112;
        case SM_CYMIN:
            return 27;
        case SM_CXMINTRACK:
            return 112;
        case SM_CYMINTRACK:
            return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return 75;
        case SM_CXMINIMIZED:
            return 160;
        case SM_CYMINIMIZED:
            return 24;
        case SM_CXMINSPACING:
            return 160;
        case SM_CYMINSPACING:
            return 24;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 13;
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
        case SM_CMONITORS:
            return 1;
        case SM_CMOUSEBUTTONS:
            return 3;
        case SM_ARRANGE:
            return 8;  // ARW_HIDE
        default:
            return 0;
    }
}

DWORD WINAPI GetSysColor(int index) {
    // An index out of range gives 0, which is also black, so the result alone doesn't show the
    // mistake.
    if (index < 0 || index >= kColors) return 0;
    std::lock_guard<std::mutex> g(ColorMutex());
    return Colors().colors[index];
}

// Makes the brush on first request and then hands out the same handle until SetSysColors changes
// that colour. Callers don't own it.
HBRUSH WINAPI GetSysColorBrush(int index) {
    if (index < 0 || index >= kColors) return nullptr;
    std::lock_guard<std::mutex> g(ColorMutex());
    ColorTable& t = Colors();
    if (!t.brushes[index]) {
        t.brushes[index] = CreateSolidBrush(t.colors[index]);
        zel::gdi::MarkStockObject(t.brushes[index]);  // owned by the system, never a caller's leak
    }
    return t.brushes[index];
}

// Pairs are applied in order, so the last one wins when an element appears twice, and indexes
// outside the table are skipped without failing the call. A count of 0 is valid even with null
// arrays and still sends the notifications below.
BOOL WINAPI SetSysColors(int count, const INT* elements, const COLORREF* values) {
    if (count < 0 || (count > 0 && (!elements || !values)))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    {
        // The lock ends with this block, before any message goes out: a window procedure that
        // answers WM_SYSCOLORCHANGE by calling GetSysColor would otherwise block on this
        // non-recursive mutex.
        std::lock_guard<std::mutex> g(ColorMutex());
        ColorTable& t = Colors();
        for (int i = 0; i < count; ++i) {
            int e = elements[i];
            if (e < 0 || e >= kColors) continue;
            // Keeps the three colour bytes and clears the top one: 0x02C0C0C0 is stored as
            // 0x00C0C0C0.
            t.colors[e] = values[i] & 0xFFFFFF;
            if (t.brushes[e]) {
                // The stock mark set by GetSysColorBrush has to come off before the brush is
                // deleted. With the slot null again, the next request makes a brush in the new
                // colour, so handles fetched earlier must be fetched again.
                zel::gdi::MarkStockObject(t.brushes[e], FALSE);
                DeleteObject(t.brushes[e]);
                t.brushes[e] = nullptr;
            }
        }
    }
    // The notice goes out before the redraw, so that windows of this thread can refresh colours
    // they have cached before they paint again.
    SendNotifyMessageW(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
    RedrawWindow(nullptr, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}

// Only records the type; the tests read it back through BeepLog().
BOOL WINAPI MessageBeep(UINT type) {
    std::lock_guard<std::mutex> g(BeepMutex());
    Beeps().push_back(type);
    return TRUE;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    // RegisterName already gives 0 for an empty name but sets no error, so the error code is set
    // here. The test for null has to precede the read of the first character.
    if (!name || !*name) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return RegisterName(Wide(name));
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return RegisterName(Wide(name));
}

}  // extern "C"
