/*
 * Asks for one line of text: the caller may set a starting name before the dialog runs, and OK
 * copies the field into the result, which Cancel leaves as it was.
 */
#include "namedlg.h"

#include "zeleditrc.h"

VNameDialog::VNameDialog(CWnd* parent, UINT captionId, UINT promptId)
    : CDialog(IDD_NAME_DIALOG, parent),
      m_captionId(static_cast<WORD>(captionId)),
      m_promptId(static_cast<WORD>(promptId)) {}

void VNameDialog::SetInitialName(LPCSTR name) {
    m_initialName = CStringA(name).Left(16);
}

BOOL VNameDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CStringA caption, prompt;
    caption.LoadString(m_captionId);
    prompt.LoadString(m_promptId);
    SetWindowText(caption);
    SetDlgItemText(IDC_NAME_PROMPT, prompt);
    // The edit takes no length limit: the object that takes the name keeps its own maximum.
    if (!m_initialName.IsEmpty()) {
        SetDlgItemText(IDC_NAME_EDIT, m_initialName);
        // With the whole name selected, typing replaces it.
        SendDlgItemMessage(IDC_NAME_EDIT, EM_SETSEL, 0, -1);
        SendDlgItemMessage(IDC_NAME_EDIT, EM_SCROLLCARET, 0, 0);
    }
    return TRUE;
}

void VNameDialog::OnOK() {
    // Holds 255 characters and the terminating null; longer text is cut.
    char text[256] = {};
    GetDlgItemText(IDC_NAME_EDIT, text, sizeof text);
    m_result = text;
    CDialog::OnOK();
}
