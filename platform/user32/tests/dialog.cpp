/*
 * Tests the dialog manager: building dialogs from in-memory templates, laying them out in dialog
 * units, running them modally, and moving focus and choice by keyboard. A test typically fills a
 * Template, creates the dialog with RecordingProc or NoProc, sends input, pumps, and then reads
 * the focus, the window state or g_log. RecordingProc takes its instructions from g_log and writes
 * what it hears back there, so g_log must be set before the dialog is created. The fixture resets
 * that shared state before each of its tests. Modal dialogs are answered by a handler that runs
 * inside the blocking call.
 */
#include "dialog_template.h"
#include "winhelp.h"
#include "zel/testing_gtest.h"

using namespace dlgtest;
using zel::user::testing::Click;
using zel::user::testing::Key;
using zel::user::testing::PixelAt;
using zel::user::testing::Press;
using zel::user::testing::SetModalHandler;

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;

// A text-entry control for the dialog manager: wants characters, has a selection (EM_SETSEL).
std::vector<std::pair<HWND, LPARAM>> g_selections;
LRESULT CALLBACK FieldProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_HASSETSEL;
    if (m == 0x00B1) g_selections.push_back({h, l});
    return DefWindowProcW(h, m, w, l);
}
// A label: static text whose '&' letter moves the focus to the control after it.
LRESULT CALLBACK LabelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETDLGCODE) return DLGC_STATIC;
    return DefWindowProcW(h, m, w, l);
}
// Registers both control classes during static initialisation, before a test can run. Templates
// refer to them by name alone, and a template with an unknown class fails to create at all.
const bool g_classes = [] {
    wintest::Class(u"TestField", 0, FieldProc);
    wintest::Class(u"TestLabel", 0, LabelProc);
    return true;
}();

// Two-way channel with RecordingProc. The procedure fills messages, commands, initFocus and
// initParam; a test sets initResult, focusAtInit and dialogBrush before creating the dialog,
// because WM_INITDIALOG arrives during creation. Assigning Log() clears both halves, so settings
// go in after that.
struct Log {
    std::vector<UINT> messages;
    std::vector<int> commands;
    WPARAM initFocus = 0;
    LPARAM initParam = 0;
    BOOL initResult = TRUE;
    int focusAtInit = 0;  // set the focus to this control and return FALSE
    HBRUSH dialogBrush = nullptr;
};
Log g_log;

// Logs every message before handling it, so order can be checked afterwards. The result normally
// tells the dialog manager just whether the message was handled.
INT_PTR CALLBACK RecordingProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    g_log.messages.push_back(msg);
    switch (msg) {
        case WM_INITDIALOG:
            g_log.initFocus = wp;
            g_log.initParam = lp;
            if (g_log.focusAtInit) {
                SetFocus(GetDlgItem(dlg, g_log.focusAtInit));
                // FALSE keeps the focus just set; TRUE would let the dialog manager move it to the
                // first tab stop.
                return FALSE;
            }
            return g_log.initResult;
        case WM_COMMAND:
            g_log.commands.push_back(LOWORD(wp));
            // The two standard ids end the dialog with the id as its result; other ids are just
            // logged, so such a dialog stays open.
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
            return TRUE;
        case WM_CTLCOLORDLG:
            // This message is an exception: the brush itself is the return value. A null brush is
            // the same as FALSE and leaves the default colour.
            return reinterpret_cast<INT_PTR>(g_log.dialogBrush);
        case WM_USER + 5:
            // The sender gets 1234 from this slot; the TRUE returned below just says that the slot
            // counts.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 1234);
            return TRUE;
        default:
            return FALSE;
    }
}

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        g_log = Log();
        g_selections.clear();
    }
    // A handler may hold references to a test's locals, so it must not outlive the test.
    void TearDown() override { SetModalHandler(nullptr); }
};

int FocusId() {
    return GetDlgCtrlID(GetFocus());
}

}  // namespace

TEST_F(Dialogs, CreationSendsFontAndInitDialogAndPlacesControlsInDialogUnits) {
    // Both rows expect control 10 to be offered in wParam: label 9 has no tab stop, and button 12
    // does not win by being the default. In the second row the procedure focuses 12 itself, and
    // its FALSE makes that stick.
    struct Case {
        const char* what;
        BOOL initResult;
        int focusAtInit;
        int expectedFocus;
    } cases[] = {
        {"TRUE: the first tab stop", TRUE, 0, 10},
        {"FALSE: the procedure's own choice stays", FALSE, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_log = Log();
        g_log.initResult = c.initResult;
        g_log.focusAtInit = c.focusAtInit;
        Template t(kDialogStyle, 10, 10, 160, 80, u"Settings", u"MS Sans Serif", 8);
        t.Control(u"TestLabel", u"Label", 9, 0, 4, 4)
            .Button(u"&One", 10, BS_PUSHBUTTON | WS_TABSTOP, 8, 20, 50, 14)
            .Control(u"TestField", u"", 11, WS_TABSTOP, 8, 40)
            .Button(u"Two", 12, BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 60, 50, 14);
        HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr,
                                              RecordingProc, 77);
        ASSERT_NE(dlg, nullptr);
        WCHAR cls[32] = {};
        GetClassNameW(dlg, cls, 32);
        EXPECT_EQ(std::u16string(cls), u"#32770");
        EXPECT_TRUE(IsWindowVisible(dlg));

        // The procedure hears WM_SETFONT before WM_INITDIALOG, which names the first tab stop.
        auto font = std::find(g_log.messages.begin(), g_log.messages.end(), WM_SETFONT);
        auto init = std::find(g_log.messages.begin(), g_log.messages.end(), WM_INITDIALOG);
        // Checking init alone is enough: if WM_SETFONT were absent, font would be the end and
        // could not come before init.
        ASSERT_NE(init, g_log.messages.end());
        EXPECT_LT(font, init);
        EXPECT_EQ(g_log.initFocus, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 10)));
        EXPECT_EQ(g_log.initParam, 77);
        EXPECT_EQ(FocusId(), c.expectedFocus);

        // Every control has the template font; positions follow the font's base units.
        auto hfont = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
        ASSERT_NE(hfont, nullptr);
        EXPECT_EQ(SendDlgItemMessageW(dlg, 12, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(hfont));
        HDC dc = GetDC(dlg);
        HGDIOBJ old = SelectObject(dc, hfont);
        SIZE ext;
        GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                              &ext);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(dlg, dc);
        // Four horizontal and eight vertical units are one base unit each, so the mapped rectangle
        // shows the base units directly. The width is the average over 52 letters, rounded: an
        // extent of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7.
        RECT units{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dlg, &units));
        EXPECT_EQ(units.right, (ext.cx / 26 + 1) / 2);
        EXPECT_EQ(units.bottom, tm.tmHeight);
        // Button 12's place in the template, x 100, y 60, 50 wide and 14 high, written as edges.
        // Its window rectangle is in screen coordinates and has to be moved into the dialog's
        // client area before the two can be compared.
        RECT item{100, 60, 150, 74};
        MapDialogRect(dlg, &item);
        RECT actual;
        GetWindowRect(GetDlgItem(dlg, 12), &actual);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, item.left);
        EXPECT_EQ(actual.top, item.top);
        EXPECT_EQ(actual.right, item.right);
        EXPECT_EQ(actual.bottom, item.bottom);
        RECT client;
        GetClientRect(dlg, &client);
        // The template's size is that of the client area; caption and frame are added around it.
        RECT size{0, 0, 160, 80};
        MapDialogRect(dlg, &size);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        DestroyWindow(dlg);
    }
}

TEST_F(Dialogs, NamedClassesAndCreationDataInBothTemplateForms) {
    // The size WORD counts itself in a DLGTEMPLATE and only what follows it in a DLGTEMPLATEEX;
    // the controls after the data must still be found where they are.
    static bool extended;
    static std::vector<uint8_t> received;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        if (m == WM_CREATE && cs->lpCreateParams) {
            auto* data = static_cast<const uint8_t*>(cs->lpCreateParams);
            WORD size;
            memcpy(&size, data, 2);
            // Both forms yield the two payload bytes: a size of 4 counts the WORD, so the end is
            // data + 4; an extended size of 2 does not, so the end is data + 2 + 2.
            received.assign(data + 2, data + (extended ? 2 + size : size));
        }
        return DefWindowProcW(h, m, w, l);
    };
    wc.style = CS_GLOBALCLASS;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"WithData";
    ASSERT_NE(RegisterClassW(&wc), 0);
    for (bool ex : {false, true}) {
        extended = ex;
        received.clear();
        Template t(kDialogStyle, 0, 0, 100, 50, u"Ex", u"MS Sans Serif", 8, ex);
        uint8_t size = ex ? 2 : 4;
        t.Item(0, u"WithData", u"", 300, 0, 4, 4, 20, 10, {size, 0, 0xAB, 0xCD});
        t.Button(u"OK", 301, BS_PUSHBUTTON, 4, 20);
        // Creation data must neither shift the items behind it nor reach this one, which has none
        // and must leave received as item 300 set it.
        t.Item(0, u"WithData", u"", 302, 0, 50, 4, 20, 10);
        HWND dlg =
            CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, NoProc, 0);
        ASSERT_NE(dlg, nullptr) << "extended " << ex << ", error " << GetLastError();
        EXPECT_NE(GetDlgItem(dlg, 300), nullptr);
        EXPECT_NE(GetDlgItem(dlg, 301), nullptr);
        EXPECT_NE(GetDlgItem(dlg, 302), nullptr);
        EXPECT_EQ(received, (std::vector<uint8_t>{0xAB, 0xCD})) << "extended " << ex;
        DestroyWindow(dlg);
    }
}

TEST_F(Dialogs, WindowsFarLargerThanTheScreenAreCreatedAndPainted) {
    // A huge size in dialog units, and a plain size in a huge font: both make a window tens of
    // thousands of pixels wide and high. Only what the screen can show is kept.
    struct Case {
        short cx, cy;
        WORD points;
    } cases[] = {{30000, 30000, 8}, {100, 50, 0x7FF0}};
    for (const auto& c : cases) {
        Template t(kDialogStyle, 0, 0, c.cx, c.cy, u"Huge", u"MS Sans Serif", c.points);
        t.Button(u"OK", IDOK, BS_PUSHBUTTON, 4, 4);
        HWND dlg =
            CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, NoProc, 0);
        ASSERT_NE(dlg, nullptr) << c.points;
        RECT rc;
        GetWindowRect(dlg, &rc);
        EXPECT_GT(rc.right - rc.left, 4 * GetSystemMetrics(SM_CXSCREEN));
        EXPECT_GT(rc.bottom - rc.top, 4 * GetSystemMetrics(SM_CYSCREEN));
        UpdateWindow(dlg);
        EXPECT_EQ(PixelAt(dlg, 2, 2), GetSysColor(COLOR_BTNFACE));
        // Three screen widths to the right is still inside a window more than four screens wide,
        // but no pixels are kept there.
        EXPECT_EQ(PixelAt(dlg, 3 * GetSystemMetrics(SM_CXSCREEN), 2), CLR_INVALID);
        DestroyWindow(dlg);
    }
}

TEST_F(Dialogs, FailuresReportWindowsErrors) {
    // Cleared before the call, so an error left by an earlier one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999), nullptr, NoProc, 0),
              -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));  // none at all

    Template bad(kDialogStyle, 0, 0, 50, 50);
    bad.Control(u"NoSuchClass", u"", 1, 0, 0, 0);
    SetLastError(0);
    // One unknown control class makes the whole creation fail, not just that control.
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, bad.Get(), nullptr, NoProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    HWND plain = wintest::TopLevel(wintest::Class(u"Plain"));
    struct Case {
        HWND hwnd;
        DWORD error;
    } cases[] = {{plain, ERROR_WINDOW_NOT_DIALOG},
                 {reinterpret_cast<HWND>(0x1234), ERROR_INVALID_WINDOW_HANDLE}};
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(EndDialog(c.hwnd, 1));
        EXPECT_EQ(GetLastError(), c.error);
        RECT rc{};
        EXPECT_FALSE(MapDialogRect(c.hwnd, &rc));
    }
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(plain, 55), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    DestroyWindow(plain);
}

TEST_F(Dialogs, DialogProcedureResultsCtlColorBrushAndMessageResult) {
    Template t(kDialogStyle, 0, 0, 100, 60, u"Colours");
    struct Case {
        HBRUSH brush;
        COLORREF expected;
    } cases[] = {{nullptr, GetSysColor(COLOR_3DFACE)},
                 {CreateSolidBrush(RGB(200, 0, 0)), RGB(200, 0, 0)}};
    for (const auto& c : cases) {
        g_log = Log();
        g_log.dialogBrush = c.brush;
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, RecordingProc, 0);
        ASSERT_NE(dlg, nullptr);
        UpdateWindow(dlg);
        EXPECT_EQ(PixelAt(dlg, 5, 5), c.expected);
        EXPECT_EQ(SendMessageW(dlg, WM_USER + 5, 0, 0), 1234);
        DestroyWindow(dlg);
        // Freed after the window is gone, since the dialog paints with it until then.
        if (c.brush) DeleteObject(c.brush);
    }
}

TEST_F(Dialogs, DialogBoxRunsModallyAndEndsByItsHandler) {
    static HWND owner;
    static INT_PTR endOnIdle;
    LRESULT(*ownerProc)
    (HWND, UINT, WPARAM, LPARAM) = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The modal loop sends this to the owner when the queue is empty, with the dialog in
        // lParam. endOnIdle both enables the answer and is the result, so 0 leaves the dialog to
        // the handler.
        if (m == WM_ENTERIDLE && w == MSGF_DIALOGBOX && endOnIdle)
            EndDialog(reinterpret_cast<HWND>(l), endOnIdle);
        return DefWindowProcW(h, m, w, l);
    };
    owner = wintest::TopLevel(wintest::Class(u"Owner", 0, ownerProc));
    Template t(kDialogStyle, 10, 10, 120, 60, u"Question", u"MS Sans Serif", 8);
    t.Button(u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 40, 40, 14)
        .Button(u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 40, 40, 14);

    // answer runs inside the modal call once the dialog is up, and idle feeds endOnIdle. Closing
    // gives IDCANCEL because the default handling of WM_CLOSE turns it into that command, which
    // RecordingProc uses to end the dialog.
    struct Case {
        const char* what;
        std::function<void(HWND)> answer;
        INT_PTR idle;
        INT_PTR expected;
    } cases[] = {
        {"clicking OK",
         [](HWND dlg) {
             HWND ok = GetDlgItem(dlg, IDOK);
             RECT rc;
             GetClientRect(ok, &rc);
             Click(ok, rc.right / 2, rc.bottom / 2);
         },
         0, IDOK},
        {"Escape", [](HWND) { Press(VK_ESCAPE); }, 0, IDCANCEL},
        {"Enter on the default button", [](HWND) { Press(VK_RETURN); }, 0, IDOK},
        {"closing", [](HWND dlg) { PostMessageW(dlg, WM_CLOSE, 0, 0); }, 0, IDCANCEL},
        {"EndDialog from the handler", [](HWND dlg) { EndDialog(dlg, 42); }, 0, 42},
        {"the owner ends it when idle", [](HWND) {}, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        endOnIdle = c.idle;
        HWND seen = nullptr;
        // The handler runs during the DialogBoxIndirectParamW call below, while seen and c still
        // exist. At that point the owner is already disabled and the dialog active.
        SetModalHandler([&](HWND dlg) {
            seen = dlg;
            EXPECT_FALSE(IsWindowEnabled(owner));
            EXPECT_TRUE(IsWindowVisible(dlg));
            EXPECT_EQ(GetActiveWindow(), dlg);
            EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
            c.answer(dlg);
        });
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), owner, RecordingProc, 0), c.expected);
        // Proves the handler ran, without which its checks would have been skipped silently. By
        // the time the call returns, the dialog is destroyed and the owner is enabled and active
        // again.
        EXPECT_NE(seen, nullptr);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner);
    }
    DestroyWindow(owner);
}

TEST_F(Dialogs, UnansweredDialogBoxIsReportedAndCancelled) {
    std::vector<std::string> reports;
    // No modal handler is set, so the dialog box must end by itself with IDCANCEL instead of
    // blocking the test, and report once with its title.
    zel::user::testing::SetUnexpectedModalReporter(
        [&](HWND, const std::string& what) { reports.push_back(what); });
    Template t(kDialogStyle, 0, 0, 100, 50, u"Nobody answers");
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, RecordingProc, 0), IDCANCEL);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Nobody answers"), std::string::npos);
}

TEST_F(Dialogs, TabAndArrowsCrossANestedControlParent) {
    Template outer(kDialogStyle, 0, 0, 200, 120, u"Sheet", u"MS Sans Serif", 8);
    outer.Button(u"A", 1, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4);
    HWND dlg = CreateDialogIndirectParamW(nullptr, outer.Get(), nullptr, NoProc, 0);
    ASSERT_NE(dlg, nullptr);
    // DS_CONTROL makes the page a control parent, so navigation goes through its children as if
    // they belonged to the outer dialog. WS_GROUP starts a group at each control that has it: 2, 3
    // and 4 form one, and 6 begins the next.
    Template page(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 20, 200, 80, u"", u"MS Sans Serif", 8);
    page.Button(u"B", 2, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 4, 4)
        .Button(u"C", 3, BS_AUTORADIOBUTTON, 4, 20)
        .Button(u"D", 4, BS_AUTORADIOBUTTON, 4, 36)
        .Control(u"TestField", u"", 6, WS_TABSTOP | WS_GROUP, 60, 4)
        .Control(u"TestField", u"", 7, WS_TABSTOP | WS_DISABLED, 60, 20);
    HWND inner = CreateDialogIndirectParamW(nullptr, page.Get(), dlg, NoProc, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    // Created after the page so that it follows the page's controls in tab order.
    HWND e = CreateWindowExW(0, u"Button", u"E", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 120,
                             100, 40, 20, dlg, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    SetFocus(GetDlgItem(dlg, 1));

    // Sends Tab, with Shift held for backward, and pumps with the outer dialog even when the focus
    // is inside the page.
    auto tab = [&](bool back) {
        if (back) Key(VK_SHIFT, true);
        Press(VK_TAB);
        if (back) Key(VK_SHIFT, false);
        PumpDialog(dlg);
        return FocusId();
    };
    auto arrow = [&](UINT vk) {
        Press(vk);
        PumpDialog(dlg);
        return FocusId();
    };
    // Forward skips the disabled field and wraps; backward retraces.
    EXPECT_EQ(tab(false), 2);
    // From 2 the next stop is 6, since 3 and 4 have no tab stop; then comes 5, past the disabled
    // 7.
    EXPECT_EQ(tab(false), 6);
    EXPECT_EQ(tab(false), 5);
    EXPECT_EQ(tab(false), 1);
    EXPECT_EQ(tab(true), 5);
    EXPECT_EQ(tab(true), 6);
    EXPECT_EQ(tab(true), 2);
    // Arrows stay inside the group, wrapping, and the radio buttons follow the focus.
    EXPECT_EQ(arrow(VK_DOWN), 3);
    EXPECT_EQ(arrow(VK_RIGHT), 4);
    EXPECT_EQ(arrow(VK_DOWN), 2);
    EXPECT_EQ(arrow(VK_UP), 4);
    EXPECT_EQ(IsDlgButtonChecked(inner, 4), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(inner, 2), static_cast<UINT>(BST_UNCHECKED));
    // Entering an edit-like control selects its text.
    g_selections.clear();
    tab(false);
    ASSERT_EQ(g_selections.size(), 1u);
    EXPECT_EQ(g_selections[0].second, -1);

    EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), GetDlgItem(dlg, 1));
    EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, TRUE), e);
    EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(inner, 2), TRUE), GetDlgItem(inner, 4));
    DestroyWindow(dlg);
}

TEST_F(Dialogs, EnterEscapeAndTheDefaultPushButton) {
    // A setDefId of 0 means no DM_SETDEFID is sent. Neither IDOK nor IDCANCEL exists as a button
    // here, yet Enter without a default and Escape still send those ids as commands.
    struct Case {
        const char* what;
        bool templateDefault;
        int setDefId;
        int focus;
        UINT key;
        int expected;
    } cases[] = {
        {"the template's default button", true, 0, 11, VK_RETURN, 12},
        {"DM_SETDEFID", true, 13, 11, VK_RETURN, 13},
        {"a focused push button is the default", true, 0, 13, VK_RETURN, 13},
        {"no default: IDOK", false, 0, 11, VK_RETURN, IDOK},
        {"Escape", true, 0, 11, VK_ESCAPE, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_log = Log();
        Template t(kDialogStyle, 0, 0, 150, 60, u"Enter", u"MS Sans Serif", 8);
        t.Control(u"TestField", u"", 11, WS_TABSTOP, 4, 4)
            .Button(u"Twelve", 12, (c.templateDefault ? BS_DEFPUSHBUTTON : 0) | WS_TABSTOP, 4, 30)
            .Button(u"Thirteen", 13, WS_TABSTOP, 60, 30);
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, RecordingProc, 0);
        ASSERT_NE(dlg, nullptr);
        if (c.setDefId) SendMessageW(dlg, DM_SETDEFID, c.setDefId, 0);
        // With TRUE in lParam, wParam is the window to focus. Unlike a bare SetFocus, this also
        // lets the dialog update its default button.
        SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, c.focus)), TRUE);
        EXPECT_EQ(FocusId(), c.focus);
        Press(c.key);
        PumpDialog(dlg);
        ASSERT_FALSE(g_log.commands.empty());
        EXPECT_EQ(g_log.commands.back(), c.expected);
        // The IDOK and IDCANCEL rows have already made RecordingProc call EndDialog, so the window
        // may be gone.
        if (IsWindow(dlg)) DestroyWindow(dlg);
    }
}

TEST_F(Dialogs, DefaultLookMovesWithTheFocusAmongPushButtons) {
    Template t(kDialogStyle, 0, 0, 150, 60, u"Default", u"MS Sans Serif", 8);
    t.Control(u"TestField", u"", 11, WS_TABSTOP, 4, 4)
        .Button(u"Twelve", 12, BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 30)
        .Button(u"Thirteen", 13, WS_TABSTOP, 60, 30);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, RecordingProc, 0);
    ASSERT_NE(dlg, nullptr);
    // The low four bits of the style hold the button type, so this sees which button has the
    // default look.
    auto isDefault = [&](int id) {
        return (GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    };
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(12, DC_HASDEFID));
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 13)), TRUE);
    EXPECT_TRUE(isDefault(13));
    EXPECT_FALSE(isDefault(12));
    // Leaving 13 for a control that is no push button gives the default look back to 12, the
    // dialog's stored default.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 11)), TRUE);
    EXPECT_TRUE(isDefault(12));
    EXPECT_FALSE(isDefault(13));
    DestroyWindow(dlg);
}

TEST_F(Dialogs, MnemonicsOfLabelsAndButtons) {
    Template t(kDialogStyle, 0, 0, 150, 80, u"Keys", u"MS Sans Serif", 8);
    t.Control(u"TestLabel", u"&Name:", 20, 0, 4, 4)
        .Control(u"TestField", u"", 21, WS_TABSTOP, 40, 4)
        .Button(u"&Go", 22, WS_TABSTOP, 4, 30)
        .Button(u"Stay", 23, WS_TABSTOP, 60, 30);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, RecordingProc, 0);
    ASSERT_NE(dlg, nullptr);
    // The focus must be on a button for both letters: a field asks for characters and would take
    // the letter as text.
    SetFocus(GetDlgItem(dlg, 23));
    Press('N');
    PumpDialog(dlg);
    EXPECT_EQ(FocusId(), 21);  // the label hands the focus to the control after it

    SetFocus(GetDlgItem(dlg, 23));
    g_log.commands.clear();
    Press('G');
    PumpDialog(dlg);
    EXPECT_EQ(g_log.commands, std::vector<int>{22});  // a button's letter clicks it
    DestroyWindow(dlg);
}

TEST_F(Dialogs, DialogItemIntegers) {
    Template t(kDialogStyle, 0, 0, 100, 40, u"Numbers");
    t.Control(u"TestField", u"", 5, WS_TABSTOP, 4, 4);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, NoProc, 0);
    ASSERT_NE(dlg, nullptr);
    // ok says whether the whole text was a number in range. Surrounding blanks pass, trailing
    // letters do not, and the upper limits are tried on both sides: 2147483647 fits as signed,
    // 2147483648 does not. A minus sign fails when unsigned, and failures give the value 0.
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {u"123", FALSE, TRUE, 123},
        {u"  42  ", TRUE, TRUE, 42},
        {u"-17", TRUE, TRUE, static_cast<UINT>(-17)},
        {u"-17", FALSE, FALSE, 0},
        {u"", TRUE, FALSE, 0},
        {u"12a", TRUE, FALSE, 0},
        {u"2147483647", TRUE, TRUE, 2147483647u},
        {u"2147483648", TRUE, FALSE, 0},
        {u"-2147483648", TRUE, TRUE, 0x80000000u},
        {u"4294967295", FALSE, TRUE, 4294967295u},
        {u"4294967296", FALSE, FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ASSERT_TRUE(SetDlgItemTextW(dlg, 5, c.text));
        // 2 is neither TRUE nor FALSE, so a call that leaves ok alone fails the check.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dlg, 5, &ok, c.isSigned), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    ASSERT_TRUE(SetDlgItemInt(dlg, 5, static_cast<UINT>(-5), TRUE));
    WCHAR buf[16];
    EXPECT_EQ(GetDlgItemTextW(dlg, 5, buf, 16), 2u);
    EXPECT_EQ(std::u16string(buf), u"-5");
    ASSERT_TRUE(SetDlgItemInt(dlg, 5, static_cast<UINT>(-5), FALSE));
    GetDlgItemTextW(dlg, 5, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"4294967291");
    BOOL ok = TRUE;
    EXPECT_EQ(GetDlgItemInt(dlg, 99, &ok, TRUE), 0u);
    EXPECT_FALSE(ok);
    DestroyWindow(dlg);
}

TEST_F(Dialogs, CheckButtonsByIdAndRadioRanges) {
    Template t(kDialogStyle, 0, 0, 100, 80, u"Checks");
    t.Button(u"Check", 30, BS_CHECKBOX | WS_TABSTOP, 4, 4)
        .Button(u"R1", 31, BS_RADIOBUTTON | WS_GROUP, 4, 20)
        .Button(u"R2", 32, BS_RADIOBUTTON, 4, 36)
        .Button(u"R3", 33, BS_RADIOBUTTON, 4, 52);
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, NoProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(CheckDlgButton(dlg, 30, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 30), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(CheckDlgButton(dlg, 99, BST_CHECKED));
    // Checks 32 and clears the rest of 31 to 33; the second call shows that the earlier choice is
    // dropped.
    CheckRadioButton(dlg, 31, 33, 32);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 31), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 32), 1u);
    CheckRadioButton(dlg, 31, 33, 33);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 32), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 33), 1u);
    DestroyWindow(dlg);
}

TEST(WinHelp, CallsForFoundFilesAreRecorded) {
    using zel::user::testing::HelpCalls;
    zel::user::testing::ClearHelpCalls();
    CreateDirectoryA("C:\\HELP", nullptr);
    CreateDirectoryA("C:\\WINDOWS\\HELP", nullptr);
    // Creates empty files, since these calls need a file that can be found. The second serves the
    // call with the bare name card.hlp.
    for (const char* file : {"C:\\HELP\\CARD.HLP", "C:\\WINDOWS\\HELP\\card.hlp"})
        CloseHandle(CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_TRUE(WinHelpW(nullptr, u"C:\\HELP\\CARD.HLP", HELP_CONTEXT, 42));
    EXPECT_TRUE(WinHelpA(nullptr, "card.hlp", HELP_KEY, reinterpret_cast<ULONG_PTR>("mixer")));
    // Not where Windows looks: neither as given nor by its name in the Windows folders.
    SetLastError(0);
    EXPECT_FALSE(WinHelpA(nullptr, "C:\\HELP\\other.hlp", HELP_CONTENTS, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    // x.hlp is not created here either, yet the error reported is about the window handle.
    EXPECT_FALSE(WinHelpW(reinterpret_cast<HWND>(0x4444), u"x.hlp", HELP_QUIT, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    auto calls = HelpCalls();
    // The two failed calls leave no record.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, "C:\\HELP\\CARD.HLP");
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(calls[0].data, 42u);
    EXPECT_EQ(calls[1].command, static_cast<UINT>(HELP_KEY));
    EXPECT_EQ(calls[1].text, "mixer");
}
