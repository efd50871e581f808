// Command targets: finding a command's handler (or its update handler, or a notification's)
// in a message map and its bases, and the user-interface state an update handler sets.
#include <afxwin.h>

// Routes a command, update request or notification to a handler in the target's message maps, and
// applies an update handler's decisions to a menu item or control. OnCmdMsg walks the maps from
// the most derived class to the base, and DispatchCmdMsg casts the stored member pointer to the
// type its signature tag names and calls it. CCmdUI::DoUpdate sends itself along the same route as
// the extra argument, then can disable an item for which no handler is found. The wait cursor
// calls share a nesting count, kept in the module state when there is no application object.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

// Holds just the terminator, so the entry loop in OnCmdMsg ends at once for this class.
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};

// A handler of an enabled-state test: records what the update handler decided.
class CTestCmdUI : public CCmdUI {
  public:
    // Starts enabled, so a command without an update handler counts as allowed.
    CTestCmdUI() { m_bEnabled = TRUE; }
    void Enable(BOOL on) override {
        m_bEnabled = on;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
    BOOL m_bEnabled;
};

}  // namespace

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

// The root of the chain: its base-map pointer is null, which stops the walk in OnCmdMsg.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP map = {nullptr, kNoEntries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The tag in nSig must match the handler's real type, since the casts are unchecked. The result
// tells OnCmdMsg whether the command is finished: void handlers count as handled, BOOL handlers
// decide for themselves.
BOOL CCmdTarget::DispatchCmdMsg(CCmdTarget* target, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra,
                                UINT_PTR nSig, AFX_CMDHANDLERINFO* info) {
    if (info) {  // only asked whether a handler exists
        info->pTarget = target;
        info->pmf = pfn;
        return TRUE;
    }
    switch (nSig) {
        case AfxSig_vv:
            (target->*pfn)();
            return TRUE;
        case AfxSig_bv:
            return (target->*reinterpret_cast<BOOL (CCmdTarget::*)()>(pfn))();
        case AfxSig_vw:
            (target->*reinterpret_cast<void (CCmdTarget::*)(UINT)>(pfn))(nID);
            return TRUE;
        case AfxSig_bw:
            return (target->*reinterpret_cast<BOOL (CCmdTarget::*)(UINT)>(pfn))(nID);
        case AfxSig_cmdui: {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            // Cleared before the call, so routing goes on only if this handler sets it again.
            ui->m_bContinueRouting = FALSE;
            (target->*reinterpret_cast<void (CCmdTarget::*)(CCmdUI*)>(pfn))(ui);
            return !ui->m_bContinueRouting;
        }
        case AfxSig_notify: {
            auto* n = static_cast<AFX_NOTIFY*>(pExtra);
            (target->*reinterpret_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(n->pNMHDR, n->pResult);
            return TRUE;
        }
        case AfxSig_notifyw: {
            auto* n = static_cast<AFX_NOTIFY*>(pExtra);
            (target->*reinterpret_cast<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(pfn))(nID, n->pNMHDR, n->pResult);
            return TRUE;
        }
        case AfxSig_bnotify: {
            auto* n = static_cast<AFX_NOTIFY*>(pExtra);
            return (target->*reinterpret_cast<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(n->pNMHDR, n->pResult);
        }
        default:
            TRACE("command handler of %u (code %d) has an unknown signature\n", nID, nCode);
            return FALSE;
    }
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    // nCode packs two values: the message in the high word and the notification code in the low
    // word. A plain command has a zero high word and is looked up as WM_COMMAND, while 0x004EFFFE
    // means WM_NOTIFY (0x4E) with code -2, held as 0xFFFE.
    UINT message = HIWORD(static_cast<UINT>(nCode));
    UINT code = LOWORD(static_cast<UINT>(nCode));
    if (message == 0) message = WM_COMMAND;
    // The update code is -1: its low word alone identifies it.
    if (static_cast<UINT>(nCode) == CN_UPDATE_COMMAND_UI) message = WM_COMMAND, code = 0xFFFF;
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            // Entries may hold negative codes, so they are cut to 16 bits before the comparison.
            if (e->nMessage != message || (e->nCode & 0xFFFF) != code) continue;
            if (nID < e->nID || nID > e->nLastID) continue;
            if (DispatchCmdMsg(this, nID, nCode, e->pfn, pExtra, e->nSig, info)) return TRUE;
            // Only these signatures can decline a command; the search then goes on through later
            // entries and the base maps.
            if (e->nSig == AfxSig_bw || e->nSig == AfxSig_bnotify || e->nSig == AfxSig_bv ||
                e->nSig == AfxSig_cmdui)
                continue;  // the handler passed it on
            // Reached only for an unknown signature, which ends the search.
            return FALSE;
        }
    }
    return FALSE;
}

// ---- Wait cursor ----

void CCmdTarget::BeginWaitCursor() { AfxDoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { AfxDoWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { AfxDoWaitCursor(0); }

void AfxDoWaitCursor(int code) {
    if (CWinApp* app = AfxGetApp()) {
        app->DoWaitCursor(code);
        return;
    }
    AFX_MODULE_STATE* s = AfxGetModuleState();
    s->m_nWaitCursorCount += code;
    if (s->m_nWaitCursorCount > 0) {
        HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        // Saved only on the step from 0 to 1, since a nested call would save the wait cursor
        // itself. Begin, Begin, End, End gives the counts 1, 2, 1, 0, and the saved cursor comes
        // back at the last.
        if (code > 0 && s->m_nWaitCursorCount == 1) s->m_hcurWaitCursorRestore = previous;
    } else {
        // A surplus end would otherwise leave the count negative and the next begin without
        // effect.
        s->m_nWaitCursorCount = 0;
        ::SetCursor(s->m_hcurWaitCursorRestore);
    }
}

// ---- Command user interface ----

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(nullptr), m_pSubMenu(nullptr), m_pParentMenu(nullptr), m_pOther(nullptr),
      m_bEnableChanged(FALSE), m_bContinueRouting(FALSE), m_nIndexMax(0) {}

void CCmdUI::Enable(BOOL on) {
    if (m_pMenu) {
        // An item that opens a submenu is left as it is, though the change is still recorded
        // below.
        if (!m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        // A control that loses the focus by being disabled passes it on first.
        if (!on && ::GetFocus() == m_pOther->m_hWnd) {
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent) ::SendMessageA(parent, WM_NEXTDLGCTL, 0, 0);
        }
        m_pOther->EnableWindow(on);
    }
    // Tells DoUpdate that the state has been decided, so it does not apply its own default.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    if (m_pMenu) {
        // The menu shows only two states: a check of 2 appears as a plain mark here, while a
        // button below receives the 2.
        if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
}

void CCmdUI::SetRadio(BOOL on) {
    if (m_pMenu) {
        if (!m_pSubMenu) {
            UINT id = m_pMenu->GetMenuItemID(static_cast<int>(m_nIndex));
            // The range is this one item, so marks on neighbouring items are not cleared here.
            if (on) ::CheckMenuRadioItem(m_pMenu->m_hMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
            else m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
            (void)id;
        }
    } else {
        SetCheck(on ? 1 : 0);
    }
}

void CCmdUI::SetText(LPCSTR text) {
    if (m_pMenu) {
        if (m_pSubMenu) return;
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
        // The type bits are dropped because the item becomes a string; the checked and greyed bits
        // stay and are written back with the new text.
        state &= ~(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_POPUP | MF_HILITE | MF_DEFAULT | MF_SYSMENU | MF_HELP);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    } else if (m_pOther) {
        ::SetWindowTextA(m_pOther->m_hWnd, text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and pop-ups
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        // With info passed, OnCmdMsg only looks the handler up and runs nothing. A command with a
        // handler but no update handler is enabled, and one with neither is disabled.
        AFX_CMDHANDLERINFO info{};
        BOOL has = target->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(has);
    }
    return handled;
}

// Whether a command from a menu or accelerator may run: its update handler may have disabled it.
BOOL AfxCommandEnabled(CCmdTarget* target, UINT nID) {
    CTestCmdUI state;
    state.m_nID = nID;
    target->OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
    return state.m_bEnabled;
}
