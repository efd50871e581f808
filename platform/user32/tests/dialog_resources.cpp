// Dialogs loaded from a module's compiled resources: template menus, and one dialog holding
// every kind of standard control plus a nested control parent, driven from the keyboard.
#include <utility>

#include "dialog_template.h"
#include "winhelp.h"
#include "zel/machine.h"
#include "zel/testing_gtest.h"

using dlgtest::PumpDialog;
using zel::user::testing::Key;
using zel::user::testing::PixelAt;
using zel::user::testing::Press;
using zel::user::testing::SetModalHandler;

namespace {

HINSTANCE Module() {
    return GetModuleHandleW(u"dialogtest.exe");
}

class DialogResources : public ::testing::Test {
  protected:
    void SetUp() override { zel::user::testing::FailOnUnexpectedModals(); }
    void TearDown() override { SetModalHandler(nullptr); }
};

std::u16string MenuText(HMENU menu, UINT pos) {
    WCHAR text[64] = {};
    GetMenuStringW(menu, pos, text, 64, MF_BYPOSITION);
    return text;
}

}  // namespace

TEST_F(DialogResources, TemplateMenuBecomesTheMenuBarAndDiesWithTheDialog) {
    struct Case {
        int dialog;
        const char16_t* firstItem;
        int items;
    } cases[] = {{200, u"&File", 2}, {201, u"&Sound", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        HWND dlg =
            CreateDialogParamW(Module(), MAKEINTRESOURCEW(c.dialog), nullptr, dlgtest::NoProc, 0);
        ASSERT_NE(dlg, nullptr);
        HMENU menu = GetMenu(dlg);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(GetMenuItemCount(menu), c.items);
        EXPECT_EQ(MenuText(menu, 0), c.firstItem);

        // The client area keeps the template's size; the bar comes on top of it.
        RECT client, window, units{0, 0, 120, 60};
        MapDialogRect(dlg, &units);
        GetClientRect(dlg, &client);
        GetWindowRect(dlg, &window);
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);
        RECT withBar = units, withoutBar = units;
        DWORD style = GetWindowLongW(dlg, GWL_STYLE), ex = GetWindowLongW(dlg, GWL_EXSTYLE);
        AdjustWindowRectEx(&withBar, style, TRUE, ex);
        AdjustWindowRectEx(&withoutBar, style, FALSE, ex);
        EXPECT_GT(withBar.bottom - withBar.top, withoutBar.bottom - withoutBar.top);
        EXPECT_EQ(window.bottom - window.top, withBar.bottom - withBar.top);

        EXPECT_TRUE(DestroyWindow(dlg));
        EXPECT_FALSE(IsMenu(menu));
    }

    // A menu the module lacks fails the dialog.
    SetLastError(0);
    EXPECT_EQ(CreateDialogParamW(Module(), MAKEINTRESOURCEW(202), nullptr, dlgtest::NoProc, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

namespace {

// What the dialog with every control tells its procedure.
struct Heard {
    std::vector<std::pair<int, int>> commands;  // (id, notification)
    HWND inner = nullptr;
};
Heard g_heard;

INT_PTR CALLBACK EveryControlProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: {
            for (const char16_t* s : {u"Alpha", u"Beta", u"Gamma"}) {
                SendDlgItemMessageW(dlg, 120, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
                SendDlgItemMessageW(dlg, 130, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
                SendDlgItemMessageW(dlg, 131, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            }
            SendDlgItemMessageW(dlg, 120, LB_SETCURSEL, 1, 0);
            SendDlgItemMessageW(dlg, 130, CB_SETCURSEL, 0, 0);
            SetDlgItemTextW(dlg, 102, u"Two lines\r\nof text");
            CheckRadioButton(dlg, 111, 113, 111);
            SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 40, 0};
            SetScrollInfo(GetDlgItem(dlg, 140), SB_CTL, &si, FALSE);
            // The nested control parent goes below the dialog's own controls.
            g_heard.inner = CreateDialogParamW(GetModuleHandleW(u"dialogtest.exe"),
                                               MAKEINTRESOURCEW(101), dlg, dlgtest::NoProc, 0);
            RECT at{6, 134, 0, 0};
            MapDialogRect(dlg, &at);
            SetWindowPos(g_heard.inner, nullptr, at.left, at.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        case WM_COMMAND:
            g_heard.commands.push_back({LOWORD(wp), HIWORD(wp)});
            if (LOWORD(wp) == IDCANCEL) EndDialog(dlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

int FocusId() {
    return GetDlgCtrlID(GetFocus());
}

// Presses a key with modifiers held and runs the dialog's queue.
void Stroke(HWND dlg, UINT vk, std::initializer_list<UINT> held = {}) {
    for (UINT m : held) Key(m, true);
    Press(vk);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it) Key(*it, false);
    PumpDialog(dlg);
}

// The commands heard since the last call.
std::vector<std::pair<int, int>> TakeCommands() {
    return std::exchange(g_heard.commands, {});
}

}  // namespace

TEST_F(DialogResources, EveryControlKindDrivenFromTheKeyboard) {
    g_heard = Heard();
    HWND seen = nullptr;
    SetModalHandler([&](HWND dlg) {
        seen = dlg;
        PumpDialog(dlg);
        ASSERT_NE(g_heard.inner, nullptr);
        EXPECT_TRUE(GetWindowLongW(g_heard.inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
        EXPECT_EQ(GetParent(g_heard.inner), dlg);
        ASSERT_EQ(FocusId(), 101);
        // Bordered controls get the sunken three-dimensional edge instead of the flat border.
        for (int id : {101, 120}) {
            HWND c = GetDlgItem(dlg, id);
            EXPECT_FALSE(GetWindowLongW(c, GWL_STYLE) & WS_BORDER) << id;
            EXPECT_TRUE(GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << id;
        }
        TakeCommands();

        // Tab goes round every tab stop, into the nested parent and back out; Shift+Tab
        // walks the same ring backwards. The radio group is entered at its checked button.
        const std::vector<int> ring = {101, 102, 103,  104,      111, 120, 130,
                                       131, 140, IDOK, IDCANCEL, 201, 202};
        std::vector<int> forward, backward;
        for (size_t i = 0; i < ring.size(); ++i) {
            Stroke(dlg, VK_TAB);
            forward.push_back(FocusId());
        }
        for (size_t i = 0; i < ring.size(); ++i) {
            Stroke(dlg, VK_TAB, {VK_SHIFT});
            backward.push_back(FocusId());
        }
        std::vector<int> expectForward(ring.begin() + 1, ring.end());
        expectForward.push_back(101);
        std::vector<int> expectBackward(ring.rbegin(), ring.rend());
        EXPECT_EQ(forward, expectForward);
        EXPECT_EQ(backward, expectBackward);
        // Ctrl+Tab stays with the multi-line edit control.
        SetFocus(GetDlgItem(dlg, 102));
        Stroke(dlg, VK_TAB, {VK_CONTROL});
        EXPECT_EQ(FocusId(), 102);
        TakeCommands();

        // Arrows move through the radio group, checking as they go, and wrap inside it.
        SetFocus(GetDlgItem(dlg, 111));
        struct Arrow {
            UINT vk;
            int focus;
        } arrows[] = {{VK_DOWN, 112}, {VK_DOWN, 113}, {VK_DOWN, 111}, {VK_UP, 113}};
        for (const auto& a : arrows) {
            Stroke(dlg, a.vk);
            EXPECT_EQ(FocusId(), a.focus);
            for (int id : {111, 112, 113})
                EXPECT_EQ(IsDlgButtonChecked(dlg, id), id == a.focus ? BST_CHECKED : 0u) << id;
        }
        TakeCommands();

        // A static's mnemonic moves the focus to the control after it.
        SetFocus(GetDlgItem(dlg, 103));
        Stroke(dlg, 'S', {VK_MENU});
        EXPECT_EQ(FocusId(), 120);
        Stroke(dlg, 'N', {VK_MENU});
        EXPECT_EQ(FocusId(), 101);
        TakeCommands();

        // Typing into the edit control tells the dialog procedure.
        Stroke(dlg, 'H');
        Stroke(dlg, 'I');
        WCHAR text[16] = {};
        GetDlgItemTextW(dlg, 101, text, 16);
        EXPECT_EQ(std::u16string(text), u"hi");
        auto typed = TakeCommands();
        EXPECT_EQ(std::count(typed.begin(), typed.end(), std::pair<int, int>(101, EN_CHANGE)), 2);

        // Enter in an edit control gives the default button's command.
        Stroke(dlg, VK_RETURN);
        EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));

        // Choosing a combo box item from the keyboard.
        SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 130)), TRUE);
        TakeCommands();
        Stroke(dlg, VK_DOWN);
        EXPECT_EQ(SendDlgItemMessageW(dlg, 130, CB_GETCURSEL, 0, 0), 1);
        auto chosen = TakeCommands();
        EXPECT_NE(std::find(chosen.begin(), chosen.end(), std::pair<int, int>(130, CBN_SELCHANGE)),
                  chosen.end());

        // A look at the whole dialog, with the focus in the list box.
        SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 120)), TRUE);
        PumpDialog(dlg);
        auto png = zel::machine().Root() / "every-control.png";
        EXPECT_TRUE(zel::user::testing::Snapshot(dlg, png.string()));

        RECT empty{250, 150, 0, 0};
        MapDialogRect(dlg, &empty);
        EXPECT_EQ(PixelAt(dlg, empty.left, empty.top), GetSysColor(COLOR_3DFACE));
        HWND ok = GetDlgItem(dlg, IDOK);
        EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
        EXPECT_EQ(PixelAt(ok, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
        RECT item{};
        ASSERT_NE(SendDlgItemMessageW(dlg, 120, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)),
                  LB_ERR);
        EXPECT_EQ(PixelAt(GetDlgItem(dlg, 120), item.right - 4, (item.top + item.bottom) / 2),
                  GetSysColor(COLOR_HIGHLIGHT));

        // Escape ends it.
        Stroke(dlg, VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxParamW(Module(), MAKEINTRESOURCEW(100), nullptr, EveryControlProc, 0),
              IDCANCEL);
    EXPECT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_NE(std::find(g_heard.commands.begin(), g_heard.commands.end(),
                        std::pair<int, int>(IDCANCEL, BN_CLICKED)),
              g_heard.commands.end());
}
