// The library's start-up: the class table, loading twice, unloading and loading again, and
// dialog templates of other modules naming its classes.
#include <cstring>

#include "qctl_fixture.h"

namespace qctltest {
namespace {

using Library = QctlTest;

// One expected registration. The sign of the brush picks its kind: a positive value is used as the
// handle itself, a negative one names a stock object, and zero means no brush. The extra 1 in the
// negative form is needed because WHITE_BRUSH is 0 and would otherwise read as no brush.
struct ClassRow {
    const char* name;
    UINT style;
    LPCSTR cursor;
    INT_PTR brush;  // COLOR_x + 1, or -(stock id + 1), or 0
    int extra;
};

constexpr int P = int(sizeof(LONG_PTR));
constexpr UINT HV = CS_HREDRAW | CS_VREDRAW;
const ClassRow kTable[] = {
    {"3DFrame", HV, IDC_ARROW, COLOR_BTNFACE + 1, P},
    {"Num", HV, IDC_ARROW, COLOR_WINDOW + 1, P},
    {"Chk", HV, IDC_ARROW, 0, P},
    {"Swi", HV, IDC_ARROW, COLOR_BTNFACE + 1, 2 * P},
    {"LED NUMBER", HV, IDC_ARROW, -(BLACK_BRUSH + 1), 2},
    {"LED BMP", HV, IDC_ARROW, -(BLACK_BRUSH + 1), P},
    {"Bitmap Slider", CS_DBLCLKS | HV, IDC_ARROW, COLOR_BTNFACE + 1, P},
    {"SlbThumb", CS_DBLCLKS, IDC_ARROW, 0, P},
    {"Bitmap Button", CS_DBLCLKS | HV, IDC_ARROW, COLOR_BTNFACE + 1, 3 * P},
    {"Emboss", HV, IDC_ARROW, COLOR_BTNFACE + 1, P},
    {"Knob", HV, IDC_ARROW, COLOR_BTNFACE + 1, P},
    {"NumType", CS_DBLCLKS | HV, IDC_ARROW, -(WHITE_BRUSH + 1), P},
    {"Ironing Board", CS_DBLCLKS | HV, IDC_UPARROW, 0, 16},
};

TEST_F(Library, RegistersTheThirteenClassesAsTabled) {
    for (const auto& row : kTable) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        ASSERT_TRUE(GetClassInfoExA(lib_, row.name, &wc)) << row.name;
        // The table leaves CS_GLOBALCLASS out because each row must have it. Without it the dialog
        // below, created with the program's own instance handle, could not find the library's
        // classes.
        EXPECT_EQ(wc.style, row.style | CS_GLOBALCLASS) << row.name;
        EXPECT_EQ(wc.cbClsExtra, 0) << row.name;
        EXPECT_EQ(wc.cbWndExtra, row.extra) << row.name;
        EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, row.cursor)) << row.name;
        EXPECT_EQ(wc.hIcon, nullptr) << row.name;
        EXPECT_EQ(wc.lpszMenuName, nullptr) << row.name;
        // Undoes the encoding: NumType's -1 gives stock object 0 back, and the LED classes' -5
        // gives 4.
        HBRUSH brush = row.brush > 0   ? reinterpret_cast<HBRUSH>(row.brush)
                       : row.brush < 0 ? static_cast<HBRUSH>(GetStockObject(int(-row.brush - 1)))
                                       : nullptr;
        EXPECT_EQ(wc.hbrBackground, brush) << row.name;
    }
    EXPECT_NE(RegisterWindowMessageA("VN_MESSAGE"), 0u);
}

// The result of the lookup serves as the class atom, so equal values before and after mean the
// same registration, and 0 means the class is not there.
ATOM AtomOf(HMODULE lib, const char* name) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    return ATOM(GetClassInfoExA(lib, name, &wc));
}

DWORD WINAPI NothingThread(LPVOID) {
    return 0;
}

TEST_F(Library, LoadingAgainOrStartingThreadsChangesNothing) {
    std::vector<ATOM> before;
    for (const auto& row : kTable) before.push_back(AtomOf(lib_, row.name));
    // The other spelling still finds the loaded module, so this only raises its load count. The
    // FreeLibrary below must balance it and leave the fixture's own load in place.
    HMODULE again = LoadLibraryA("qctl32.dll");
    EXPECT_EQ(again, lib_);
    HANDLE t = CreateThread(nullptr, 0, NothingThread, nullptr, 0, nullptr);
    ASSERT_TRUE(t);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    for (size_t i = 0; i < std::size(kTable); ++i)
        EXPECT_EQ(AtomOf(lib_, kTable[i].name), before[i]);
    FreeLibrary(again);
    EXPECT_NE(AtomOf(lib_, "Knob"), 0) << "one load is still there";
}

TEST_F(Library, UnloadingTakesTheClassesAwayAndReloadingBringsThemBack) {
    // This must drop the last load, or the classes would stay registered and the creation below
    // would succeed.
    ASSERT_TRUE(FreeLibrary(lib_));
    lib_ = nullptr;
    // Cleared so that the error read below can only come from the failed creation.
    SetLastError(0);
    HWND k =
        CreateWindowExA(0, "Knob", "", WS_CHILD, 0, 0, 27, 28, parent_, nullptr, nullptr, nullptr);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    lib_ = LoadLibraryA("QCTL32.DLL");
    ASSERT_TRUE(lib_);
    k = Make("Knob", 0, 0, 0, 27, 28);
    ASSERT_TRUE(k);
    EXPECT_EQ(SendMessageA(k, KNB_GETPOS, 0, 0), 1);
}

INT_PTR CALLBACK EmptyDialogProc(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

// A dialog template with one control of the class "knob", as the patch editor's effects
// dialog writes it.
std::vector<WORD> KnobDialog() {
    std::vector<WORD> t;
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    // DS_SETFONT promises a point size and a face name after the title; without the flag those
    // words would be read as the first control.
    dword(WS_CHILD | WS_VISIBLE | DS_SETFONT);
    dword(0);
    t.push_back(1);  // items
    t.insert(t.end(), {0, 0, 100, 60});
    t.insert(t.end(), {0, 0, 0});  // menu, class, title
    t.push_back(8);
    for (char c : std::string("MS Sans Serif")) t.push_back(WORD(c));
    t.push_back(0);
    // Each control must start on a 32-bit boundary. Here 12 words of header, 1 for the size and 14
    // for the face with its terminator make 27, so one word of padding puts the control at word
    // 28.
    if (t.size() % 2) t.push_back(0);
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    dword(0);
    t.insert(t.end(), {10, 10, 18, 18, 1033});
    for (char c : std::string("knob")) t.push_back(WORD(c));
    t.push_back(0);
    t.push_back(0);  // title
    t.push_back(0);  // creation data
    return t;
}

TEST_F(Library, ADialogTemplateNamingKnobGetsAKnob) {
    auto tmpl = KnobDialog();
    HWND dlg = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                          reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()), parent_,
                                          EmptyDialogProc, 0);
    ASSERT_TRUE(dlg);
    HWND k = GetDlgItem(dlg, 1033);
    ASSERT_TRUE(k);
    char cls[32] = "";
    GetClassNameA(k, cls, sizeof cls);
    EXPECT_STREQ(cls, "Knob");
    EXPECT_EQ(SendMessageA(k, KNB_GETRANGE, 0, 0), MAKELONG(0, 100));
    DestroyWindow(dlg);
}

TEST_F(Library, CarriesTheSettingsFileNameAsData) {
    HRSRC r = FindResourceA(lib_, "INIFILENAME", MAKEINTRESOURCEA(10));
    ASSERT_TRUE(r);
    // Stops the test on a wrong size, so that reading byte 35, the last one, stays within the
    // resource.
    ASSERT_EQ(SizeofResource(lib_, r), 36u);
    const char* data = static_cast<const char*>(LockResource(LoadResource(lib_, r)));
    EXPECT_STREQ(data, "qctl.ini");
    EXPECT_EQ(data[35], 0);
}

}  // namespace
}  // namespace qctltest
