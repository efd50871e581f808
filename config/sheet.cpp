// The hardware property sheet: OK writes and applies the card of the page that is shown, the
// Help button asks that page for help, and the system menu offers adding and removing cards,
// help and the about box.
#include "resource.h"
#include "sheet.h"

// Puts the sheet's own handling in front of the standard property sheet's. OnSheetOk has the
// active page validate and store its selections, applies the record, and leaves the sheet open
// when the driver's start failed. WindowProc diverts system commands to OnSystemCommand, which
// appends the extra menu entries when the first such command arrives. Result and ClosedWithOk hold
// the outcome after the window has gone.
BEGIN_MESSAGE_MAP(CTvProperties, CPropertySheet)
ON_COMMAND(IDOK, OnSheetOk)
ON_COMMAND(IDHELP, OnHelpButton)
END_MESSAGE_MAP()

CTvProperties::CTvProperties(CardRecord* records, DWORD cardCount, UINT captionId, CWnd* parent)
    : CPropertySheet(captionId, parent), records_(records), cardCount_(cardCount) {
    m_psh.dwFlags |= PSH_HASHELP;
}

CTvProperties::~CTvProperties() {
    // The window goes first, while the page objects attached to its child windows still exist.
    if (m_hWnd) DestroyWindow();
    for (CHardwarePage*& page : pages_) {
        delete page;
        page = nullptr;
    }
}

void CTvProperties::AddCardPage(DWORD cardIndex) {
    // A repeated index is ignored, so a card cannot get two pages and the first page is not
    // leaked.
    if (cardIndex >= ZEL_MAX_CARDS || pages_[cardIndex]) return;
    pages_[cardIndex] = new CHardwarePage(records_[cardIndex], cardIndex);
    AddPage(pages_[cardIndex]);
}

// Ends the sheet; "ok" tells the operation that OK closed it.
void CTvProperties::Close(BOOL ok) {
    ClosedWithOk = ok;
    PressButton(ok ? PSBTN_OK : PSBTN_CANCEL);
}

void CTvProperties::OnSheetOk() {
    auto* page = static_cast<CHardwarePage*>(GetActivePage());
    if (!page) return;
    // The base class runs the page's data exchange here; a refusal keeps the sheet open with
    // nothing stored.
    if (!page->OnKillActive()) return;
    page->OnOK();
    CardRecord& record = page->Record;
    DWORD flags = record.Flags & 0xFFFF;
    // A configured card without changes closes at once and is not applied. An unconfigured card is
    // applied even when nothing was changed.
    if (flags & CARD_CONFIGURED) {
        if (!(flags & CARD_CHANGED)) {
            Close(TRUE);
            return;
        }
        flags += CARD_OK_PRESSED;
    }
    record.Flags = flags;
    Result = TheConfigApp().ApplyCard(record, m_hWnd);
    // After a failed start the user corrects the settings in the sheet that is still open.
    if (record.Flags & CARD_START_FAILED) return;
    Close(TRUE);
}

void CTvProperties::OnHelpButton() {
    OnSheetHelp();
}

void CTvProperties::OnSheetHelp() {
    if (auto* page = static_cast<CHardwarePage*>(GetActivePage()))
        page->OnHelpRequest();
    else
        TheConfigApp().ShowHelp(m_hWnd, HELP_CONTENTS, 0);
}

void CTvProperties::ExtendSystemMenu() {
    CStringW about;
    // Without the about text nothing is appended and menuExtended_ stays FALSE, so the next system
    // command tries again.
    if (!about.LoadString(IDS_ABOUT) || about.IsEmpty()) return;
    HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
    if (!menu) return;
    auto append = [&](UINT id, UINT text) {
        CStringW s;
        s.LoadString(text);
        ::AppendMenuW(menu, MF_STRING, id, s);
    };
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // One card offers adding a second; two offer adding a third and removing; three offer only
    // removing.
    if (!TheConfigApp().Installing) {
        if (cardCount_ == 1) append(IDM_ADD_CARD, IDS_ADD_SECOND_CARD);
        if (cardCount_ == 2) append(IDM_ADD_CARD, IDS_ADD_THIRD_CARD);
        if (cardCount_ > 1) append(IDM_REMOVE_CARD, IDS_REMOVE_CARD);
    }
    append(IDM_HELP, IDS_HELP);
    ::AppendMenuW(menu, MF_STRING, IDM_ABOUT, about);
    menuExtended_ = TRUE;
}

LRESULT CTvProperties::OnSystemCommand(UINT id, LPARAM lParam) {
    if (!menuExtended_) ExtendSystemMenu();
    ConfigApp& app = TheConfigApp();
    // Windows uses the low four bits itself, so the identifiers are multiples of 16: 0x7D3 is
    // reduced to 0x7D0, which is IDM_ABOUT (2000).
    switch (id & 0xFFF0) {
        case IDM_ABOUT: {
            DriverAboutDialog about(this);
            about.DoModal();
            return 0;
        }
        case IDM_HELP: {
            HWND owner = ::GetParent(m_hWnd);
            app.ShowHelp(owner ? owner : m_hWnd, HELP_CONTENTS, 0);
            return 0;
        }
        case IDM_ADD_CARD: {
            // While this is set, a sheet opened by AddCard leaves the add and remove entries out
            // of its menu.
            app.Installing = TRUE;
            LONG result = app.AddCard(m_hWnd, cardCount_);
            app.Installing = FALSE;
            // Any result but 2 keeps this sheet open and its Result as it was.
            if (result != 2) return result;
            Result = 2;
            Close(FALSE);
            return 0;
        }
        case IDM_REMOVE_CARD:
            Result = app.RemoveLastCard(m_hWnd);
            Close(FALSE);
            return 0;
        default:
            return CPropertySheet::WindowProc(WM_SYSCOMMAND, id, lParam);
    }
}

LRESULT CTvProperties::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) return OnSystemCommand(static_cast<UINT>(wParam), lParam);
    return CPropertySheet::WindowProc(message, wParam, lParam);
}
