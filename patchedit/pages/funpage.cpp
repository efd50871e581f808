// The FUN page.
#include "funpage.h"

#include "layerhub.h"
#include "layerpagerc.h"
#include "program.h"

namespace {
// Parallel to kInputFields and m_inputs: index i is the same input in all three.
const UINT kInputs[3] = {IDC_FUN_INPUT1, IDC_FUN_INPUT2, IDC_FUN_INPUT3};
const int kInputFields[3] = {FUN_INPUT1, FUN_INPUT2, FUN_INPUT3};
const int kLastType = 21;
}  // namespace

BEGIN_MESSAGE_MAP(CZelFunPage, CZelModPage)
ON_CBN_SELCHANGE(IDC_FUN_TYPE, OnFunction)
ON_CBN_SELCHANGE(IDC_FUN_INPUT1, OnInput1)
ON_CBN_SELCHANGE(IDC_FUN_INPUT2, OnInput2)
ON_CBN_SELCHANGE(IDC_FUN_INPUT3, OnInput3)
END_MESSAGE_MAP()

CZelFunPage::CZelFunPage(UINT segment, UINT slot, bool global)
    : CZelModPage(IDD_FUN_PAGE, IDS_LOCAL_FUN1, segment, slot, global) {}

// Null stands for no program or layer, a slot out of range, or a segment whose first byte is 0.
// Otherwise the pointer leads into live program data; changes go through Set.
BYTE* CZelFunPage::Segment() const {
    CZelProgram* program = HubProgram();
    if (!program || m_segment >= (m_global ? GLOBAL_SLOTS : LOCAL_SLOTS)) return nullptr;
    if (m_global)
        return program->m_globalFun[m_segment][0] ? program->m_globalFun[m_segment] : nullptr;
    CZelLayer* layer = HubLayer();
    return layer && layer->m_fun[m_segment][0] ? layer->m_fun[m_segment] : nullptr;
}

WORD CZelFunPage::Set(int field, int value) {
    CZelProgram* program = HubProgram();
    if (!program) return 0;
    FunField f = static_cast<FunField>(field);
    return m_global ? program->SetGlobalFunField(m_segment, f, value)
                    : program->SetLocalFunField(HubLayerIndex(), m_segment, f, value);
}

BOOL CZelFunPage::OnInitDialog() {
    CZelModPage::OnInitDialog();
    for (int i = 0; i < 3; ++i) m_inputs[i].SubclassDlgItem(static_cast<int>(kInputs[i]), this);
    CComboBox* types = static_cast<CComboBox*>(GetDlgItem(IDC_FUN_TYPE));
    // List position equals type code, 0 to 21, so the string ids must be consecutive and the list
    // must keep its insertion order.
    for (UINT i = 0; i <= kLastType; ++i) types->AddString(ResText(IDS_FUN_TYPE0 + i));
    // The extra entry lands at position 22, the kLastType + 1 that OnFunction looks for.
    CZelProgram* program = HubProgram();
    if (program && program->m_header.Id == 511 && m_slot == 1)
        types->AddString(ResText(IDS_FUN_EXTRA));
    // Gives the list a valid selection even when Refresh finds no segment and returns early.
    types->SetCurSel(0);
    m_ready = TRUE;
    Refresh();
    return TRUE;
}

BOOL CZelFunPage::OnSetActive() {
    Refresh();
    return CZelModPage::OnSetActive();
}

void CZelFunPage::Refresh() {
    if (!m_ready) return;
    const BYTE* seg = Segment();
    if (!seg) return;
    // A stored type beyond the list shows as the last type until the user picks one.
    int type = seg[FUN_SELECTOR] > kLastType ? kLastType : seg[FUN_SELECTOR];
    static_cast<CComboBox*>(GetDlgItem(IDC_FUN_TYPE))->SetCurSel(type);
    // Description strings run parallel to the type codes, so the limited type also keeps this id
    // within its block.
    SetDlgItemText(IDC_FUN_DESCRIPTION, ResText(IDS_FUN_DESCRIPTION0 + static_cast<UINT>(type)));
    for (int i = 0; i < 3; ++i) {
        m_inputs[i].Build(kInputs[i], IDR_CONTROLLER_MENU, HubProgram(), HubLayerIndex());
        m_inputs[i].SetCode(seg[kInputFields[i]]);
    }
}

void CZelFunPage::OnFunction() {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return;
    int index = static_cast<CComboBox*>(GetDlgItem(IDC_FUN_TYPE))->GetCurSel();
    // The extra entry of the second FUN page of program 511 changes nothing.
    if (index == kLastType + 1) return;
    // No selection comes back as -1 and is taken as type 0.
    if (index < 0) index = 0;
    if (index > kLastType) index = kLastType;
    // Compares with the stored byte, not with the entry shown. If 30 is stored, Refresh shows type
    // 21, and picking 21 still writes because 21 differs from 30.
    if (index == seg[FUN_SELECTOR]) return;
    ReportResult(Set(FUN_SELECTOR, index));
    SetDlgItemText(IDC_FUN_DESCRIPTION, ResText(IDS_FUN_DESCRIPTION0 + static_cast<UINT>(index)));
}

// Finds the input by its control id and writes its code only if it differs from the stored one.
void CZelFunPage::OnInput(UINT id) {
    const BYTE* seg = Segment();
    if (!m_ready || !seg) return;
    for (int i = 0; i < 3; ++i) {
        if (kInputs[i] != id) continue;
        BYTE code = m_inputs[i].GetCode();
        if (code != seg[kInputFields[i]]) ReportResult(Set(kInputFields[i], code));
    }
}
