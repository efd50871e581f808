/*
 * Edits one keymap of the shown bank: its elements, the keys they cover and the sample header
 * behind the selected row. The main dialog owns one keymap object and one sample header object
 * that the handlers here share, so the header must be loaded for the selected row before a spin
 * writes to it. Rebuild fills the combo and leads through ChooseKeymap to SelectionUpdate, which
 * loads the header, sets the spins and ends in UpdateBars. Edits run the other way, from spins and
 * bars into the shared objects. List row, bar and keymap element share one index. While
 * m_responsive is 0, the page's own changes are not taken for user edits.
 */
#include "keymappage.h"

#include <stdio.h>
#include <stdlib.h>
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "envedit.h"
#include "helpers.h"
#include "keymap.h"
#include "keymappagerc.h"
#include "keyrange.h"
#include "bankpage.h"
#include "namedlg.h"
#include "program.h"
#include "samplefiles.h"
#include "samplehdr.h"
#include "settings.h"
#include "zeleditrc.h"

namespace {

// (seconds, increment) pairs of the spins' acceleration.
UDACCEL kThreeStep[] = {{1, 1}, {3, 2}, {6, 5}};
UDACCEL kSixStep[] = {{1, 1}, {2, 10}, {5, 100}, {7, 250}, {8, 500}, {10, 1000}};

// The combo selection seen by the last rebuild of the element list.
int g_lastComboSelection = -1;

CZelEditDlg* Hub() {
    return ZelEditApp()->m_mainDialog;
}

// Keeps the page from writing its own values back while it fills its controls.
class Quiet {
  public:
    // The old value is saved and put back, rather than set to 1, so guards can nest: SelectRow
    // inside ChooseKeymap leaves the flag at 0 until the outer guard ends.
    explicit Quiet(int& flag) : m_flag(flag), m_saved(flag) { m_flag = 0; }
    ~Quiet() { m_flag = m_saved; }

  private:
    // Held by reference, so the flag must outlive the guard.
    int& m_flag;
    int m_saved;
};

// Differences of two DWORD addresses can reach about 4.29 billion either way, which an int cannot
// hold; such values stop at the int limits instead of wrapping.
int ClampToInt(LONGLONG v) {
    return static_cast<int>(std::clamp<LONGLONG>(v, INT_MIN, INT_MAX));
}

// Positive levels get a sign: 5 becomes "+5", while 0 and -3 become "0" and "-3".
CStringA LevelText(int level) {
    CStringA text;
    text.Format(level > 0 ? "+%d" : "%d", level);
    return text;
}

// The modification time of a file that opens for reading.
bool FileTime(LPCSTR path, time_t* time) {
    // On failure *time keeps what the caller put there; AddRow relies on this, since its record
    // starts with a time of 0.
    CFile file;
    if (!path || !*path || !file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
    CFileStatus status;
    bool ok = file.GetStatus(status) != FALSE;
    file.Close();
    if (ok) *time = status.m_mtime.GetTime();
    return ok;
}

}  // namespace

// A list view reports the end of a label edit in ANSI or wide form, depending on the notify format
// it agreed with its parent, so both forms are mapped. LVN_DELETEITEM has to stay mapped too,
// because its handler frees the row records.
BEGIN_MESSAGE_MAP(CZelKeymapPage, CZelPropertyPage)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
ON_MESSAGE(WM_LIST_CELLCLICK, OnCellClick)
ON_MESSAGE(WM_LIST_ENDEDIT, OnListEndEdit)
ON_MESSAGE(ZEM_REFRESH, OnRefresh)
ON_WM_ACTIVATEAPP()
ON_WM_DESTROY()
ON_NOTIFY(LVN_ITEMCHANGED, IDC_KM_LIST, OnItemChanged)
ON_NOTIFY(LVN_KEYDOWN, IDC_KM_LIST, OnListKeyDown)
ON_NOTIFY(NM_RCLICK, IDC_KM_LIST, OnListRightClick)
ON_NOTIFY(LVN_ENDLABELEDITA, IDC_KM_LIST, OnEndLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDITW, IDC_KM_LIST, OnEndLabelEditW)
ON_NOTIFY(LVN_DELETEITEM, IDC_KM_LIST, OnDeleteRow)
ON_EN_KILLFOCUS(IDC_KM_LEVEL_EDIT, OnLevelKillFocus)
END_MESSAGE_MAP()

CZelKeymapPage::CZelKeymapPage() : CZelPropertyPage(IDD_KEYMAP_PAGE) {}

// OnDestroy has already deleted the editor and cleared the pointer if the window was destroyed
// normally; this covers an editor that is still left, and deleting null does nothing.
CZelKeymapPage::~CZelKeymapPage() {
    delete m_envEditor;
}

// DDX_Control attaches the members to their windows during the base OnInitDialog, so none of these
// controls can be used before that call. The key range control is not exchanged here; KeyRange()
// looks it up.
void CZelKeymapPage::DoDataExchange(CDataExchange* pDX) {
    CZelPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_KM_START_SPIN, m_startSpin);
    DDX_Control(pDX, IDC_KM_END_SPIN, m_endSpin);
    DDX_Control(pDX, IDC_KM_LOOPSTART_SPIN, m_loopStartSpin);
    DDX_Control(pDX, IDC_KM_LOOPEND_SPIN, m_loopEndSpin);
    DDX_Control(pDX, IDC_KM_FINE_SPIN, m_fineSpin);
    DDX_Control(pDX, IDC_KM_DETHUMP, m_deThump);
    DDX_Control(pDX, IDC_KM_LEVEL_SPIN, m_levelSpin);
    DDX_Control(pDX, IDC_KM_LOOP_ON, m_loopOn);
    DDX_Control(pDX, IDC_KM_LIST, m_list);
    DDX_Control(pDX, IDC_KM_COMBO, m_combo);
    DDX_Control(pDX, IDC_KM_ROOT_SPIN, m_rootSpin);
    DDX_Control(pDX, IDC_KM_SEGS_SPIN, m_segsSpin);
    DDX_Control(pDX, IDC_KM_AMP_SPIN, m_ampSpin);
}

// Sets up the controls in an order that matters: the base call first, because it attaches them,
// and m_responsive last, so that nothing done here is taken for an edit.
BOOL CZelKeymapPage::OnInitDialog() {
    CZelPropertyPage::OnInitDialog();
    // A click anywhere on a row selects it, so that its Level cell can be edited in place.
    m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    CRect client;
    m_list.GetClientRect(&client);
    // The second column gets the remainder rather than a third, so rounding loses no pixel: a
    // width of 200 gives 133 and 67.
    int first = client.Width() * 2 / 3;
    m_list.InsertColumn(0, EditorText(IDS_COL_SAMPLE), LVCFMT_LEFT, first);
    m_list.InsertColumn(1, EditorText(IDS_COL_LEVEL), LVCFMT_CENTER, client.Width() - first);

    m_segsSpin.SetStyle(false, false, true);
    m_segsSpin.SetRange(0, 16, false);
    m_rootSpin.SetRange(0, 127, false);
    m_rootSpin.SetAccel(3, kThreeStep);
    ApplyRootKeyMode();
    m_fineSpin.SetStyle(true, true, false);
    // OnSpinFormat shows these steps multiplied by 0.390625, so the range reads as -50.0 to 49.6.
    m_fineSpin.SetRange(-128, 127, false);
    m_fineSpin.SetAccel(3, kThreeStep);
    m_ampSpin.SetStyle(true, true, false);
    // One step is shown as 0.5, so the range reads as -63.5 to 63.5.
    m_ampSpin.SetRange(-127, 127, false);
    m_ampSpin.SetAccel(3, kThreeStep);
    m_levelSpin.SetStyle(true, false, true);
    m_levelSpin.SetRange(-127, 127, false);
    m_levelSpin.SetAccel(3, kThreeStep);
    for (VSpinCtrl* spin : {&m_startSpin, &m_endSpin, &m_loopStartSpin, &m_loopEndSpin}) {
        spin->SetStyle(true, false, true);
        // The address spins have no meaningful range until a sample is selected; UpdateRanges then
        // replaces this empty one.
        spin->SetRange(0, 0, false);
        spin->SetAccel(6, kSixStep);
    }
    // The Level editor is drawn over the list.
    m_levelSpin.ModifyStyle(0, WS_CLIPSIBLINGS);
    if (CWnd* edit = GetDlgItem(IDC_KM_LEVEL_EDIT)) edit->ModifyStyle(0, WS_CLIPSIBLINGS);

    // The bars stand for neighbouring zones: the range dialog keeps each neighbour one key.
    if (VKeyRange* keys = KeyRange()) {
        keys->SetFirstOctave(static_cast<UINT>(GetAuditionOctave(3)), FALSE);
        keys->SetVelocity(GetAuditionVelocity(100));
        keys->SetChannel(GetAuditionChannel(0));
        keys->SetMidiOut(Hub()->m_midiOut);
        keys->m_freeRanges = 0;
        keys->ShowWindow(SW_SHOW);
    }

    RecreateEnvelopeEditor();
    // From here on the handlers write what the user changes into the keymap and the sample header.
    m_responsive = 1;
    return TRUE;
}

// Adds this page's commands to the second submenu of the main menu, then refills the page, so each
// activation shows the current layer and bank. OnKillActive takes the same three menu entries out
// again.
BOOL CZelKeymapPage::OnSetActive() {
    CZelEditDlg* hub = Hub();
    hub->m_lastPageWindow = m_hWnd;
    if (CMenu* menu = hub->GetMenu())
        if (CMenu* options = menu->GetSubMenu(1)) {
            options->AppendMenu(MF_SEPARATOR);
            options->AppendMenu(MF_STRING, ID_NOTES_IN_ROOTKEY, EditorText(IDS_NOTES_IN_ROOTKEY));
            options->AppendMenu(MF_STRING, ID_GRAPHIC_ENV, EditorText(IDS_GRAPHIC_ENV));
        }
    Rebuild();
    RefreshWaves(false);
    return CZelPropertyPage::OnSetActive();
}

// Undoes the menu change of OnSetActive. The two commands go first, by id; that leaves the
// separator as the last entry, where it can be removed by position, as it has no id of its own.
// This holds as long as nothing else is appended after them while the page is active.
BOOL CZelKeymapPage::OnKillActive() {
    if (CMenu* menu = Hub()->GetMenu())
        if (CMenu* options = menu->GetSubMenu(1)) {
            options->RemoveMenu(ID_NOTES_IN_ROOTKEY, MF_BYCOMMAND);
            options->RemoveMenu(ID_GRAPHIC_ENV, MF_BYCOMMAND);
            options->RemoveMenu(options->GetMenuItemCount() - 1, MF_BYPOSITION);
        }
    return CZelPropertyPage::OnKillActive();
}

// Routes the combo, the key range control and the buttons. Returning TRUE ends the routing;
// anything not recognised goes on to the base class.
BOOL CZelKeymapPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Reached both by the user's choice and by the message that Rebuild sends itself.
    if (id == IDC_KM_COMBO && code == CBN_SELCHANGE) {
        ChooseKeymap();
        return TRUE;
    }
    // The sender's handle is compared as well as the id, so only notifications of the control
    // itself get here. The check also guarantees BarRangeChanged and BarSelected a non-null
    // KeyRange().
    if (id == IDC_KM_KEYRANGE && KeyRange() &&
        reinterpret_cast<HWND>(lParam) == KeyRange()->m_hWnd) {
        if (code == VKRN_RANGECHANGED) BarRangeChanged();
        if (code == VKRN_SELCHANGED) BarSelected();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_KM_NEW:
                NewKeymap();
                return TRUE;
            case IDC_KM_DELETE:
                DeleteKeymap();
                return TRUE;
            case IDC_KM_COPY:
                CopyKeymap();
                return TRUE;
            case IDC_KM_ADD_MEMORY:
                AddFromMemory();
                return TRUE;
            case IDC_KM_ADD_DISK:
                AddFromDisk(SelectedRow());
                return TRUE;
            case IDC_KM_ADD_ALIAS:
                AddAlias();
                return TRUE;
            case IDC_KM_REMOVE:
                RemoveSelected();
                return TRUE;
            case IDC_KM_EDIT_WAV:
                EditWav();
                return TRUE;
            case IDC_KM_LOOP_ON: {
                int row = SelectedRow();
                if (!m_responsive || row < 0) return TRUE;
                CZelSampleHdr* hdr = Hub()->m_sampleHdr;
                bool on = m_loopOn.GetCheck() == BST_CHECKED;
                hdr->SetLoopOn(on);
                {
                    Quiet quiet(m_responsive);
                    // The loop start is read back from the header, so the spin shows what the
                    // header holds after the switch. With a base of 1000, a divisor of 2 and a
                    // loop start of 1500 it shows 250. The guard keeps this from coming back as an
                    // edit.
                    m_loopStartSpin.SetPos(
                        ClampToInt((static_cast<LONGLONG>(hdr->m_loopStart) - m_baseAddress) /
                                   m_unitDivisor),
                        false);
                }
                GetDlgItem(IDC_KM_LOOPSTART_SPIN)->EnableWindow(on);
                GetDlgItem(IDC_KM_LOOPSTART_EDIT)->EnableWindow(on);
                // The upper limit of the loop start depends on whether the loop is on, so the
                // ranges have to be worked out again.
                UpdateRanges();
                return TRUE;
            }
            case IDC_KM_DETHUMP: {
                if (!m_responsive || SelectedRow() < 0) return TRUE;
                CZelSampleHdr* hdr = Hub()->m_sampleHdr;
                // Only bit 0 belongs to this check box; the other flag bits are carried over
                // unchanged.
                int flags = hdr->m_flags & ~1;
                if (m_deThump.GetCheck() == BST_CHECKED) flags |= 1;
                hdr->SetFlags(flags);
                return TRUE;
            }
            default:
                break;
        }
    }
    return CZelPropertyPage::OnCommand(wParam, lParam);
}

// ---- Rebuild and selection -------------------------------------------------------------------

void CZelKeymapPage::Rebuild() {
    // Refills the combo from the shown bank and selects the keymap of the current layer, or entry
    // 0 when there is no such layer. If the entries cannot be read, the combo stays empty and the
    // rest of the page is left as it was.
    m_combo.ResetContent();
    std::vector<CStringA> entries;
    if (!KeymapEntries(TheShownBank(), 16, entries)) return;
    for (const CStringA& entry : entries) m_combo.AddString(entry);
    CZelEditDlg* hub = Hub();
    int keymap = 0;
    if (CZelLayer* layer = hub->m_program->Layer(static_cast<UINT>(hub->m_currentLayer)))
        keymap = layer->m_head.KeymapNumber;
    // The keymap number serves directly as the combo index, so the entries must stay in number
    // order without gaps; NewKeymap and DeleteKeymap keep to this.
    m_combo.SetCurSel(keymap);
    // SetCurSel raises no CBN_SELCHANGE, so it is sent by hand. SendMessage is synchronous:
    // ChooseKeymap has filled the list by the time Rebuild returns.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_KM_COMBO, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(m_combo.m_hWnd));
}

// Takes the number from the front of the entry text; atoi stops at the first character that is no
// digit, so "12 - Piano" gives 12. The result is -1 when nothing is selected, and callers test for
// that.
int CZelKeymapPage::SelectedKeymapId() const {
    int sel = m_combo.GetCurSel();
    if (sel < 0) return -1;
    CString text;
    m_combo.GetLBText(sel, text);
    return atoi(text);
}

// Makes the selected entry the keymap of the current layer, loads it and builds the rows anew. It
// also serves as the way to show the bank's real contents again after a failed command.
void CZelKeymapPage::ChooseKeymap() {
    int id = SelectedKeymapId();
    if (id < 0) return;
    CZelEditDlg* hub = Hub();
    ShownBank bank = TheShownBank();
    if (hub->m_program->Layer(static_cast<UINT>(hub->m_currentLayer)))
        hub->m_program->SetLayerField(static_cast<UINT>(hub->m_currentLayer), LAYER_KEYMAP, id);
    hub->m_keymap->Load(bank.inScratch, bank.scratchBank, bank.synth, static_cast<WORD>(id));

    int selection = m_combo.GetCurSel();
    // Must be read before the rows are deleted, as the selection goes with them.
    int previous = SelectedRow();
    bool same = selection == g_lastComboSelection;
    g_lastComboSelection = selection;
    {
        Quiet quiet(m_responsive);
        DeleteAllRows();
        CZelKeymap* keymap = hub->m_keymap;
        for (int i = 0; i < keymap->m_count; ++i) AddRow(i, keymap->m_elements[i].SampleNumber);
        int rows = m_list.GetItemCount();
        // When the same keymap is shown again, the selected row is kept as far as it still exists:
        // row 5 with 4 rows left becomes row 3. Another keymap starts at row 0, and so does a list
        // that had no selection.
        int row = same ? std::min(previous, rows - 1) : 0;
        if (rows > 0 && row < 0) row = 0;
        SelectRow(rows > 0 ? row : -1);
    }
    // The guard above silenced OnItemChanged, so the update has to be called directly.
    SelectionUpdate();
}

// Returns the record stored with a row, or null for a negative row or one the list does not have.
// The list keeps ownership, so the pointer is valid only until the row is deleted.
ElementRow* CZelKeymapPage::Row(int row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (row < 0 || !m_list.SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<ElementRow*>(item.lParam);
}

// Inserts one row and its record. The keymap must already contain the element, since the level is
// read by row index. As a side effect the shared sample header now holds this sample, so callers
// end with SelectionUpdate to load the selected one again.
void CZelKeymapPage::AddRow(int at, WORD sampleId, LPCSTR path) {
    ShownBank bank = TheShownBank();
    CZelSampleHdr* hdr = Hub()->m_sampleHdr;
    hdr->Load(bank.inScratch, bank.scratchBank, bank.synth, sampleId);
    // Sixteen characters of name and the terminating zero.
    char name[17] = {};
    hdr->GetName(name, 16);
    auto* record = new ElementRow{sampleId, false, 0};
    if (strchr(name, '.') || hdr->IsExternal()) {
        // Set even if the file cannot be opened; the time then stays 0.
        record->hasTime = true;
        char file[MAX_PATH] = {};
        if (path)
            lstrcpynA(file, path, sizeof file);
        else
            hdr->GetSampleFileName(file, sizeof file);
        FileTime(file, &record->fileTime);
    }
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    item.pszText = name;
    item.lParam = reinterpret_cast<LPARAM>(record);
    int row =
        static_cast<int>(m_list.SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // A row that was not inserted will never send LVN_DELETEITEM, so the record has to be freed
    // here.
    if (row < 0) {
        delete record;
        return;
    }
    CZelKeymap* keymap = Hub()->m_keymap;
    int level = row < keymap->m_count ? keymap->m_elements[row].AmpAdj : 0;
    m_list.SetItemText(row, 1, LevelText(level));
}

// Takes the name from the shared sample header without loading it, so that header must already
// hold this row's sample, as it does in RenameSelected.
void CZelKeymapPage::RefreshRow(int row) {
    ElementRow* record = Row(row);
    if (!record) return;
    CZelSampleHdr* hdr = Hub()->m_sampleHdr;
    char name[17] = {};
    hdr->GetName(name, 16);
    m_list.SetItemText(row, 0, name);
    CZelKeymap* keymap = Hub()->m_keymap;
    if (row < keymap->m_count)
        m_list.SetItemText(row, 1, LevelText(keymap->m_elements[row].AmpAdj));
    m_list.UpdateWindow();
}

// The edit is closed first, while its row still exists. The records are not freed here but in
// OnDeleteRow, which the list notifies for each row it drops.
void CZelKeymapPage::DeleteAllRows() {
    m_list.EndEdit();
    m_list.DeleteAllItems();
}

void CZelKeymapPage::OnDeleteRow(NMHDR* header, LRESULT* result) {
    auto* view = reinterpret_cast<NMLISTVIEW*>(header);
    // Once a row is in the list, this is the one place that frees its record; code that removes
    // rows must not delete it as well.
    delete reinterpret_cast<ElementRow*>(view->lParam);
    *result = 0;
}

// With several rows selected the last one counts; -1 means none.
int CZelKeymapPage::SelectedRow() const {
    int found = -1;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) found = row;
    return found;
}

// Selects one row, or clears the selection for -1. Because notifications are muted here, the
// caller must follow with SelectionUpdate, or the spins would still describe the previous sample.
void CZelKeymapPage::SelectRow(int row) {
    Quiet quiet(m_responsive);
    // Index -1 addresses all items at once, so no old selection remains beside the new one.
    m_list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0) {
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    }
}

void CZelKeymapPage::OnItemChanged(NMHDR* header, LRESULT* result) {
    auto* view = reinterpret_cast<NMLISTVIEW*>(header);
    *result = 0;
    if (!m_responsive || !(view->uChanged & LVIF_STATE)) return;
    // Changes of focus alone are ignored. Moving the selection normally brings one notification
    // for the row left and another for the row entered, and both pass this test.
    if (((view->uOldState ^ view->uNewState) & LVIS_SELECTED) == 0) return;
    SelectionUpdate();
}

// Brings everything below the list in line with the selected row: loads its header, fixes the base
// and unit for the address spins, fills and enables the controls, then refreshes the envelope
// editor and the bars. Without a row the controls are zeroed and disabled.
void CZelKeymapPage::SelectionUpdate() {
    int row = SelectedRow();
    CZelSampleHdr* hdr = Hub()->m_sampleHdr;
    bool external = false;
    {
        Quiet quiet(m_responsive);
        if (row >= 0) {
            ShownBank bank = TheShownBank();
            hdr->Load(bank.inScratch, bank.scratchBank, bank.synth, Row(row)->sampleId);
            external = hdr->IsExternal() != FALSE;
            m_baseAddress = hdr->m_sampleStart;
            m_endAddress = hdr->m_sampleEnd;
            // For external samples an address is divided by the bytes per unit: a resolution of 16
            // gives 2, and 8 gives 1. A resolution below 8 would give 0, so at least 1 is used to
            // keep the divisions valid.
            m_unitDivisor = external ? std::max<UINT>(hdr->GetResolution() / 8, 1) : 1;
        } else {
            // The all-ones divisor marks "no sample selected"; UpdateRanges tests for it before
            // dividing.
            m_baseAddress = m_endAddress = m_unitDivisor = 0xFFFFFFFF;
        }
        UpdateRanges();
        if (row >= 0) {
            auto value = [this](DWORD address) {
                // Spins show the distance from the base, not the address. With a base of 1000 and
                // a divisor of 2, address 5000 shows as 2000, and one before the base shows as
                // negative. OnSpinChanged does the reverse.
                return ClampToInt((static_cast<LONGLONG>(address) - m_baseAddress) / m_unitDivisor);
            };
            m_startSpin.SetPos(value(hdr->m_sampleStart), false);
            m_endSpin.SetPos(value(hdr->m_sampleEnd), false);
            m_loopStartSpin.SetPos(value(hdr->m_loopStart), false);
            // The loop end has no value of its own here: it mirrors the sample end.
            m_loopEndSpin.SetPos(value(hdr->m_sampleEnd), false);
            m_rootSpin.SetPos(hdr->GetRootKey(), false);
            // The spin has the opposite sign to the stored value, so OnSpinChanged negates it
            // again before it writes.
            m_fineSpin.SetPos(-hdr->GetRootFine(), false);
            m_segsSpin.SetPos(hdr->m_segmentCount, false);
            m_ampSpin.SetPos(hdr->m_ampAdjust, false);
            m_loopOn.SetCheck(hdr->GetLoopOn() ? BST_CHECKED : BST_UNCHECKED);
            m_deThump.SetCheck((hdr->m_flags & 1) ? BST_CHECKED : BST_UNCHECKED);
        } else {
            for (VSpinCtrl* spin : {&m_startSpin, &m_endSpin, &m_loopStartSpin, &m_loopEndSpin,
                                    &m_rootSpin, &m_fineSpin, &m_segsSpin, &m_ampSpin})
                spin->SetPos(0, false);
            m_loopOn.SetCheck(BST_UNCHECKED);
            m_deThump.SetCheck(BST_UNCHECKED);
        }
    }
    bool selected = row >= 0;
    const UINT always[] = {IDC_KM_START_SPIN, IDC_KM_START_EDIT, IDC_KM_END_SPIN,  IDC_KM_END_EDIT,
                           IDC_KM_ROOT_SPIN,  IDC_KM_ROOT_EDIT,  IDC_KM_FINE_SPIN, IDC_KM_FINE_EDIT,
                           IDC_KM_SEGS_SPIN,  IDC_KM_SEGS_EDIT,  IDC_KM_AMP_SPIN,  IDC_KM_AMP_EDIT,
                           IDC_KM_LOOP_ON,    IDC_KM_DETHUMP,    IDC_KM_REMOVE};
    for (UINT id : always)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(selected);
    // The loop start can be edited only with a row selected and the loop on; the check box was set
    // just above from the header.
    bool loop = selected && m_loopOn.GetCheck() == BST_CHECKED;
    GetDlgItem(IDC_KM_LOOPSTART_SPIN)->EnableWindow(loop);
    GetDlgItem(IDC_KM_LOOPSTART_EDIT)->EnableWindow(loop);
    GetDlgItem(IDC_KM_EDIT_WAV)->EnableWindow(selected && external);
    if (m_envEditor) m_envEditor->Reload(1);
    UpdateBars();
}

// Derives the limits of the four address spins from the header's present addresses. It has to run
// after each change of these, because the limit of one spin is the value of another.
void CZelKeymapPage::UpdateRanges() {
    if (m_unitDivisor == 0xFFFFFFFF) {
        for (VSpinCtrl* spin : {&m_startSpin, &m_endSpin, &m_loopStartSpin, &m_loopEndSpin})
            spin->SetRange(0, 0, false);
        return;
    }
    CZelSampleHdr* hdr = Hub()->m_sampleHdr;
    auto value = [this](LONGLONG address) {
        return ClampToInt((address - static_cast<LONGLONG>(m_baseAddress)) / m_unitDivisor);
    };
    int s = value(hdr->m_sampleStart);
    int e = value(hdr->m_sampleEnd);
    // The start may move before the base but not past the end. With a base of 1000, a divisor of 2
    // and an end at 5000 the range is -500 to 2000.
    m_startSpin.SetRange(value(0), e, false);
    m_endSpin.SetRange(s, value(0x7FFFFFFF), false);
    int loopLow = hdr->m_loopBeforeStart ? value(0) : s;
    // With the loop on, the start stays at least one unit before the end, so the loop cannot be
    // empty.
    m_loopStartSpin.SetRange(loopLow, hdr->GetLoopOn() ? e - 1 : e, m_responsive != 0);
    // A range of one value pins the loop end to the sample end.
    m_loopEndSpin.SetRange(e, e, false);
}

// FromHandlePermanent finds only a window object already attached to the handle and creates no
// temporary one, so the cast never meets a plain CWnd wrapper. Callers must allow for null.
VKeyRange* CZelKeymapPage::KeyRange() const {
    if (!m_hWnd) return nullptr;
    return static_cast<VKeyRange*>(
        CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_KM_KEYRANGE)));
}

// Redraws the memory gauges and the key range bars from the keymap object, after making sure that
// the layer's program exists.
void CZelKeymapPage::UpdateBars() {
    CZelEditDlg* hub = Hub();
    CZelProgram* program = hub->m_program;
    // The keymap belongs to a layer of the program shown: an empty slot gets its program now.
    if (program->m_header.ObjectType != OBJECT_PROGRAM) {
        WORD result = program->NewProgram(program->m_header.Id, nullptr);
        if (result) hub->ShowResultError(result);
        CZelBankPage* bankPage = hub->m_sheet ? hub->m_sheet->m_bankPage : nullptr;
        // The bank page shows the new program too, but its window may not exist yet, hence the
        // checks before the call.
        if (bankPage && bankPage->m_hWnd)
            bankPage->UpdateProgramLine(program->m_inScratch ? 1 : 0, program->m_header.Id);
    }
    UpdateGauges();
    VKeyRange* keys = KeyRange();
    if (!keys) return;
    CZelKeymap* keymap = hub->m_keymap;
    // Elements beyond the control's limit get a row in the list but no bar.
    int count = std::min<int>(keymap->m_count, KEYRANGE_MAX_BARS);
    keys->SetBarCount(count, FALSE);
    for (int i = 0; i < count; ++i)
        keys->SetBar(i, static_cast<BYTE>(keymap->GetElementLowKey(static_cast<UINT>(i))),
                     keymap->m_elements[i].HighKey);
    int row = SelectedRow();
    if (row >= 0) keys->SelectBar(row, FALSE);
    keys->Invalidate(TRUE);
}

// Writes a dragged bar to the keymap. Only an edge that differs is written, and the high key is
// skipped when setting the low key failed. Dragging 36-48 to 40-48 sets the low key to 40 and
// leaves the high key alone if it is still 48.
void CZelKeymapPage::BarRangeChanged() {
    VKeyRange* keys = KeyRange();
    CZelEditDlg* hub = Hub();
    CZelKeymap* keymap = hub->m_keymap;
    int i = keys->GetSelectedBar();
    if (i >= 0 && i < keymap->m_count) {
        BYTE low = 0, high = 0;
        keys->GetBar(i, &low, &high);
        UINT k = static_cast<UINT>(i);
        WORD result = 0;
        if (low != keymap->GetElementLowKey(k)) result = keymap->SetElementLowKey(k, low);
        if (result == 0 && high != keymap->m_elements[i].HighKey)
            result = keymap->SetElementHighKey(k, high);
        if (result != 0) hub->ShowResultError(result);
    }
    // The bars show what the keymap made of the change, which may differ from the drag.
    UpdateBars();
    keys->ScrollIntoView();
}

// Carries a selection made in the bars over to the list. A bar index of -1 passes through min
// unchanged and clears the selection.
void CZelKeymapPage::BarSelected() {
    int rows = m_list.GetItemCount();
    if (rows == 0) return;
    SelectRow(std::min(KeyRange()->GetSelectedBar(), rows - 1));
    SelectionUpdate();
}

// Shows free memory as a percentage and as text. A total of 0 also forces the free amount to 0, so
// gauge and text agree and nothing is divided by zero.
void CZelKeymapPage::UpdateGauges() {
    CZelEditDlg* hub = Hub();
    DWORD total = 0, second = 0, freePatch = 0, freeSample = 0;
    ZelcomReportConfiguration(hub->m_synthId, &total, &second);
    ZelcomReportFreeMemory(hub->m_synthId, &freePatch, &freeSample);
    if (total == 0) freePatch = 0;
    DWORD sampleTotal = hub->m_sampleMemory;
    if (sampleTotal == 0) freeSample = 0;
    // The product is formed in 64 bits, because 32 bits would overflow above about 42.9 million
    // bytes. For example, 32768 free of 131072 gives 25.
    int patch = total ? static_cast<int>(static_cast<ULONGLONG>(freePatch) * 100 / total) : 0;
    int sample =
        sampleTotal ? static_cast<int>(static_cast<ULONGLONG>(freeSample) * 100 / sampleTotal) : 0;
    SendDlgItemMessage(IDC_KM_PATCH_GAUGE, PBM_SETPOS, static_cast<WPARAM>(patch), 0);
    SendDlgItemMessage(IDC_KM_SAMPLE_GAUGE, PBM_SETPOS, static_cast<WPARAM>(sample), 0);
    char text[32] = {};
    FormatMemorySize(text, freePatch);
    SetDlgItemText(IDC_KM_PATCH_TEXT, text);
    FormatMemorySize(text, freeSample);
    SetDlgItemText(IDC_KM_SAMPLE_TEXT, text);
}

// ---- Spins -------------------------------------------------------------------------------------

void CZelKeymapPage::ApplyRootKeyMode() {
    if (GetNotesInRootKey())
        m_rootSpin.m_textMode &= ~1;
    else
        m_rootSpin.m_textMode |= 1;
    m_rootSpin.m_accepted = SPIN_ACCEPT_ALL;
    // OnInitDialog calls this before it sets m_responsive and so gets only the mode. Later calls
    // set the spin to its own position, muted, so that the new mode shows without a write to the
    // header.
    if (m_responsive && SelectedRow() >= 0 && m_rootSpin.m_hWnd) {
        Quiet quiet(m_responsive);
        m_rootSpin.SetPos(m_rootSpin.GetPos(), true);
    }
}

// Converts both ways in the SpinText passed in. SPIN_FORMAT turns the value into text; any other
// kind parses the text and then formats the result again, so that the user sees the value actually
// taken.
LRESULT CZelKeymapPage::OnSpinFormat(WPARAM id, LPARAM lParam) {
    auto* text = reinterpret_cast<SpinText*>(lParam);
    auto format = [&](int v) {
        CString out;
        switch (id) {
            case IDC_KM_AMP_SPIN:
                // Steps of one half: a value of 5 reads "2.5".
                out.Format("%1.1f", v * 0.5);
                break;
            case IDC_KM_FINE_SPIN:
                // One step is 100/256, so a value of 64 reads "25.0".
                out.Format("%1.1f", v * 0.390625);
                break;
            case IDC_KM_ROOT_SPIN:
                if (GetNotesInRootKey()) {
                    char note[8] = {};
                    // Clamped before the cast, since a value outside 0 to 127 would otherwise wrap
                    // into some other note.
                    NoteName(note, static_cast<BYTE>(std::clamp(v, 0, 127)), true);
                    out = note;
                } else {
                    out.Format("%d", v);
                }
                break;
            default:
                out.Format("%d", v);
                break;
        }
        return out;
    };
    if (text->kind == SPIN_FORMAT) {
        text->text = format(text->value);
        return 0;
    }
    int value = text->value;
    switch (id) {
        case IDC_KM_AMP_SPIN:
            // The cast drops the fraction: "2.7" gives 5.4, is kept as 5 and shown as "2.5". Text
            // that is no number gives 0.
            value = static_cast<int>(atof(text->text) * 2);
            break;
        case IDC_KM_FINE_SPIN:
            value = static_cast<int>(atof(text->text) * 2.56);
            break;
        case IDC_KM_ROOT_SPIN: {
            BYTE note = 0;
            if (ParseNoteName(text->text, &note)) {
                value = note;
            } else {
                // Neither a note nor a number: the previous value stays, shown as a note name.
                char name[8] = {};
                NoteName(name, static_cast<BYTE>(std::clamp(text->value, 0, 127)), true);
                text->text = name;
                return 0;
            }
            break;
        }
        default:
            value = atoi(text->text);
            break;
    }
    text->value = value;
    text->text = format(value);
    return 0;
}

// Writes a spin's new value to the object it belongs to. The level goes to the keymap element
// being edited; the other spins change the sample header of the selected row.
LRESULT CZelKeymapPage::OnSpinChanged(WPARAM id, LPARAM lParam) {
    int v = static_cast<int>(lParam);
    CZelEditDlg* hub = Hub();
    if (id == IDC_KM_LEVEL_SPIN) {
        int row = m_list.EditRow();
        // The row comes from the open editor, not from the selection. Without an open editor the
        // change is ignored.
        if (m_responsive && m_list.Editor() && row >= 0) hub->m_keymap->SetElementAmpAdjust(row, v);
        return 0;
    }
    if (!m_responsive || SelectedRow() < 0) return 0;
    CZelSampleHdr* hdr = hub->m_sampleHdr;
    // Reverses the display value in 64 bits: 2000 with a divisor of 2 and a base of 1000 gives
    // 5000, and -500 gives 0. The base stays fixed while the start moves, so the other spins keep
    // their meaning until the sample is loaded again.
    DWORD address = static_cast<DWORD>(static_cast<LONGLONG>(m_unitDivisor) * v + m_baseAddress);
    switch (id) {
        case IDC_KM_START_SPIN: {
            // Compared before the setter overwrites the old address. This flag and the one for the
            // end are both true when the sample gets shorter.
            bool grew = address > hdr->m_sampleStart;
            hdr->SetSampleStart(address);
            UpdateRanges();
            if (m_envEditor) m_envEditor->UpdateTimeRanges(grew);
            break;
        }
        case IDC_KM_END_SPIN: {
            bool shrank = address < hdr->m_sampleEnd;
            hdr->SetSampleEnd(address);
            UpdateRanges();
            {
                Quiet quiet(m_responsive);
                // The loop end follows the sample end. UpdateRanges comes first, so the new
                // position already lies within its one-value range.
                m_loopEndSpin.SetPos(v, false);
            }
            if (m_envEditor) m_envEditor->UpdateTimeRanges(shrank);
            break;
        }
        case IDC_KM_LOOPSTART_SPIN:
            hdr->SetLoopStart(address);
            UpdateRanges();
            break;
        case IDC_KM_AMP_SPIN:
            hdr->SetAmpAdjust(v);
            break;
        case IDC_KM_ROOT_SPIN:
            // Key and fine tuning are set by one call, so the half that did not change is read
            // back from the header, here and in the next case.
            hdr->SetRootKey(v, hdr->GetRootFine());
            break;
        case IDC_KM_FINE_SPIN:
            hdr->SetRootKey(hdr->GetRootKey(), -v);
            break;
        case IDC_KM_SEGS_SPIN: {
            Quiet quiet(m_responsive);
            // A negative count would turn into a huge one when cast to UINT.
            hdr->SetSegmentCount(static_cast<UINT>(std::max(v, 0)));
            if (m_envEditor) m_envEditor->Reload(0);
            break;
        }
        default:
            break;
    }
    return 0;
}

// ---- Keymap commands ---------------------------------------------------------------------------

void CZelKeymapPage::NewKeymap() {
    VNameDialog dialog(this, IDS_GET_KEYMAP_NAME, IDS_KEYMAP_NAME);
    if (dialog.DoModal() != IDOK) return;
    ShownBank bank = TheShownBank();
    CZelEditDlg* hub = Hub();
    CStringA name = dialog.Result().Left(16);
    // No number is chosen here; all ones is passed instead, and the number is read from the header
    // afterwards.
    WORD result =
        hub->m_keymap->CreateKeymap(bank.inScratch, bank.scratchBank, bank.synth, name, 0xFFFFFFFF);
    if (result != 0) {
        hub->ShowResultError(result);
        return;
    }
    int id = hub->m_keymap->m_header.Id;
    CStringA entry;
    entry.Format("%d - %s", id, static_cast<LPCSTR>(name));
    // The insertion pushes the old entry from id to id + 1, where the next line deletes it. The
    // number of entries stays the same, and index and keymap number still agree.
    m_combo.InsertString(id, entry);
    m_combo.DeleteString(static_cast<UINT>(id + 1));
    m_combo.SetCurSel(id);
    // SetCurSel sends no notification, so the keymap is chosen directly; this also assigns it to
    // the current layer.
    ChooseKeymap();
}

// Removes an element in three steps: from the keymap, then its sample header from the bank, then
// its row. If the keymap refuses, the other two are left alone and the result is false. A failure
// to delete the sample header is reported, but the element counts as removed.
bool CZelKeymapPage::RemoveElement(int row) {
    CZelEditDlg* hub = Hub();
    ElementRow* record = Row(row);
    if (!record) return false;
    WORD result = hub->m_keymap->DeleteElement(static_cast<UINT>(row));
    if (result != 0) {
        hub->ShowResultError(result);
        return false;
    }
    ShownBank bank = TheShownBank();
    DWORD deleted = bank.inScratch
                        ? ZelcomDeleteSampleHdrInScratchBank(bank.scratchBank, record->sampleId)
                        : ZelcomDeleteSampleHdrInSynthBank(bank.synth, record->sampleId);
    if (deleted != 0) hub->ShowResultError(deleted);
    {
        Quiet quiet(m_responsive);
        if (m_list.EditRow() == row) m_list.EndEdit();
        // Frees the record through OnDeleteRow, so the sample id had to be used before this.
        m_list.DeleteItem(row);
    }
    UpdateGauges();
    return true;
}

void CZelKeymapPage::RemoveSelected() {
    int row = SelectedRow();
    if (row < 0) return;
    if (!RemoveElement(row)) {
        // The bank still holds what the keymap object could not write: show that again.
        ChooseKeymap();
        return;
    }
    // The next row moves up into the selection. If the last of 4 rows was removed, min(3, 2)
    // selects row 2; an empty list gives -1 and clears it.
    SelectRow(std::min(row, m_list.GetItemCount() - 1));
    SelectionUpdate();
}

void CZelKeymapPage::DeleteKeymap() {
    int id = SelectedKeymapId();
    if (id < 0) return;
    CZelEditDlg* hub = Hub();
    // A removal that fails stops the command and keeps the keymap with what is left of it.
    while (hub->m_keymap->m_count > 0 && m_list.GetItemCount() > 0)
        if (!RemoveElement(0)) {
            ChooseKeymap();
            return;
        }
    ShownBank bank = TheShownBank();
    DWORD result = bank.inScratch ? ZelcomDeleteKeymapInScratchBank(bank.scratchBank, id)
                                  : ZelcomDeleteKeymapInSynthBank(bank.synth, id);
    if (result != 0) hub->ShowResultError(result);
    CStringA entry;
    entry.Format("%d - %s", id, static_cast<LPCSTR>(EditorText(IDS_EMPTY)));
    // The slot stays in the combo as an empty entry at the same index, because the index stands
    // for the keymap number.
    m_combo.DeleteString(static_cast<UINT>(id));
    m_combo.InsertString(id, entry);
    m_combo.SetCurSel(id);
    ChooseKeymap();
}

void CZelKeymapPage::CopyKeymap() {
    int id = SelectedKeymapId();
    if (id < 0) return;
    CZelCopyKeymapDlg dialog(this, static_cast<WORD>(id));
    if (dialog.DoModal() == IDCANCEL) return;
    Rebuild();
}

// Elements need a keymap to go into. If the loaded object is not one, a keymap is created under
// the selected number; otherwise nothing happens. An error is shown but not returned to the
// caller.
void CZelKeymapPage::EnsureKeymap() {
    CZelKeymap* keymap = Hub()->m_keymap;
    if (keymap->m_header.ObjectType == OBJECT_KEYMAP) return;
    int id = SelectedKeymapId();
    if (id < 0) return;
    ShownBank bank = TheShownBank();
    WORD result = keymap->CreateKeymap(bank.inScratch, bank.scratchBank, bank.synth, "Untitled",
                                       static_cast<DWORD>(id));
    if (result != 0) Hub()->ShowResultError(result);
    m_combo.RefreshEntry(static_cast<UINT>(id));
}

// Inserts the chosen samples before the selected row, or at the end when none is selected. With
// row 2 selected and three samples chosen they become rows 2, 3 and 4, and the old row 2 becomes
// row 5.
void CZelKeymapPage::AddFromMemory() {
    CZelRomSampleDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    EnsureKeymap();
    CZelEditDlg* hub = Hub();
    ShownBank bank = TheShownBank();
    int position = SelectedRow();
    if (position < 0) position = m_list.GetItemCount();
    int first = position;
    {
        Quiet quiet(m_responsive);
        for (WORD id : dialog.m_chosen) {
            // The value 0xFFFF ends the chosen ids.
            if (id == 0xFFFF) break;
            hub->m_sampleHdr->Load(bank.inScratch, bank.scratchBank, bank.synth, id);
            WORD target = 0;
            BOOL alias = bank.inScratch
                             ? ZelcomIsSampleAnAliasInScratchBank(bank.scratchBank, id, &target)
                             : ZelcomIsSampleAnAliasInSynth(bank.synth, id, &target);
            // An alias gets no adjustment of its own; other samples get the RAM or the ROM
            // setting, depending on whether they are external. The header was loaded above for
            // this test.
            int amp = alias                            ? 0
                      : hub->m_sampleHdr->IsExternal() ? GetRAMAmpAdjust()
                                                       : GetROMAmpAdjust();
            WORD result = hub->m_keymap->InsertElement(static_cast<UINT>(position), amp, id);
            if (result != 0) hub->ShowResultError(result);
            // Comes after InsertElement, because AddRow reads the level from the keymap at this
            // position.
            AddRow(position, id);
            ++position;
        }
    }
    SelectRow(std::min(first, m_list.GetItemCount() - 1));
    SelectionUpdate();
}

// ---- List edits --------------------------------------------------------------------------------

void CZelKeymapPage::OnListKeyDown(NMHDR* header, LRESULT* result) {
    *result = 0;
    if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) RemoveSelected();
}

void CZelKeymapPage::OnListRightClick(NMHDR*, LRESULT* result) {
    *result = 0;
    int row = SelectedRow();
    if (row < 0) return;
    // LVM_GETITEMRECT reads the wanted part of the item from the left field and then overwrites
    // the whole rectangle.
    RECT label{LVIR_LABEL, 0, 0, 0};
    m_list.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    CPoint corner(label.left, label.top);
    m_list.ClientToScreen(&corner);
    CMenu menu;
    if (!menu.LoadMenu(IDR_SAMPLEHDR_MENU)) return;
    // The menu's commands go to the main window, not to this page.
    if (CMenu* popup = menu.GetSubMenu(0))
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, corner.x, corner.y, AfxGetMainWnd());
    menu.DestroyMenu();
}

// Renames the sample of the selected row. The header is loaded again first, because the shared
// object may hold another sample by now. Null text, which the list sends for a cancelled edit,
// changes nothing.
void CZelKeymapPage::RenameSelected(LPCSTR text) {
    int row = SelectedRow();
    if (row < 0 || !text) return;
    ShownBank bank = TheShownBank();
    CZelEditDlg* hub = Hub();
    hub->m_sampleHdr->Load(bank.inScratch, bank.scratchBank, bank.synth, Row(row)->sampleId);
    WORD result = hub->m_sampleHdr->SetName(text);
    if (result != 0) hub->ShowResultError(result);
    if (hub->m_sheet && hub->m_sheet->GetActivePage() == this) RefreshRow(row);
}

void CZelKeymapPage::OnEndLabelEdit(NMHDR* header, LRESULT* result) {
    *result = 0;
    // With a result of 0 the list does not take over the typed text; RefreshRow fills in the name
    // the header holds after SetName.
    RenameSelected(reinterpret_cast<NMLVDISPINFOA*>(header)->item.pszText);
}

void CZelKeymapPage::OnEndLabelEditW(NMHDR* header, LRESULT* result) {
    *result = 0;
    const WCHAR* wide = reinterpret_cast<NMLVDISPINFOW*>(header)->item.pszText;
    if (!wide) return;
    char text[64] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    RenameSelected(text);
}

LRESULT CZelKeymapPage::OnCellClick(WPARAM, LPARAM lParam) {
    const auto* cell = reinterpret_cast<const ListCell*>(lParam);
    // Column 0 is left to the list's own label editing.
    if (cell->column >= 1) ShowLevelEditor(*cell);
    return 0;
}

// Lays the edit box and its spin over the clicked cell and opens the edit for that row.
void CZelKeymapPage::ShowLevelEditor(const ListCell& cell) {
    CWnd* edit = GetDlgItem(IDC_KM_LEVEL_EDIT);
    if (!edit) return;
    CRect rect(cell.left, cell.top, cell.right, cell.bottom);
    // The cell is in list coordinates, while the two controls are children of the page.
    m_list.MapWindowPoints(this, &rect);
    CRect spinRect;
    m_levelSpin.GetWindowRect(&spinRect);
    int spinWidth = spinRect.Width();
    // The spin keeps its width and the edit box takes the rest: a cell of 100 with a spin of 16
    // leaves 84. A cell narrower than the spin leaves 0, not a negative width.
    int editWidth = std::max<int>(rect.Width() - spinWidth, 0);
    edit->SetWindowPos(&CWnd::wndTop, rect.left, rect.top, editWidth, rect.Height(),
                       SWP_SHOWWINDOW);
    m_levelSpin.SetWindowPos(&CWnd::wndTop, rect.left + editWidth, rect.top, spinWidth,
                             rect.Height(), SWP_SHOWWINDOW);
    edit->RedrawWindow();
    m_levelSpin.RedrawWindow();
    m_list.StartEdit(edit, cell.row);
    {
        Quiet quiet(m_responsive);
        CZelKeymap* keymap = Hub()->m_keymap;
        int level = cell.row < keymap->m_count ? keymap->m_elements[cell.row].AmpAdj : 0;
        // Muted, so merely opening the editor does not write the level back.
        m_levelSpin.SetPos(level, true);
    }
    // The editor needs the focus, since losing it is what closes the edit. The text is then
    // selected, so that typing replaces it.
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
}

void CZelKeymapPage::OnLevelKillFocus() {
    // The typed value counts before the edit closes.
    m_levelSpin.Commit();
    // Has to follow the commit: OnSpinChanged accepts a level only while the list has an open
    // editor and row.
    m_list.EndEdit();
}

// Hides the editor and fills the cell from the keymap, not from the typed text, so it shows the
// level actually stored.
LRESULT CZelKeymapPage::OnListEndEdit(WPARAM, LPARAM) {
    // Read before the controls are hidden, as hiding the edit box may take the focus away and run
    // OnLevelKillFocus.
    int row = m_list.EditRow();
    if (CWnd* edit = GetDlgItem(IDC_KM_LEVEL_EDIT)) edit->ShowWindow(SW_HIDE);
    m_levelSpin.ShowWindow(SW_HIDE);
    CZelKeymap* keymap = Hub()->m_keymap;
    // The keymap may have changed under the open edit: ChooseKeymap loads the new one before it
    // deletes the rows, and RemoveElement has already dropped the element. The edited row can then
    // lie beyond the count.
    if (row >= 0 && row < keymap->m_count && row < m_list.GetItemCount())
        m_list.SetItemText(row, 1, LevelText(keymap->m_elements[row].AmpAdj));
    return 0;
}

// ---- Activation, refresh and destruction ------------------------------------------------------

LRESULT CZelKeymapPage::OnRefresh(WPARAM wParam, LPARAM) {
    if (wParam == 1) {
        Rebuild();
        RefreshWaves(false);
    }
    return 0;
}

void CZelKeymapPage::OnActivateApp(BOOL active, DWORD thread) {
    CZelPropertyPage::OnActivateApp(active, thread);
    // Runs when the program loses activation as well as when it gains it, since active is not
    // tested.
    RefreshWaves(false);
}

// Replaces the envelope editor with the kind chosen in the settings. If its creation fails, the
// pointer is left null, which is why the other methods test it before use.
void CZelKeymapPage::RecreateEnvelopeEditor() {
    if (m_envEditor) {
        // The editor's window is taken down before the object that serves it is deleted.
        m_envEditor->DestroyEditor();
        delete m_envEditor;
        m_envEditor = nullptr;
    }
    if (GetGraphicEnv())
        m_envEditor = new VEnvelopeGraph(this);
    else
        m_envEditor = new VEnvelopeDialog(this);
    Quiet quiet(m_responsive);
    if (!m_envEditor->Create()) {
        delete m_envEditor;
        m_envEditor = nullptr;
    }
}

void CZelKeymapPage::OnDestroy() {
    CZelPropertyPage::OnDestroy();
    // The list's window still exists at this point, because a parent receives WM_DESTROY before
    // its children are destroyed. OnDeleteRow can therefore still free each record.
    DeleteAllRows();
    if (m_envEditor) {
        m_envEditor->DestroyEditor();
        delete m_envEditor;
        // Cleared so that the destructor does not delete the editor a second time.
        m_envEditor = nullptr;
    }
}
