// Property sheets as programs use them: a modal sheet whose pages veto, report changes and
// are applied, and modeless sheets nested three deep as child windows of a dialog, navigated
// by Tab and Ctrl+Tab through the program's message loop.
#include <map>
#include <string>

#include "../../user32/tests/dialog_template.h"
#include "harness.h"

using namespace cctest;

namespace {

constexpr int kApply = 0x3021;

// What every page heard: (page number, notification, PSHNOTIFY lParam).
struct Note {
    int page;
    UINT code;
    LPARAM lp;
    bool operator==(const Note&) const = default;
};
std::vector<Note> g_notes;
// How a page answers a notification (absent: 0).
std::map<std::pair<int, UINT>, LRESULT> g_answers;

INT_PTR CALLBACK PageProc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, psp->lParam);
        g_notes.push_back({static_cast<int>(psp->lParam), WM_INITDIALOG, 0});
        return TRUE;
    }
    if (msg == WM_NOTIFY) {
        auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
        int page = static_cast<int>(GetWindowLongPtrW(dlg, DWLP_USER));
        g_notes.push_back({page, n->hdr.code, n->lParam});
        auto it = g_answers.find({page, n->hdr.code});
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, it == g_answers.end() ? 0 : it->second);
        return TRUE;
    }
    return FALSE;
}

dlgtest::Template PageTemplate(const std::u16string& caption, short cx, short cy) {
    dlgtest::Template t(WS_CHILD | WS_CAPTION, 0, 0, cx, cy, caption, u"MS Sans Serif");
    t.Control(u"Edit", u"", 100, WS_TABSTOP | WS_BORDER, 4, 4, 60, 12);
    t.Button(u"Press", 101, WS_TABSTOP, 4, 20);
    return t;
}

struct PropertySheetTest : ::testing::Test {
    Parent owner;
    std::vector<dlgtest::Template> templates;

    void SetUp() override {
        g_notes.clear();
        g_answers.clear();
        templates = {PageTemplate(u"Alpha", 150, 80), PageTemplate(u"Beta", 180, 60),
                     PageTemplate(u"Gamma", 100, 100)};
    }
    void TearDown() override { SetModalHandler(nullptr); }

    HPROPSHEETPAGE Page(int n, DWORD flags = 0, DLGPROC proc = PageProc) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT | flags;
        p.pResource = templates[n].Get();
        p.pfnDlgProc = proc;
        p.lParam = n;
        return CreatePropertySheetPageW(&p);
    }

    std::vector<Note> Heard(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : g_notes)
            if (n.code == code) out.push_back(n);
        return out;
    }
};

HWND Current(HWND sheet) {
    return PropSheet_GetCurrentPageHwnd(sheet);
}

void ClickTab(HWND sheet, int index) {
    HWND tab = PropSheet_GetTabControl(sheet);
    RECT r{};
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    Click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpUntilIdle();
}

void ClickButton(HWND sheet, int id) {
    HWND b = GetDlgItem(sheet, id);
    ASSERT_TRUE(b);
    Click(b, 5, 5);
    PumpUntilIdle();
}

TEST_F(PropertySheetTest, ModalSheetVetoesAppliesAndReportsWhatWasApplied) {
    HPROPSHEETPAGE pages[] = {Page(0), Page(1), Page(2)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPTITLE;
    h.hwndParent = owner.hwnd();
    h.pszCaption = u"Card";
    h.nPages = 3;
    h.phpage = pages;
    bool ran = false;
    SetModalHandler([&](HWND sheet) {
        ran = true;
        EXPECT_EQ(Text(sheet), u"Card Properties");
        EXPECT_FALSE(IsWindowEnabled(owner.hwnd()));
        // Only the first page exists yet; it was made and then activated.
        EXPECT_EQ(g_notes, (std::vector<Note>{{0, WM_INITDIALOG, 0}, {0, PSN_SETACTIVE, 0}}));
        HWND alpha = Current(sheet);
        ASSERT_TRUE(alpha);
        // Pages are sized alike: to the largest template.
        RECT a;
        GetWindowRect(alpha, &a);
        RECT big{0, 0, 180, 100};
        MapDialogRect(sheet, &big);
        EXPECT_EQ(a.right - a.left, big.right);
        EXPECT_EQ(a.bottom - a.top, big.bottom);

        HWND apply = GetDlgItem(sheet, kApply);
        EXPECT_FALSE(IsWindowEnabled(apply));
        PropSheet_Changed(sheet, alpha);
        EXPECT_TRUE(IsWindowEnabled(apply));
        PropSheet_UnChanged(sheet, alpha);
        EXPECT_FALSE(IsWindowEnabled(apply));
        PropSheet_Changed(sheet, alpha);

        // A page that vetoes its leaving stays.
        g_answers[{0, PSN_KILLACTIVE}] = TRUE;
        ClickTab(sheet, 2);
        EXPECT_EQ(Current(sheet), alpha);
        EXPECT_EQ(TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)), 0);
        EXPECT_TRUE(Heard(PSN_SETACTIVE).size() == 1);
        g_answers.erase({0, PSN_KILLACTIVE});
        ClickTab(sheet, 2);
        HWND gamma = Current(sheet);
        EXPECT_NE(gamma, alpha);
        EXPECT_FALSE(IsWindowVisible(alpha));
        EXPECT_TRUE(IsWindowVisible(gamma));

        // Apply reaches the pages that exist and disables itself again.
        g_notes.clear();
        ClickButton(sheet, kApply);
        EXPECT_EQ(g_notes,
                  (std::vector<Note>{
                      {2, PSN_KILLACTIVE, 0}, {0, PSN_APPLY, FALSE}, {2, PSN_APPLY, FALSE}}));
        EXPECT_FALSE(IsWindowEnabled(apply));

        // An invalid page keeps the sheet open and is shown.
        g_answers[{0, PSN_APPLY}] = PSNRET_INVALID;
        g_notes.clear();
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(IsWindow(sheet));
        EXPECT_EQ(Current(sheet), alpha);
        g_answers.erase({0, PSN_APPLY});
        ClickButton(sheet, IDOK);
    });
    EXPECT_EQ(PropertySheetW(&h), 1);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_EQ(Heard(PSN_APPLY).back(), (Note{2, PSN_APPLY, TRUE}));
    EXPECT_EQ(Heard(PSN_RESET).size(), 0u);
}

TEST_F(PropertySheetTest, CancelAsksThePageResetsThemAndReturnsWhatItMust) {
    struct Case {
        UINT before;  // a message a page sends first, or 0
        bool applyFirst;
        INT_PTR result;
    } cases[] = {
        {0, false, 0},
        {0, true, 1},
        {PSM_RESTARTWINDOWS, false, ID_PSRESTARTWINDOWS},
        {PSM_REBOOTSYSTEM, false, ID_PSREBOOTSYSTEM},
    };
    for (const Case& c : cases) {
        g_notes.clear();
        HPROPSHEETPAGE pages[] = {Page(0), Page(1)};
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_NOAPPLYNOW;
        h.hwndParent = owner.hwnd();
        h.pszCaption = u"Sheet";
        h.nPages = 2;
        h.phpage = pages;
        SetModalHandler([&](HWND sheet) {
            EXPECT_EQ(GetDlgItem(sheet, kApply), nullptr);
            if (c.before) SendMessageW(sheet, c.before, 0, 0);
            if (c.applyFirst) {
                EXPECT_TRUE(PropSheet_Apply(sheet));
            }
            // The page may refuse the cancel.
            g_answers[{0, PSN_QUERYCANCEL}] = TRUE;
            ClickButton(sheet, IDCANCEL);
            EXPECT_TRUE(IsWindow(sheet));
            g_answers.clear();
            // The sheet's own loop takes the key.
            Press(VK_ESCAPE);
        });
        EXPECT_EQ(PropertySheetW(&h), c.result);
        EXPECT_EQ(Heard(PSN_RESET), (std::vector<Note>{{0, PSN_RESET, 0}}));
    }
}

TEST_F(PropertySheetTest, PagesComeFromRecordsAndResourcesAndGoWithTheSheet) {
    UINT refs = 0;
    static std::vector<UINT> calls;
    calls.clear();
    struct Callback {
        static UINT CALLBACK Fn(HWND, UINT msg, PROPSHEETPAGEW*) {
            calls.push_back(msg);
            return 1;
        }
    };
    PROPSHEETPAGEW records[2]{};
    for (int i = 0; i < 2; ++i) {
        records[i].dwSize = sizeof(PROPSHEETPAGEW);
        records[i].dwFlags =
            PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USEREFPARENT | (i ? PSP_USETITLE : 0);
        records[i].pResource = templates[i].Get();
        records[i].pfnDlgProc = PageProc;
        records[i].lParam = i;
        records[i].pszTitle = u"Renamed";
        records[i].pfnCallback = Callback::Fn;
        records[i].pcRefParent = &refs;
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    h.hwndParent = owner.hwnd();
    h.nPages = 2;
    h.nStartPage = 1;
    h.ppsp = records;
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_TRUE(IsWindow(sheet));
    EXPECT_EQ(refs, 2u);
    HWND tab = PropSheet_GetTabControl(sheet);
    WCHAR text[32];
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(text), u"Alpha");
    SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(text), u"Renamed");
    // The start page is the only one made.
    EXPECT_EQ(calls, (std::vector<UINT>{PSPCB_ADDREF, PSPCB_ADDREF, PSPCB_CREATE}));
    EXPECT_EQ(Heard(WM_INITDIALOG), (std::vector<Note>{{1, WM_INITDIALOG, 0}}));

    // Pages come and go by message; removing one destroys it.
    HPROPSHEETPAGE extra = Page(2);
    EXPECT_TRUE(PropSheet_AddPage(sheet, extra));
    EXPECT_FALSE(PropSheet_AddPage(sheet, extra));
    EXPECT_EQ(TabCtrl_GetItemCount(tab), 3);
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, extra, 0));
    EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
    EXPECT_TRUE(PropSheet_RemovePage(sheet, 0, extra));
    EXPECT_FALSE(DestroyPropertySheetPage(extra));
    EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 7));

    // OK ends a modeless sheet without destroying it: it then has no current page.
    PropSheet_PressButton(sheet, PSBTN_OK);
    PumpUntilIdle();
    EXPECT_TRUE(IsWindow(sheet));
    EXPECT_EQ(Current(sheet), nullptr);
    DestroyWindow(sheet);
    EXPECT_EQ(refs, 0u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), PSPCB_RELEASE), 2);

    // Records that are not whole are refused.
    PROPSHEETPAGEW bad = records[0];
    bad.dwSize = 12;
    EXPECT_EQ(CreatePropertySheetPageW(&bad), nullptr);
    EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);
    h.dwSize = 8;
    EXPECT_EQ(PropertySheetW(&h), -1);
}

// A modeless sheet made a child of `parent`, as a framework does for a sheet inside a dialog:
// the callback restyles the template, and the buttons are hidden once it is made.
int CALLBACK ChildSheetCallback(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == PSCB_PRECREATE) {
        auto* t = reinterpret_cast<DLGTEMPLATE*>(lp);
        t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD |
                   WS_VISIBLE | WS_TABSTOP | DS_CONTROL;
        t->dwExtendedStyle |= WS_EX_CONTROLPARENT;
    } else if (msg == PSCB_INITIALIZED) {
        for (int id : {IDOK, IDCANCEL, kApply}) ShowWindow(GetDlgItem(hwnd, id), SW_HIDE);
    }
    return 0;
}

std::vector<HWND> g_sheets;  // outermost first
std::vector<dlgtest::Template>* g_templates = nullptr;

HWND ChildSheet(HWND parent, int depth);

// The pages of the nested sheets: the first page of each but the innermost holds the next
// sheet below its own controls.
INT_PTR CALLBACK NestingPageProc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
        int depth = static_cast<int>(psp->lParam);
        if (depth > 0 && depth < 3) ChildSheet(dlg, depth + 1);
        return TRUE;
    }
    return FALSE;
}

HWND ChildSheet(HWND parent, int depth) {
    HPROPSHEETPAGE pages[2];
    for (int i = 0; i < 2; ++i) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT;
        p.pResource = (*g_templates)[i].Get();
        p.pfnDlgProc = NestingPageProc;
        p.lParam = i == 0 ? depth : 0;
        pages[i] = CreatePropertySheetPageW(&p);
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_MODELESS | PSH_USECALLBACK;
    h.hwndParent = parent;
    h.nPages = 2;
    h.phpage = pages;
    h.pfnCallback = ChildSheetCallback;
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    EXPECT_TRUE(sheet && (GetWindowLongW(sheet, GWL_STYLE) & WS_CHILD));
    EXPECT_EQ(GetParent(sheet), parent);
    // Below the page's own controls.
    SetWindowPos(sheet, nullptr, 0, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    g_sheets.push_back(sheet);
    return sheet;
}

// The program's loop: each sheet, innermost first, gets the keys of its windows.
void PumpProgram(HWND dlg) {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        bool done = false;
        for (auto it = g_sheets.rbegin(); it != g_sheets.rend() && !done; ++it)
            done = PropSheet_IsDialogMessage(*it, &msg);
        if (!done && !IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void Type(HWND dlg, UINT vk, bool ctrl = false, bool shift = false) {
    if (ctrl) Key(VK_CONTROL, true);
    if (shift) Key(VK_SHIFT, true);
    Press(vk);
    if (shift) Key(VK_SHIFT, false);
    if (ctrl) Key(VK_CONTROL, false);
    PumpProgram(dlg);
}

TEST_F(PropertySheetTest, ChildSheetsNestedThreeDeepAreOneDialogForTheKeyboard) {
    g_sheets.clear();
    std::vector<dlgtest::Template> small{PageTemplate(u"One", 260, 200),
                                         PageTemplate(u"Two", 260, 200)};
    g_templates = &small;
    dlgtest::Template main(WS_POPUP | WS_VISIBLE, 0, 0, 300, 260, u"Main", u"MS Sans Serif");
    main.Control(u"Edit", u"", 10, WS_TABSTOP | WS_BORDER, 4, 4, 60, 12);
    HWND dlg = CreateDialogIndirectParamW(nullptr, main.Get(), owner.hwnd(), dlgtest::NoProc, 0);
    ASSERT_TRUE(dlg);
    HWND outer = ChildSheet(dlg, 1);
    ASSERT_EQ(g_sheets.size(), 3u);
    // Each sheet was made inside its parent's, so the innermost came first.
    std::reverse(g_sheets.begin(), g_sheets.end());
    ASSERT_EQ(g_sheets[0], outer);
    PumpProgram(dlg);
    for (HWND s : g_sheets) EXPECT_TRUE(GetWindowLongW(s, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    HWND inner = g_sheets[2];
    EXPECT_TRUE(IsChild(outer, inner));

    // Tab walks from the dialog's edit through every sheet's tab control and page controls.
    SetFocus(GetDlgItem(dlg, 10));
    std::vector<HWND> visited;
    for (int i = 0; i < 12; ++i) {
        Type(dlg, VK_TAB);
        visited.push_back(GetFocus());
    }
    std::vector<HWND> expected;
    for (HWND s : g_sheets) {
        HWND page = PropSheet_GetCurrentPageHwnd(s);
        expected.push_back(PropSheet_GetTabControl(s));
        expected.push_back(GetDlgItem(page, 100));
        expected.push_back(GetDlgItem(page, 101));
    }
    expected.push_back(GetDlgItem(dlg, 10));
    ASSERT_GE(visited.size(), expected.size());
    visited.resize(expected.size());
    EXPECT_EQ(visited, expected);

    // Ctrl+Tab in the innermost page turns the innermost sheet's page; the outer ones stay.
    HWND innerFirst = PropSheet_GetCurrentPageHwnd(inner);
    HWND outerFirst = PropSheet_GetCurrentPageHwnd(outer);
    SetFocus(GetDlgItem(innerFirst, 100));
    Type(dlg, VK_TAB, true);
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(inner), innerFirst);
    EXPECT_EQ(TabCtrl_GetCurSel(PropSheet_GetTabControl(inner)), 1);
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(outer), outerFirst);
    Type(dlg, VK_TAB, true, true);
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(inner), innerFirst);
    // With the focus on the outer sheet's tabs, the outer sheet turns.
    SetFocus(PropSheet_GetTabControl(outer));
    Type(dlg, VK_NEXT, true);
    EXPECT_EQ(TabCtrl_GetCurSel(PropSheet_GetTabControl(outer)), 1);
    EXPECT_FALSE(IsWindowVisible(inner));
    // The mouse reaches a page's controls through the tab control's display area, which lies
    // over the page.
    HWND press = GetDlgItem(PropSheet_GetCurrentPageHwnd(outer), 101);
    ASSERT_NE(GetFocus(), press);
    Click(press, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(GetFocus(), press);
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(inner));
    g_sheets.clear();
}

}  // namespace

namespace {

INT_PTR CALLBACK SiblingPage(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<PROPSHEETPAGEW*>(lp)->lParam);
        return TRUE;
    }
    if (msg == PSM_QUERYSIBLINGS) {
        // The second page answers the question; the first passes.
        LRESULT answer = GetWindowLongPtrW(dlg, DWLP_USER) == 1 ? static_cast<LRESULT>(wp + lp) : 0;
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    return PageProc(dlg, msg, wp, lp);
}

TEST_F(PropertySheetTest, PagesFromResourcesAnswerTheSheetsMessages) {
    HINSTANCE module = GetModuleHandleW(u"sheettest.exe");
    ASSERT_TRUE(module);
    HPROPSHEETPAGE pages[2];
    for (int i = 0; i < 2; ++i) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_HASHELP;
        p.hInstance = module;
        p.pszTemplate = MAKEINTRESOURCEW(201 + i);
        p.pfnDlgProc = SiblingPage;
        p.lParam = i;
        pages[i] = CreatePropertySheetPageW(&p);
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.hwndParent = owner.hwnd();
    h.hInstance = module;
    h.pszCaption = u"Tessivox";
    h.nPages = 2;
    h.phpage = pages;
    SetModalHandler([&](HWND sheet) {
        HWND tab = PropSheet_GetTabControl(sheet);
        WCHAR text[32];
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(std::u16string(text), u"Synthesizer");
        // The page's own help button asks the page.
        ASSERT_TRUE(GetDlgItem(sheet, IDHELP));
        ClickButton(sheet, IDHELP);
        EXPECT_EQ(Heard(PSN_HELP), (std::vector<Note>{{0, PSN_HELP, 0}}));
        // By template id; the second page is made then, and both answer siblings' questions.
        EXPECT_TRUE(PropSheet_SetCurSelByID(sheet, 202));
        EXPECT_TRUE(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), 1057));
        EXPECT_FALSE(PropSheet_SetCurSelByID(sheet, 999));
        EXPECT_EQ(PropSheet_QuerySiblings(sheet, 40, 2), 42);
        SendMessageW(sheet, PSM_SETTITLEW, PSH_PROPTITLE, reinterpret_cast<LPARAM>(u"Card 1"));
        EXPECT_EQ(Text(sheet), u"Card 1 Properties");
        // Changes that cannot be undone: Cancel goes and OK closes.
        SendMessageW(sheet, PSM_CANCELTOCLOSE, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
        EXPECT_EQ(Text(GetDlgItem(sheet, IDOK)), u"Close");
        // A page that keeps itself on an invalid apply leaves the sheet open on it.
        g_answers[{1, PSN_APPLY}] = PSNRET_INVALID_NOCHANGEPAGE;
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(IsWindow(sheet));
        g_answers.clear();
        PropSheet_PressButton(sheet, PSBTN_OK);  // taken by the sheet's own loop
    });
    EXPECT_EQ(PropertySheetW(&h), 1);
}

}  // namespace

namespace {

// Background erases each page and its edit box heard, by page number.
std::map<int, int> g_pageErases, g_editErases;

LRESULT CALLBACK CountingEdit(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropW(edit, u"previous"));
    if (msg == WM_ERASEBKGND)
        ++g_editErases[static_cast<int>(GetWindowLongPtrW(GetParent(edit), DWLP_USER))];
    return CallWindowProcW(previous, edit, msg, wp, lp);
}

INT_PTR CALLBACK ErasePage(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        HWND edit = GetDlgItem(dlg, 100);
        SetPropW(edit, u"previous",
                 reinterpret_cast<HANDLE>(SetWindowLongPtrW(
                     edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingEdit))));
    }
    if (msg == WM_ERASEBKGND) ++g_pageErases[static_cast<int>(GetWindowLongPtrW(dlg, DWLP_USER))];
    return PageProc(dlg, msg, wp, lp);
}

// Turning to a page that lies over the one left erases the new page and its controls once;
// the page left is hidden without bringing anything of the sheet to light, and what the
// screen shows is the new page whole.
TEST_F(PropertySheetTest, TurningThePageErasesTheShownPageOnce) {
    g_pageErases.clear();
    g_editErases.clear();
    HPROPSHEETPAGE pages[2] = {Page(0, 0, ErasePage), Page(1, 0, ErasePage)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_MODELESS;
    h.hwndParent = owner.hwnd();
    h.nPages = 2;
    h.phpage = pages;
    auto sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_TRUE(sheet);
    ShowWindow(sheet, SW_SHOW);
    PumpUntilIdle();
    HWND first = Current(sheet);
    ASSERT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    PumpUntilIdle();
    HWND second = Current(sheet);
    ASSERT_NE(second, first);
    EXPECT_EQ(g_pageErases[1], 1);
    EXPECT_EQ(g_editErases[1], 1);
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_EQ(Heard(WM_INITDIALOG).size(), 2u);
    // Back to the first page: it is erased once more, as it is shown again.
    const int before = g_pageErases[0];
    ASSERT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    PumpUntilIdle();
    EXPECT_EQ(g_pageErases[0], before + 1);
    EXPECT_EQ(g_pageErases[1], 1);
    EXPECT_FALSE(IsWindowVisible(second));
    DestroyWindow(sheet);
}

}  // namespace
