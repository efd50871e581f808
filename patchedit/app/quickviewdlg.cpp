#include "quickviewdlg.h"

#include "keymap.h"
#include "program.h"
#include "quickview.h"
#include "samplehdr.h"
#include "zeleditrc.h"

namespace {
// The text is built in a buffer of this many characters; what does not fit is left out.
constexpr int kTextLimit = 64000;
}  // namespace

CZelQuickViewDlg::CZelQuickViewDlg(CWnd* parent, WORD object, WORD kind)
    : CDialog(IDD_QUICK_VIEW, parent), m_object(object), m_kind(kind) {}

BOOL CZelQuickViewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CZelEditDlg* hub = ZelEditApp() ? ZelEditApp()->m_mainDialog : nullptr;
    CStringA text;
    if (hub) {
        if (m_kind == 1 && hub->m_keymap)
            text = QuickViewKeymapText(*hub->m_keymap);
        else if (m_kind == 2 && hub->m_sampleHdr)
            text = QuickViewSampleHdrText(*hub->m_sampleHdr);
        else if (m_kind == 3 && hub->m_program)
            text = QuickViewProgramText(*hub->m_program);
    }
    if (text.GetLength() > kTextLimit - 1) text = text.Left(kTextLimit - 1);
    SetDlgItemText(IDC_QUICK_VIEW_TEXT, text);
    return TRUE;
}
