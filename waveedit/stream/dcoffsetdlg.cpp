// The DC offset warning.
#include "dcoffsetdlg.h"

#include "resource.h"
#include "vutil.h"

// Shows the warning with the template's own module as resource source, then restores the previous
// one.
BEGIN_MESSAGE_MAP(DCOffsetDlg, CDialog)
ON_BN_CLICKED(IDC_DCOFFSET_DONTSHOW, OnDontShow)
END_MESSAGE_MAP()

DCOffsetDlg::DCOffsetDlg(CWnd* parent) : CDialog(IDD_DCOFFSET, parent) {}

INT_PTR DCOffsetDlg::DoModal() {
    HINSTANCE previous = AfxGetResourceHandle();
    // The resource handle is shared by the module's other code, hence the restore after closing.
    AfxSetResourceHandle(KmFindResourceModule(MAKEINTRESOURCEA(IDD_DCOFFSET), RT_DIALOG));
    INT_PTR result = CDialog::DoModal();
    AfxSetResourceHandle(previous);
    return result;
}

void DCOffsetDlg::OnDontShow() {
    m_dontShowAgain = !m_dontShowAgain;
}
