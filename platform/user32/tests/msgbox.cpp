/*
 * Checks message boxes by opening them for real and answering from a handler that runs while the
 * box is up. MessageBoxW returns only after the box has closed, so the handler is set first, and
 * what it sees is copied into a Seen for checking afterwards. The fixture gives the tests an owner
 * window, which also records WM_HELP, and clears the state they share.
 */
#include "winhelp.h"
#include "zel/testing_gtest.h"

using zel::user::testing::Beeps;
using zel::user::testing::Click;
using zel::user::testing::Press;
using zel::user::testing::SetModalHandler;

namespace {

struct Seen {
    std::u16string cls, caption, text;
    std::vector<int> buttons;
    int defId = 0;
    bool ownerEnabled = true;
};

// Has to run while the box is open. With a null owner, ownerEnabled keeps its default of true.
Seen Look(HWND box, HWND owner) {
    Seen s;
    WCHAR buf[512] = {};
    GetClassNameW(box, buf, 512);
    s.cls = buf;
    GetWindowTextW(box, buf, 512);
    s.caption = buf;
    // 0xFFFF is the id of the static control that holds the text.
    GetDlgItemTextW(box, 0xFFFF, buf, 512);
    s.text = buf;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        // The text's id 0xFFFF falls outside this range, so only buttons are kept.
        if (id >= IDOK && id <= IDCONTINUE) s.buttons.push_back(id);  // in their row's order
    }
    LRESULT def = SendMessageW(box, DM_GETDEFID, 0, 0);
    // Without the DC_HASDEFID mark the low word is no button id, and defId stays 0.
    if (HIWORD(def) == DC_HASDEFID) s.defId = LOWORD(def);
    if (owner) s.ownerEnabled = IsWindowEnabled(owner);
    return s;
}

void ClickButton(HWND box, int id) {
    HWND b = GetDlgItem(box, id);
    RECT rc;
    GetClientRect(b, &rc);
    // A client rectangle starts at 0,0, so half of right and bottom is the middle of the button.
    Click(b, rc.right / 2, rc.bottom / 2);
}

class MessageBoxes : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        zel::user::testing::ClearBeeps();
        owner_ = wintest::TopLevel(wintest::Class(u"BoxOwner", 0, OwnerProc));
        // A static list lives on from test to test.
        help_.clear();
    }
    void TearDown() override {
        // Handlers refer to locals of the test that set them, so none may stay installed after it.
        SetModalHandler(nullptr);
        DestroyWindow(owner_);
    }
    static LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        // Copied, because the structure is the sender's and is only good during the call.
        if (m == WM_HELP) help_.push_back(*reinterpret_cast<HELPINFO*>(l));
        return DefWindowProcW(h, m, w, l);
    }
    HWND owner_ = nullptr;
    // Static because a window procedure has no object to reach it through.
    static std::vector<HELPINFO> help_;
};
std::vector<HELPINFO> MessageBoxes::help_;

}  // namespace

TEST_F(MessageBoxes, EveryButtonSetAnswersWithTheButtonChosen) {
    struct Case {
        const char* what;
        UINT type;
        std::vector<int> buttons;
        int defId;
        // The sound expected when the box opens; without an icon it is MB_OK.
        UINT beep;
        std::function<void(HWND)> answer;
        int expected;
    } cases[] = {
        {"OK by Enter", MB_OK, {IDOK}, IDOK, MB_OK, [](HWND) { Press(VK_RETURN); }, IDOK},
        {"a lone OK answers Escape",
         MB_OK,
         {IDOK},
         IDOK,
         MB_OK,
         [](HWND) { Press(VK_ESCAPE); },
         IDOK},
        {"second default",
         MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
         {IDOK, IDCANCEL},
         IDCANCEL,
         MB_ICONQUESTION,
         [](HWND) { Press(VK_RETURN); },
         IDCANCEL},
        {"click Retry",
         MB_ABORTRETRYIGNORE | MB_ICONHAND,
         {IDABORT, IDRETRY, IDIGNORE},
         IDABORT,
         MB_ICONHAND,
         [](HWND b) { ClickButton(b, IDRETRY); },
         IDRETRY},
        {"Escape cancels",
         MB_YESNOCANCEL | MB_DEFBUTTON3,
         {IDYES, IDNO, IDCANCEL},
         IDCANCEL,
         MB_OK,
         [](HWND) { Press(VK_ESCAPE); },
         IDCANCEL},
        {"no Cancel: Escape does nothing",
         MB_YESNO | MB_ICONEXCLAMATION,
         {IDYES, IDNO},
         IDYES,
         MB_ICONEXCLAMATION,
         [](HWND b) {
             Press(VK_ESCAPE);
             // If Escape had closed the box, the answer could not be IDNO.
             PostMessageW(GetDlgItem(b, IDNO), BM_CLICK, 0, 0);
         },
         IDNO},
        {"BM_CLICK",
         MB_RETRYCANCEL | MB_ICONASTERISK,
         {IDRETRY, IDCANCEL},
         IDRETRY,
         MB_ICONASTERISK,
         [](HWND b) { SendMessageW(GetDlgItem(b, IDRETRY), BM_CLICK, 0, 0); },
         IDRETRY},
        {"default past the last button",
         MB_YESNO | MB_DEFBUTTON4,
         {IDYES, IDNO},
         IDYES,
         MB_OK,
         [](HWND) { Press(VK_RETURN); },
         IDYES},
        {"three choices",
         MB_CANCELTRYCONTINUE,
         {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
         IDCANCEL,
         MB_OK,
         [](HWND b) { ClickButton(b, IDCONTINUE); },
         IDCONTINUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zel::user::testing::ClearBeeps();
        Seen seen;
        SetModalHandler([&](HWND box) {
            // Look comes before the answer, which may already end the box.
            seen = Look(box, owner_);
            c.answer(box);
        });
        EXPECT_EQ(MessageBoxW(owner_, u"Save the & changes?", u"Card", c.type), c.expected);
        EXPECT_EQ(seen.cls, u"#32770");
        EXPECT_EQ(seen.caption, u"Card");
        EXPECT_EQ(seen.text, u"Save the & changes?");
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defId, c.defId);
        // The owner is disabled while the box is up and enabled again once it has closed.
        EXPECT_FALSE(seen.ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner_));
        EXPECT_EQ(Beeps(), std::vector<UINT>{c.beep});
    }
}

TEST_F(MessageBoxes, HelpButtonSendsWmHelpToTheOwnerAndStaysUp) {
    SetModalHandler([&](HWND box) {
        EXPECT_NE(GetDlgItem(box, IDHELP), nullptr);
        ClickButton(box, IDHELP);
        // This click only has an effect if Help left the box open, so IDOK below proves that too.
        ClickButton(box, IDOK);
    });
    MSGBOXPARAMSW p{};
    p.cbSize = sizeof(p);
    p.hwndOwner = owner_;
    p.lpszText = u"Help is near";
    p.dwStyle = MB_OK | MB_HELP;
    p.dwContextHelpId = 77;
    EXPECT_EQ(MessageBoxIndirectW(&p), IDOK);
    ASSERT_EQ(help_.size(), 1u);
    EXPECT_EQ(help_[0].dwContextId, 77u);
    EXPECT_EQ(help_[0].iContextType, HELPINFO_WINDOW);
}

TEST_F(MessageBoxes, DefaultCaptionAnsiTextAndWordBreaking) {
    std::string text(60, 'x');
    // Adds 12 times 16 characters to the 60, 252 in all, which fits the buffer in Look.
    for (int i = 0; i < 12; ++i) text += " some more words";
    Seen seen;
    int textHeight = 0, lineHeight = 0;
    SetModalHandler([&](HWND box) {
        seen = Look(box, nullptr);
        RECT rc;
        GetWindowRect(GetDlgItem(box, 0xFFFF), &rc);
        textHeight = rc.bottom - rc.top;
        HDC dc = GetDC(box);
        // Text is measured with the box's own font, as a fresh device context has the system font
        // selected.
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        lineHeight = tm.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(box, dc);
        // The text may take up to five eighths of the screen: 640 pixels of 1024.
        EXPECT_LE(rc.right - rc.left, GetSystemMetrics(SM_CXSCREEN) * 5 / 8);
        EndDialog(box, IDOK);
    });
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK), IDOK);
    EXPECT_EQ(seen.caption, u"Error");
    // The wrapping is done when drawing; no line breaks are put into the text.
    EXPECT_EQ(seen.text.size(), text.size());
    // Taller than one line, so the text did wrap.
    EXPECT_GT(textHeight, lineHeight);
}

TEST_F(MessageBoxes, BadArgumentsFailWithoutShowing) {
    struct Case {
        HWND owner;
        UINT type;
        DWORD error;
    } cases[] = {{nullptr, 7, ERROR_INVALID_MSGBOX_STYLE},
                 {reinterpret_cast<HWND>(0x5555), MB_OK, ERROR_INVALID_WINDOW_HANDLE}};
    for (const auto& c : cases) {
        SetLastError(0);
        // 0 is no button's id, so it can only mean failure.
        EXPECT_EQ(MessageBoxW(c.owner, u"x", u"y", c.type), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(MessageBoxes, UnexpectedBoxIsReportedInsteadOfHanging) {
    std::vector<std::string> reports;
    zel::user::testing::SetUnexpectedModalReporter(
        [&](HWND, const std::string& what) { reports.push_back(what); });
    // No handler is set, so the box is cancelled and gives IDCANCEL, although MB_YESNO has no such
    // button.
    EXPECT_EQ(MessageBoxW(owner_, u"Nobody reads this", u"Surprise", MB_YESNO), IDCANCEL);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Surprise"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}
