// Control-source pickers, the modulator list and the modulator dialog.
#include "controllers.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "helpers.h"
#include "layerhub.h"
#include "layerpagerc.h"
#include "modunits.h"
#include "program.h"

namespace {

// The text of every command in `menu` and its submenus, by id, in the order of the menu: where
// an id comes twice the first one counts.
void CollectCommandTexts(HMENU menu, std::unordered_map<UINT, std::string>& texts) {
    // An invalid handle gives -1, and the loop then runs zero times.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Submenus are tested first because GetMenuItemID has no command id to give for an entry
        // that opens one.
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectCommandTexts(sub, texts);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (texts.count(id)) continue;
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        texts.emplace(id, text);
    }
}

// "Global " or "Local ", the kind and its running number, as the menus name modulators.
CString ModulatorName(UINT prefix, UINT kind, int number) {
    CString name;
    name.Format("%s%s%1.1d", ResText(prefix).GetString(), ResText(kind).GetString(), number);
    return name;
}

}  // namespace

bool FilterTypeIsLevel(BYTE configuration) {
    // The upper four bits are ignored: 0x14 gives type 4 and true, 0x18 gives type 8 and false.
    // For a true result the modulator dialog shows depths in steps of 1 with dB labels, otherwise
    // in steps of 100.
    BYTE type = configuration & 0x0F;
    return type == 4 || type == 7;
}

// ---- VMenuCombo ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VMenuCombo, CComboBox)
ON_WM_LBUTTONDOWN()
ON_CONTROL_REFLECT(CBN_DROPDOWN, OnDropDown)
END_MESSAGE_MAP()

VMenuCombo::~VMenuCombo() {
    m_menu.DestroyMenu();
}

BOOL VMenuCombo::LoadMenu(UINT controlId, UINT menuId, UINT first, UINT last) {
    // The old menu goes before CMenu attaches a new handle, and the cached names go with it
    // because they were read from that menu.
    m_menu.DestroyMenu();
    ForgetNames();
    BOOL loaded = m_menu.LoadMenu(menuId);
    m_current = 0;
    m_controlId = static_cast<WORD>(controlId);
    m_first = static_cast<WORD>(first);
    m_last = static_cast<WORD>(last);
    return loaded;
}

BOOL VMenuCombo::NameOf(UINT id, LPSTR buffer, int size) const {
    if (!m_menu.m_hMenu || size <= 0) return FALSE;
    HMENU first = GetSubMenu(m_menu.m_hMenu, 0);
    if (!first) return FALSE;
    // The names are collected at the first lookup and kept, so whatever changes the menu must call
    // ForgetNames or lookups keep answering from the old entries. An id that isn't found leaves
    // the caller's buffer untouched.
    if (m_names.empty()) CollectCommandTexts(first, m_names);
    auto found = m_names.find(id);
    if (found == m_names.end()) return FALSE;
    StripAmpersands(found->second.c_str(), buffer, size);
    return TRUE;
}

void VMenuCombo::Command(UINT id) {
    char name[256] = {};
    // An id without a menu entry is still stored below, so its code survives while the box shows
    // the unknown text.
    if (!NameOf(id, name, sizeof name)) lstrcpynA(name, ResText(IDS_UNKNOWN), sizeof name);
    // The box holds the one name: it is left alone when it shows that name already.
    bool one = GetCount() == 1 && GetCurSel() == 0;
    CString shown;
    if (one) GetLBText(0, shown);
    if (!one || shown != name) {
        ResetContent();
        AddString(name);
        SetCurSel(0);
    }
    // Stored before the message goes out: SendMessage returns after the parent has handled it, and
    // a handler that calls GetCode must get the new code.
    m_current = static_cast<WORD>(id);
    // SetCurSel raises no CBN_SELCHANGE by itself. Sending it here means the parent hears of
    // changes made through SetCode as well as those picked from the menu.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(m_controlId, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL VMenuCombo::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    // A zero lParam marks a menu command, while notifications from child controls carry a window
    // handle. The range check includes both ends.
    if (lParam == 0 && id >= m_first && id <= m_last) Command(id);
    return CComboBox::OnCommand(wParam, lParam);
}

void VMenuCombo::OnLButtonDown(UINT, CPoint) {
    // The base handler isn't called, so a click without a usable menu does nothing.
    if (!m_menu.m_hMenu) return;
    CMenu* popup = m_menu.GetSubMenu(0);
    if (!popup) return;
    CRect r;
    GetWindowRect(&r);
    // The menu opens at the lower left corner, in the screen coordinates GetWindowRect supplies.
    // Passing this window as owner brings the chosen command to OnCommand above.
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, this);
}

// The drop-down list never opens: the popup menu stands in for it.
void VMenuCombo::OnDropDown() {}

// ---- VControllerCombo ------------------------------------------------------------------------

namespace {

// What a picker's menu is made of: the ids, the modulator counts and the kind (and local tag)
// of every segment slot, in the order the menu lists them.
std::vector<BYTE> MenuShape(UINT controlId, UINT menuId, const CZelProgram* program,
                            const CZelLayer* l, UINT globals, UINT locals) {
    // Two equal vectors must mean equal menus, so whatever Build turns into an entry has to be
    // recorded here. One global LFO in slot 0 and no locals gives these six bytes, then a 1 and
    // zeros for the other global slots.
    std::vector<BYTE> shape = {BYTE(controlId),   BYTE(controlId >> 8), BYTE(menuId),
                               BYTE(menuId >> 8), BYTE(globals),        BYTE(locals)};
    if (globals)
        for (UINT i = 0; i < GLOBAL_SLOTS; ++i)
            shape.push_back(program->m_globalLfo[i][0]   ? 1
                            : program->m_globalEnv[i][0] ? 2
                            : program->m_globalFun[i][0] ? 3
                                                         : 0);
    if (locals)
        for (UINT i = 0; i < LOCAL_SLOTS; ++i) {
            // The order LFO, envelope, function must match the one in Build, or the shape would
            // describe another entry than the menu shows.
            BYTE tag = l->m_lfo[i][0]   ? l->m_lfo[i][0]
                       : l->m_env[i][0] ? l->m_env[i][0]
                                        : l->m_fun[i][0];
            shape.push_back(l->m_lfo[i][0] ? 1 : l->m_env[i][0] ? 2 : tag ? 3 : 0);
            // Local entries take their command id from these four bits, so a changed tag needs a
            // new menu even when the kinds stay the same. Global ids follow from the slot position
            // alone.
            shape.push_back(tag & 0x0F);
        }
    return shape;
}

}  // namespace

void VControllerCombo::Build(UINT controlId, UINT menuId, const CZelProgram* program, UINT layer) {
    // Without a program or layer both counts are 0, and the menu offers just its loaded entries
    // and the fixed sources.
    const CZelLayer* l = program ? program->Layer(layer) : nullptr;
    UINT globals =
        program ? program->m_globalLfoCount + program->m_globalEnvCount + program->m_globalFunCount
                : 0;
    UINT locals = l ? l->m_lfoCount + l->m_envCount + l->m_funCount : 0;
    // Pages build their pickers on every refresh; a menu of the same shape is kept, which is
    // what showing another layer or program with the same segments asks for.
    std::vector<BYTE> shape = MenuShape(controlId, menuId, program, l, globals, locals);
    if (m_menu.m_hMenu && shape == m_shape) {
        // The kept menu has no choice in force until the caller follows up with SetCode; until
        // then GetCode gives 0.
        m_current = 0;
        return;
    }
    // Cleared first and set again once the popup is found, so a failed load can't pass for a
    // finished menu at the next call.
    m_shape.clear();
    LoadMenu(controlId, menuId, ID_SOURCE_FIRST, ID_SOURCE_LAST);
    HMENU top = m_menu.m_hMenu ? GetSubMenu(m_menu.m_hMenu, 0) : nullptr;
    if (!top) return;
    m_shape = std::move(shape);
    // Insertion starts after the popup's first five entries. With both kinds of modulator present,
    // positions 5 to 12 become a separator, globals, locals, a separator and the four quarters;
    // with neither, the separator sits at 5 and the quarters at 6 to 9.
    UINT p = 5;
    if (locals || globals) InsertMenuA(top, p++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    if (globals) {
        HMENU popup = CreatePopupMenu();
        int lfo = 0, env = 0, fun = 0;
        for (UINT i = 0; i < GLOBAL_SLOTS; ++i) {
            CString name;
            if (program->m_globalLfo[i][0])
                name = ModulatorName(IDS_GLOBAL_PREFIX, IDS_LFO_KIND, ++lfo);
            else if (program->m_globalEnv[i][0])
                name = ModulatorName(IDS_GLOBAL_PREFIX, IDS_ENV_KIND, ++env);
            else if (program->m_globalFun[i][0])
                name = ModulatorName(IDS_GLOBAL_PREFIX, IDS_FUN_KIND, ++fun);
            else
                continue;
            // The code follows the slot, while the number in the name counts within the kind. An
            // LFO in slot 0 and an envelope in slot 2 get codes 192 and 194, yet both are number
            // 1.
            AppendMenuA(popup, MF_STRING, ID_SOURCE_FIRST + 192 + i, name);
        }
        // From here the parent menu owns the popup and destroys it along with itself.
        InsertMenuA(top, p++, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                    ResText(IDS_GLOBAL_MODULATORS));
    }
    if (locals) {
        HMENU popup = CreatePopupMenu();
        int lfo = 0, env = 0, fun = 0;
        for (UINT i = 0; i < LOCAL_SLOTS; ++i) {
            CString name;
            BYTE tag;
            if ((tag = l->m_lfo[i][0]) != 0)
                name = ModulatorName(IDS_LOCAL_PREFIX, IDS_LFO_KIND, ++lfo);
            else if ((tag = l->m_env[i][0]) != 0)
                name = ModulatorName(IDS_LOCAL_PREFIX, IDS_ENV_KIND, ++env);
            else if ((tag = l->m_fun[i][0]) != 0)
                name = ModulatorName(IDS_LOCAL_PREFIX, IDS_FUN_KIND, ++fun);
            else
                continue;
            // The code comes from the tag and not from the slot: tag 0x13 gives 240 + 3 = 243
            // wherever the segment lies. If two segments share the low four bits, NameOf finds the
            // first one's name for both.
            AppendMenuA(popup, MF_STRING, ID_SOURCE_FIRST + 240 + (tag & 0x0F), name);
        }
        InsertMenuA(top, p++, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                    ResText(IDS_LOCAL_MODULATORS));
    }
    InsertMenuA(top, p++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    for (UINT quarter = 0; quarter < 4; ++quarter) {
        HMENU popup = CreatePopupMenu();
        for (UINT k = 0; k < 32; ++k) {
            // The quarters cover codes 0 to 127: quarter 2 with k = 5 gives 69. The break at k =
            // 16 splits each popup into two columns of 16.
            BYTE code = static_cast<BYTE>(quarter * 32 + k);
            char name[32];
            FixedSourceName(code, name, sizeof name);
            AppendMenuA(popup, MF_STRING | (k == 16 ? MF_MENUBARBREAK : 0), ID_SOURCE_FIRST + code,
                        name);
        }
        InsertMenuA(top, p++, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                    ResText(IDS_FIXED_QUARTER1 + quarter));
    }
    // The next lookup collects the names again, now with the inserted entries.
    ForgetNames();
}

BYTE VControllerCombo::GetCode() const {
    // Both the reset value 0 and ID_SOURCE_FIRST itself give code 0, and the test keeps the
    // subtraction from going below zero.
    return m_current >= ID_SOURCE_FIRST + 1 ? static_cast<BYTE>(m_current - ID_SOURCE_FIRST) : 0;
}

void VControllerCombo::SetCode(BYTE code) {
    Command(ID_SOURCE_FIRST + code);
}

CString VControllerCombo::NameOfCode(BYTE code) const {
    char name[256] = {};
    if (!NameOf(ID_SOURCE_FIRST + code, name, sizeof name)) return ResText(IDS_UNKNOWN);
    return name;
}

// ---- VModulatorList --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VModulatorList, CListCtrl)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void VModulatorList::SetupColumns(LPCSTR input, LPCSTR minimum, LPCSTR maximum, LPCSTR depth) {
    CRect client;
    GetClientRect(&client);
    int w = client.Width();
    // A width of 400 gives columns of 120, 80, 80 and 120. Division rounds down, so the sum never
    // exceeds the client width.
    int centre = w / 5, outer = (w - 2 * centre) / 2;
    InsertColumn(0, input, LVCFMT_LEFT, outer);
    InsertColumn(1, minimum, LVCFMT_CENTER, centre);
    InsertColumn(2, maximum, LVCFMT_CENTER, centre);
    InsertColumn(3, depth, LVCFMT_LEFT, outer);
}

void VModulatorList::SetColumnTexts(LPCSTR input, LPCSTR minimum, LPCSTR maximum, LPCSTR depth) {
    LPCSTR texts[4] = {input, minimum, maximum, depth};
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNA column{};
        // With just the text flag set, the column's width and alignment stay as they are.
        column.mask = LVCF_TEXT;
        column.pszText = const_cast<LPSTR>(texts[i]);
        SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

int VModulatorList::SelectedCount() const {
    int n = 0;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) ++n;
    return n;
}

void VModulatorList::OnLButtonDblClk(UINT, CPoint point) {
    LVHITTESTINFO hit{};
    hit.pt = point;
    int item = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    int first = static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, 0));
    if (item < 0) {
        // Beyond the first column the list's own hit test finds nothing: the row is found
        // by its rectangle.
        for (int i = 0; i < GetItemCount(); ++i) {
            RECT r{};
            // LVM_GETITEMRECT reads the wanted kind of rectangle from this field before
            // overwriting it with the result.
            r.left = LVIR_BOUNDS;
            if (SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&r)) &&
                point.y >= r.top && point.y < r.bottom) {
                item = i;
                break;
            }
        }
    }
    // Done before the notification, so its receiver finds the row selected. A double-click below
    // the last row leaves item at -1 and selects nothing, but is still reported.
    if (point.x > first && item >= 0) SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    // The notification carries id 0 and goes up the chain of parents, so that the page that
    // holds the list hears it wherever the list sits.
    NMHDR header{};
    header.hwndFrom = m_hWnd;
    header.idFrom = 0;
    header.code = NM_DBLCLK;
    HWND from = m_hWnd;
    // The last window told is the first one up the chain without WS_CHILD. The header can live on
    // the stack because each SendMessage finishes before the next.
    while (from && (::GetWindowLongA(from, GWL_STYLE) & WS_CHILD)) {
        HWND parent = ::GetParent(from);
        if (!parent) break;
        ::SendMessageA(parent, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
        from = parent;
    }
}

// ---- CZelModInputDlg -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelModInputDlg, CDialog)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
END_MESSAGE_MAP()

CZelModInputDlg::CZelModInputDlg(CWnd* parent, BYTE input, signed char minimum, signed char maximum,
                                 BYTE depth, int kind)
    : CDialog(IDD_MODINPUT_DIALOG, parent),
      m_input(input),
      m_depth(depth),
      m_min(minimum),
      m_max(maximum),
      m_kind(kind) {}

bool CZelModInputDlg::LevelFilter() const {
    if (m_kind != MOD_KIND_FILTER1 && m_kind != MOD_KIND_FILTER2) return false;
    const CZelLayer* l = HubLayer();
    // The filter index is the distance from MOD_KIND_FILTER1, so the two filter kinds must stay
    // consecutive. Without a layer the depths count as steps of 100.
    return l && FilterTypeIsLevel(l->m_filter[m_kind - MOD_KIND_FILTER1][2]);
}

// How much one stored step is worth in the dialog's text: for pitch, the stored limits -128 and
// 127 read -10400 and 10318.75.
double CZelModInputDlg::Unit() const {
    if (m_kind == MOD_KIND_PITCH) return 81.25;
    if (m_kind == MOD_KIND_FILTER1 || m_kind == MOD_KIND_FILTER2) return LevelFilter() ? 1 : 100;
    return 1;
}

BOOL CZelModInputDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_inputPicker.SubclassDlgItem(IDC_MODIN_INPUT, this);
    m_depthPicker.SubclassDlgItem(IDC_MODIN_DEPTH, this);
    m_minSpin.SubclassDlgItem(IDC_MODIN_MIN_SPIN, this);
    m_maxSpin.SubclassDlgItem(IDC_MODIN_MAX_SPIN, this);
    if (m_kind == MOD_KIND_AMP || LevelFilter()) {
        SetDlgItemText(IDC_MODIN_MIN_LABEL, ResText(IDS_MIN_DEPTH_DB));
        SetDlgItemText(IDC_MODIN_MAX_LABEL, ResText(IDS_MAX_DEPTH_DB));
    }
    // Both pickers are built before SetCode, which takes its names from the menu and whose choice
    // Build would reset.
    m_inputPicker.Build(IDC_MODIN_INPUT, IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
    m_depthPicker.Build(IDC_MODIN_DEPTH, IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
    m_inputPicker.SetCode(m_input);
    m_depthPicker.SetCode(m_depth);
    for (VSpinCtrl* spin : {&m_minSpin, &m_maxSpin}) {
        // The range is that of a signed char, the type in which the depths are kept.
        spin->SetRange(-128, 127, false);
        if (m_kind == MOD_KIND_PITCH)
            spin->SetStyle(true, true, false);
        else if (m_kind == MOD_KIND_FILTER1 || m_kind == MOD_KIND_FILTER2)
            spin->SetStyle(true, false, false);
        else
            spin->SetStyle(true, false, true);
    }
    m_minSpin.SetPos(m_min, true);
    m_maxSpin.SetPos(m_max, true);
    m_ready = TRUE;
    return TRUE;
}

LRESULT CZelModInputDlg::OnSpinFormat(WPARAM, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    if (m_kind == MOD_KIND_PITCH) {
        // Typed text snaps to a whole step, since it is parsed and then written back from the
        // value: 200 / 81.25 is about 2.46, which becomes 2 and shows as 162.50.
        if (t->kind == SPIN_PARSE) t->value = static_cast<int>(RoundHalfUp(atof(t->text) / 81.25));
        t->text.Format("%.2f", t->value * 81.25);
    } else if (m_kind == MOD_KIND_FILTER1 || m_kind == MOD_KIND_FILTER2) {
        int m = LevelFilter() ? 1 : 100;
        if (t->kind == SPIN_PARSE) t->value = static_cast<int>(RoundHalfUp(atof(t->text) / m));
        t->text.Format("%d", t->value * m);
    } else {
        if (t->kind == SPIN_PARSE) t->value = atoi(t->text);
        t->text.Format("%d", t->value);
    }
    return 0;
}

void CZelModInputDlg::OnOK() {
    // The members double as the result: the caller reads them after IDOK, and a cancelled dialog
    // leaves them as they were passed in.
    m_input = m_inputPicker.GetCode();
    m_depth = m_depthPicker.GetCode();
    double unit = Unit();
    auto depth = [&](UINT edit) {
        char text[64] = {};
        ::GetDlgItemTextA(m_hWnd, static_cast<int>(edit), text, sizeof text);
        // Reads the edit's text, not the spin position. atoi drops the fraction, but rounding
        // restores the step: 162.50 is read as 162, and 162 / 81.25 is about 1.99, which gives 2.
        // Empty text gives 0.
        LONGLONG v = RoundHalfUp(atoi(text) / unit);
        // Clamped before the cast, which would otherwise wrap: 20000 in steps of 100 is 200 and is
        // stored as 127.
        return static_cast<signed char>(std::clamp<LONGLONG>(v, -128, 127));
    };
    m_min = depth(IDC_MODIN_MIN_EDIT);
    m_max = depth(IDC_MODIN_MAX_EDIT);
    EndDialog(IDOK);
}
