// The Layer page: layer and keymap choice, modulator counts and the two child sheets.
#include "layerpage.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "ccdpages.h"
#include "envpage.h"
#include "funpage.h"
#include "helpers.h"
#include "keymap.h"
#include "layerhub.h"
#include "layerpagerc.h"
#include "lfopage.h"
#include "modpage.h"
#include "modsheets.h"
#include "program.h"
#include "zeleditrc.h"

namespace {

const UINT kCountSpins[6] = {IDC_LOCAL_ENV_SPIN,  IDC_LOCAL_LFO_SPIN,  IDC_LOCAL_FUN_SPIN,
                             IDC_GLOBAL_ENV_SPIN, IDC_GLOBAL_LFO_SPIN, IDC_GLOBAL_FUN_SPIN};

}  // namespace

std::vector<NameAndId> ShownBankKeymaps() {
    std::vector<NameAndId> list;
    CZelEditDlg* hub = LayerHub();
    CZelProgram* program = HubProgram();
    if (!hub || !program) return list;
    bool scratch = program->m_inScratch;
    DWORD n = scratch ? ZelcomGetNumberOfKeymapsInScratchBank(program->m_scratchBank)
                      : ZelcomGetNumberOfKeymapsInSynth(hub->m_synthId);
    if (n == 0 || n > 512) return list;
    list.resize(n);
    if (scratch)
        ZelcomGetKeymapNamesAndIDsInScratchBank(program->m_scratchBank, list.data());
    else
        ZelcomGetKeymapNamesAndIDsInSynth(hub->m_synthId, list.data());
    std::stable_sort(list.begin(), list.end(),
                     [](const NameAndId& a, const NameAndId& b) { return a.Id < b.Id; });
    return list;
}

CString KeymapEntryText(const NameAndId& keymap) {
    char name[17] = {};
    memcpy(name, keymap.Name, 16);
    CString text;
    text.Format("%u - %s", keymap.Id, name);
    return text;
}

BEGIN_MESSAGE_MAP(CZelLayerPage, CZelPropertyPage)
ON_CBN_SELCHANGE(IDC_LAYER_COMBO, OnLayerChosen)
ON_CBN_SELCHANGE(IDC_LAYER_KEYMAP, OnKeymapChosen)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
ON_MESSAGE(ZEM_REFRESH, OnRefresh)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CZelLayerPage::CZelLayerPage() : CZelPropertyPage(IDD_LAYER_PAGE) {}

CZelLayerPage::~CZelLayerPage() {
    delete m_ccdSheet;
    delete m_modSheet;
}

void CZelLayerPage::DoDataExchange(CDataExchange* pDX) {
    CZelPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LAYER_KEYMAP, m_keymapCombo);
    for (int i = 0; i < 6; ++i) DDX_Control(pDX, static_cast<int>(kCountSpins[i]), m_counts[i]);
}

BOOL CZelLayerPage::OnInitDialog() {
    CZelPropertyPage::OnInitDialog();
    m_ccdSheet = new CZelCCDSheet(this);
    if (!m_ccdSheet->Create(this, WS_CHILD)) {
        delete m_ccdSheet;
        m_ccdSheet = nullptr;
        return FALSE;
    }
    m_modSheet = new CZelModSheet(this);
    // The sheet takes its size from the pages it starts with: it starts with the "None" page,
    // which every rebuild replaces.
    m_modSheet->AddNonePage();
    if (!m_modSheet->Create(this, WS_CHILD)) {
        delete m_modSheet;
        m_modSheet = nullptr;
        return FALSE;
    }
    LONG units = GetDialogBaseUnits();
    int x = static_cast<int>(RoundHalfUp(-3.0 * LOWORD(units) / 8.0));
    m_ccdSheet->SetWindowPos(nullptr, x, static_cast<int>(RoundHalfUp(40.0 * HIWORD(units) / 16.0)),
                             0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    m_modSheet->SetWindowPos(nullptr, x,
                             static_cast<int>(RoundHalfUp(188.0 * HIWORD(units) / 16.0)), 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    m_ready = TRUE;
    for (int i = 0; i < 3; ++i) m_local[i] = m_global[i] = 0;
    for (VSpinCtrl& spin : m_counts) {
        spin.SetRange(0, 8, false);
        spin.SetStyle(false, false, true);
        spin.SetPos(0, false);
    }
    if (CWnd* layers = GetDlgItem(IDC_LAYER_COMBO)) layers->SetFocus();
    return FALSE;
}

BOOL CZelLayerPage::OnSetActive() {
    Refresh();
    return CZelPropertyPage::OnSetActive();
}

LRESULT CZelLayerPage::OnRefresh(WPARAM wParam, LPARAM) {
    if (wParam == 1) Refresh();
    return 0;
}

// Shows a count without telling the page: showing a layer never changes it.
void CZelLayerPage::ShowCount(int field, int value) {
    VSpinCtrl& spin = m_counts[field];
    spin.m_value = std::clamp(value, spin.m_min, spin.m_max);
    spin.Show(false);
}

void CZelLayerPage::Refresh() {
    CZelEditDlg* hub = LayerHub();
    CZelProgram* program = HubProgram();
    if (!hub || !program || !m_hWnd) return;
    if (program->m_header.ObjectType != OBJECT_PROGRAM)
        ReportResult(program->NewProgram(SelectedProgramNumber(), nullptr));
    if (program->m_layerCount == 0) ReportResult(program->SetLayerCount(1));

    // The combo offers only the layers there are: a current layer beyond them moves to the
    // last one.
    if (hub->m_currentLayer >= program->m_layerCount) {
        hub->m_currentLayer = program->m_layerCount - 1;
        hub->m_layerReload = 1;
    }
    if (hub->m_currentLayer < 0) hub->m_currentLayer = 0;
    // The combo lists "1" to the layer count; a list of that length reads so already.
    CComboBox* layers = static_cast<CComboBox*>(GetDlgItem(IDC_LAYER_COMBO));
    if (layers->GetCount() != program->m_layerCount) {
        layers->ResetContent();
        for (int i = 1; i <= program->m_layerCount; ++i) {
            char text[8];
            snprintf(text, sizeof text, "%d", i);
            layers->AddString(text);
        }
    }
    m_layer = hub->m_currentLayer;
    layers->SetCurSel(m_layer);

    bool reload = hub->m_layerReload != 0;
    CZelLayer* layer = program->Layer(static_cast<UINT>(m_layer));
    if (reload) {
        m_local[0] = layer ? layer->m_envCount : 0;
        m_local[1] = layer ? layer->m_lfoCount : 0;
        m_local[2] = layer ? layer->m_funCount : 0;
        m_global[0] = program->m_globalEnvCount;
        m_global[1] = program->m_globalLfoCount;
        m_global[2] = program->m_globalFunCount;
        for (int i = 0; i < 3; ++i) {
            ShowCount(i, m_local[i]);
            ShowCount(3 + i, m_global[i]);
        }
        RebuildModPages();
    }
    FillKeymapCombo();
    WORD keymap = layer ? layer->m_head.KeymapNumber : 0;
    m_keymapCombo.SetCurSel(keymap < 512 ? keymap : -1);
    LoadKeymap(keymap);
    hub->UpdateStatusLine();
    if (reload && m_modSheet && m_modSheet->GetPageCount() > 0) m_modSheet->SetActivePage(0);
    if (m_ccdSheet) m_ccdSheet->RefreshAll();
    hub->m_layerReload = 0;
}

// Lists the 512 keymap slots of the bank shown, each with its keymap's name or as unused. Every
// refresh of the page asks for it; when the bank's keymaps are those the list was made from, the
// list already reads so and is only left without a selection, as a fresh one would be.
void CZelLayerPage::FillKeymapCombo() {
    std::vector<NameAndId> keymaps = ShownBankKeymaps();
    auto sameKeymap = [](const NameAndId& a, const NameAndId& b) {
        return a.Id == b.Id && memcmp(a.Name, b.Name, sizeof a.Name) == 0;
    };
    if (m_keymapCombo.GetCount() == 512 &&
        std::equal(keymaps.begin(), keymaps.end(), m_listedKeymaps.begin(), m_listedKeymaps.end(),
                   sameKeymap)) {
        m_keymapCombo.SetCurSel(-1);
        return;
    }
    m_keymapCombo.ResetContent();
    size_t next = 0;
    for (WORD id = 0; id < 512; ++id) {
        while (next < keymaps.size() && keymaps[next].Id < id) ++next;
        CString text;
        if (next < keymaps.size() && keymaps[next].Id == id)
            text = KeymapEntryText(keymaps[next]);
        else
            text.Format("%u - <EMPTY>", id);
        m_keymapCombo.AddString(text);
    }
    m_listedKeymaps = std::move(keymaps);
}

void CZelLayerPage::LoadKeymap(WORD number) {
    CZelEditDlg* hub = LayerHub();
    CZelProgram* program = HubProgram();
    if (!hub || !program || !hub->m_keymap) return;
    hub->m_keymap->Load(program->m_inScratch, program->m_scratchBank, hub->m_synthId, number);
}

namespace {

// A modulator page as the tabs order them: its kind (0-5: local ENV, LFO, FUN, then global
// ENV, LFO, FUN), its slot within the kind and the segment it edits.
struct ModPageEntry {
    int kind;
    UINT slot;
    UINT segment;
};

// The modulator pages the layer and the program call for, in the order of their tabs.
std::vector<ModPageEntry> WantedModPages(const CZelProgram& program, const CZelLayer* layer) {
    std::vector<ModPageEntry> pages;
    UINT slots[6] = {};
    auto add = [&](int kind, const auto& segments) {
        for (UINT e = 0; e < std::size(segments); ++e)
            if (segments[e][0]) pages.push_back({kind, slots[kind]++, e});
    };
    if (layer) {
        add(0, layer->m_env);
        add(1, layer->m_lfo);
        add(2, layer->m_fun);
    }
    add(3, program.m_globalEnv);
    add(4, program.m_globalLfo);
    add(5, program.m_globalFun);
    return pages;
}

}  // namespace

// The sheet's tabs follow the kinds and slots, and a page's caption depends on its kind and
// slot alone; the segment it edits it reads afresh whenever it is shown. So the pages that
// another layer or program calls for in the same place stay (the page shown keeps its window)
// and only edit their new segments; pages the sheet has no more use for go, and the rest are
// added behind. Only when no page can stay is the sheet emptied and filled again.
void CZelLayerPage::RebuildModPages() {
    if (!m_modSheet) return;
    CZelProgram* program = HubProgram();
    bool any = false;
    for (int i = 0; i < 3; ++i) any = any || m_local[i] || m_global[i];
    std::vector<ModPageEntry> wanted;
    if (any && program)
        wanted = WantedModPages(*program, program->Layer(static_cast<UINT>(m_layer)));

    CPropertyPage* shown = m_modSheet->GetActivePage();
    if (!any && m_modSheet->m_nonePage && m_modSheet->GetPageCount() == 1) return;
    // The pages that stay: those wanted before the first one the sheet lacks.
    size_t kept = 0;
    if (any && !m_modSheet->m_nonePage)
        while (kept < wanted.size() && m_modSheet->ModPage(wanted[kept].kind, wanted[kept].slot))
            ++kept;
    if (kept == 0) {
        m_modSheet->ShowWindow(SW_HIDE);
        m_modSheet->RemoveAllPages();
        m_modSheet->ShowWindow(SW_SHOW);
        if (!any) {
            m_modSheet->AddNonePage();
            return;
        }
    } else {
        UINT keep[6] = {};
        for (size_t i = 0; i < kept; ++i) {
            keep[wanted[i].kind] = wanted[i].slot + 1;
            m_modSheet->ModPage(wanted[i].kind, wanted[i].slot)->m_segment = wanted[i].segment;
        }
        // The page shown goes last, so that no other page is shown (and made) in between.
        int lastKind = -1;
        UINT lastSlot = 0;
        for (int kind = 0; kind < 6; ++kind)
            for (UINT slot = keep[kind]; slot < LOCAL_SLOTS; ++slot) {
                CZelModPage* page = m_modSheet->ModPage(kind, slot);
                if (page && page == shown) {
                    lastKind = kind;
                    lastSlot = slot;
                } else if (page) {
                    m_modSheet->RemoveModPage(kind, slot);
                }
            }
        if (lastKind >= 0) m_modSheet->RemoveModPage(lastKind, lastSlot);
    }
    for (size_t i = kept; i < wanted.size(); ++i)
        m_modSheet->AddModPage(wanted[i].kind, wanted[i].slot, wanted[i].segment);
    // A page that stayed shown shows its (new) segment now.
    if (kept > 0 && shown && m_modSheet->GetActivePage() == shown) shown->OnSetActive();
}

void CZelLayerPage::OnLayerChosen() {
    CComboBox* layers = static_cast<CComboBox*>(GetDlgItem(IDC_LAYER_COMBO));
    int chosen = layers->GetCurSel();
    if (chosen < 0 || chosen == m_layer) return;
    m_layer = chosen;
    if (CZelEditDlg* hub = LayerHub()) {
        hub->m_currentLayer = chosen;
        hub->m_layerReload = 1;
    }
    Refresh();
}

void CZelLayerPage::OnKeymapChosen() {
    CZelProgram* program = HubProgram();
    int index = m_keymapCombo.GetCurSel();
    if (!program || index < 0) return;
    ReportResult(program->SetLayerField(static_cast<UINT>(m_layer), LAYER_KEYMAP, index));
    LoadKeymap(static_cast<WORD>(index));
}

LRESULT CZelLayerPage::OnSpinFormat(WPARAM, LPARAM lParam) {
    SpinText* t = reinterpret_cast<SpinText*>(lParam);
    if (t->kind == SPIN_FORMAT)
        t->text.Format("%d", t->value);
    else
        t->value = atoi(t->text);
    return 0;
}

LRESULT CZelLayerPage::OnSpinChanged(WPARAM wParam, LPARAM lParam) {
    if (!m_ready) return 0;
    int field = -1;
    for (int i = 0; i < 6; ++i)
        if (kCountSpins[i] == wParam) field = i;
    if (field < 0) return 0;
    bool global = field >= 3;
    int kind = field % 3;
    BYTE* counts = global ? m_global : m_local;
    int limit = global ? 8 : 16;
    int others = 0;
    for (int k = 0; k < 3; ++k)
        if (k != kind) others += counts[k];
    int v = static_cast<int>(lParam);
    bool limited = false;
    if (v + others > limit) {
        v = limit - others;
        limited = true;
    }
    v = std::clamp(v, 0, limit);
    if (v != counts[kind]) {
        counts[kind] = static_cast<BYTE>(v);
        CZelProgram* program = HubProgram();
        if (program) {
            UINT layer = static_cast<UINT>(m_layer), n = static_cast<UINT>(v);
            WORD result = 0;
            switch (field) {
                case 0:
                    result = program->SetLocalEnvCount(layer, n);
                    break;
                case 1:
                    result = program->SetLocalLfoCount(layer, n);
                    break;
                case 2:
                    result = program->SetLocalFunCount(layer, n);
                    break;
                case 3:
                    result = program->SetGlobalEnvCount(n);
                    break;
                case 4:
                    result = program->SetGlobalLfoCount(n);
                    break;
                default:
                    result = program->SetGlobalFunCount(n);
                    break;
            }
            ReportResult(result);
        }
        if (m_ccdSheet) m_ccdSheet->RefreshAll();
        RebuildModPages();
        int before = 0;
        for (int f = 0; f < field; ++f) before += f < 3 ? m_local[f] : m_global[f - 3];
        int page = before + v - 1;
        if (m_modSheet && page >= 0 && page < m_modSheet->GetPageCount())
            m_modSheet->SetActivePage(page);
    }
    if (limited) ShowCount(field, v);
    return 0;
}

void CZelLayerPage::OnDestroy() {
    if (m_ccdSheet) {
        m_ccdSheet->DestroyWindow();
        delete m_ccdSheet;
        m_ccdSheet = nullptr;
    }
    if (m_modSheet) {
        m_modSheet->DestroyWindow();
        delete m_modSheet;
        m_modSheet = nullptr;
    }
    CZelPropertyPage::OnDestroy();
}
