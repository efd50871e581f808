// What the Layer page, its sheets and their pages read from the main dialog: the current
// program object, the current layer, and the error report for a setter's result.
#pragma once
#include <vector>

#include "program.h"
#include "zeledit.h"

inline CZelEditDlg* LayerHub() {
    return ZelEditApp() ? ZelEditApp()->m_mainDialog : nullptr;
}
inline CZelProgram* HubProgram() {
    CZelEditDlg* hub = LayerHub();
    return hub ? hub->m_program : nullptr;
}
inline UINT HubLayerIndex() {
    CZelEditDlg* hub = LayerHub();
    return hub && hub->m_currentLayer > 0 ? static_cast<UINT>(hub->m_currentLayer) : 0;
}
// The layer the pages show; none while the index is at or beyond the program's layer count.
inline CZelLayer* HubLayer() {
    CZelProgram* program = HubProgram();
    return program ? program->Layer(HubLayerIndex()) : nullptr;
}
// Passes a setter's non-zero result to the main dialog's error box.
inline void ReportResult(WORD result) {
    CZelEditDlg* hub = LayerHub();
    if (result && hub) hub->ShowResultError(result);
}
// The program's number as the Bank page selects it; until that page offers its selection, the
// number of the program object itself.
inline WORD SelectedProgramNumber() {
    CZelProgram* program = HubProgram();
    return program ? program->m_header.Id : 0;
}
// Makes sure the program object holds a program with at least one layer, as a page needs
// before it stores a layer value.
inline void EnsureProgramWithLayer() {
    CZelProgram* program = HubProgram();
    if (!program) return;
    if (program->m_header.ObjectType != OBJECT_PROGRAM)
        ReportResult(program->NewProgram(SelectedProgramNumber(), nullptr));
    if (program->m_layerCount == 0) ReportResult(program->SetLayerCount(1));
}
// A string of the editor's resources.
inline CString ResText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The keymaps of the bank shown (the scratch bank the program came from, or the
// synthesizer's), in ascending id order; empty when the bank has none.
std::vector<NameAndId> ShownBankKeymaps();
// A keymap entry's text: the id, " - " and the name (at most 16 characters).
CString KeymapEntryText(const NameAndId& keymap);

class VSpinCtrl;
// Shows a value in a spin without notifying its page: a refresh shows stored values and never
// writes them back, even when the spin's range clamps what it shows.
void ShowSpinQuietly(VSpinCtrl& spin, int value);
