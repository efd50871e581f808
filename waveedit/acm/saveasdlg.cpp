// The Save As dialog's format controls.
#include "saveasdlg.h"

#include "resource.h"
#include "vutil.h"

// Extends the common file dialog with two linked combo boxes, the second depending on the first.
// Initialisation fills the format tags and selects the holder's, then the change handler fills the
// attributes for that tag. The same handler runs whenever the user picks another tag. Confirming a
// name looks the selected text up in a fresh list and writes the match to the holder, which is
// held by reference and must outlive the dialog.
IMPLEMENT_DYNAMIC(VWaveSaveAsDlg, CFileDialog)

BEGIN_MESSAGE_MAP(VWaveSaveAsDlg, CFileDialog)
ON_CBN_SELCHANGE(IDC_FORMATS, OnFormatChange)
ON_COMMAND(ID_HELP_SAVEAS, OnHelpCommand)
END_MESSAGE_MAP()

VWaveSaveAsDlg::VWaveSaveAsDlg(VWaveFormat& holder, BOOL open, LPCSTR defaultExt, LPCSTR fileName,
                               DWORD flags, LPCSTR filter, CWnd* parent)
    : CFileDialog(open, defaultExt, fileName, flags, filter, parent), m_holder(holder) {
    m_attributesLabel = KmLoadString(IDS_ATTRIBUTES_LABEL);
    m_formatsLabel = KmLoadString(IDS_FORMATS_LABEL);
    // OFN_ENABLETEMPLATE makes the common dialog create the template named below as a child window
    // holding the extra controls.
    m_ofn.Flags |= OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_SAVEAS_FORMAT);
}

INT_PTR VWaveSaveAsDlg::DoModal() {
    // The template lives with the editor's other resources.
    HINSTANCE previous = AfxGetResourceHandle();
    // The call below returns only when the dialog closes, so this module supplies resources for
    // the dialog's whole life and the previous one is restored afterwards.
    AfxSetResourceHandle(KmFindResourceModule(MAKEINTRESOURCEA(IDD_SAVEAS_FORMAT), RT_DIALOG));
    INT_PTR result = CFileDialog::DoModal();
    AfxSetResourceHandle(previous);
    return result;
}

void VWaveSaveAsDlg::DoDataExchange(CDataExchange* dx) {
    CFileDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FORMATS, m_formats);
    DDX_Control(dx, IDC_ATTRIBUTES, m_attributes);
    DDX_Text(dx, IDC_ATTRIBUTES_LABEL, m_attributesLabel);
    DDX_Text(dx, IDC_FORMATS_LABEL, m_formatsLabel);
}

BOOL VWaveSaveAsDlg::OnInitDialog() {
    CFileDialog::OnInitDialog();
    VAcmFormatTagList tags;
    CString current;
    for (const auto& tag : tags.Items()) {
        int item = m_formats.AddString(tag->name.c_str());
        // The tag travels with the item as its data, so later lookups don't depend on the combo's
        // order.
        m_formats.SetItemData(item, tag->tag);
        if (tag->tag == m_holder->wFormatTag) current = tag->name.c_str();
    }
    if (m_formats.SelectString(-1, current) == CB_ERR) m_formats.SetCurSel(0);
    // Selecting an item from code sends no CBN_SELCHANGE, so the attributes have to be filled by a
    // direct call.
    OnFormatChange();
    return TRUE;
}

void VWaveSaveAsDlg::OnFormatChange() {
    m_attributes.ResetContent();
    int selected = m_formats.GetCurSel();
    if (selected == CB_ERR) return;
    VAcmFormatList formats(static_cast<DWORD>(m_formats.GetItemData(selected)));
    for (const auto& f : formats.Items()) m_attributes.AddString(f->name.c_str());
    // The index refers to the format list, not to the combo, whose order may differ; the selection
    // below therefore goes by text.
    int preferred = PreferredFormat(formats, m_holder);
    if (preferred >= 0)
        m_attributes.SelectString(-1,
                                  formats.Items()[static_cast<size_t>(preferred)]->name.c_str());
}

// Descriptions are unique within a tag's list, so the text identifies one format. With either
// combo unselected the holder keeps its format, and the base class still decides whether the
// dialog may close.
BOOL VWaveSaveAsDlg::OnFileNameOK() {
    int attribute = m_attributes.GetCurSel(), format = m_formats.GetCurSel();
    if (attribute != CB_ERR && format != CB_ERR) {
        CString text;
        m_attributes.GetLBText(attribute, text);
        VAcmFormatList formats(static_cast<DWORD>(m_formats.GetItemData(format)));
        for (const auto& f : formats.Items())
            if (text == f->name.c_str()) m_holder = f->format;
    }
    return CFileDialog::OnFileNameOK();
}

void VWaveSaveAsDlg::OnInitDone() {
    CFileDialog::OnInitDone();
    // The template is a child window; the standard controls belong to its parent, the actual file
    // dialog.
    HWND parent = ::GetParent(m_hWnd);
    // Converts both corners to the child's coordinates, the system SetWindowPos expects for its
    // children.
    auto rectOf = [this](HWND w) {
        RECT r = {};
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    HWND typeLabel = ::GetDlgItem(parent, 1089), typeCombo = ::GetDlgItem(parent, 1136);
    HWND separator = ::GetDlgItem(m_hWnd, IDC_FORMAT_SEPARATOR);
    if (!typeLabel || !typeCombo || !separator) return;
    RECT sep = rectOf(separator), p = rectOf(parent), hl = rectOf(typeLabel),
         hc = rectOf(typeCombo);
    int border = GetSystemMetrics(SM_CYBORDER), size = GetSystemMetrics(SM_CYSIZE);
    int T = sep.top, H = sep.bottom - sep.top;
    // With a 13-pixel label, 1-pixel borders and a separator at 200 that is 2 high, s is 15 and y0
    // is 204. The combos then go to 219 and 249, the labels to 221 and 253.
    int s = (hl.bottom - hl.top) + 2 * border, y0 = T + 2 * H;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(separator, nullptr, p.left + size, T, (p.right - p.left) - 2 * size, H, flags);
    auto place = [&](UINT id, const RECT& like, int top, int height) {
        ::SetWindowPos(::GetDlgItem(m_hWnd, static_cast<int>(id)), nullptr, like.left, top,
                       like.right - like.left, height, flags);
    };
    place(IDC_FORMATS_LABEL, hl, y0 + s + 2 * border, s);
    place(IDC_ATTRIBUTES_LABEL, hl, y0 + 3 * s + 4 * border, s);
    place(IDC_FORMATS, hc, y0 + s, hc.bottom - hc.top);
    place(IDC_ATTRIBUTES, hc, y0 + 3 * s, hc.bottom - hc.top);
}

void VWaveSaveAsDlg::OnHelpCommand() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString help(path, static_cast<int>(n));
    // Swaps the last three characters, so a path ending in "wave.exe" becomes "wave.hlp".
    if (help.GetLength() >= 3) help = help.Left(help.GetLength() - 3) + "hlp";
    ::WinHelpA(m_hWnd, help, HELP_CONTEXT, IDH_SAVE_AS_FORMAT);
}

UINT VWaveSaveAsDlg::ControlAtPoint(POINT pt) const {
    UINT found = 0;
    for (UINT id : {IDC_FORMATS, IDC_FORMATS_LABEL, IDC_ATTRIBUTES, IDC_ATTRIBUTES_LABEL}) {
        RECT r = {};
        HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
        if (!control || !::GetWindowRect(control, &r)) continue;
        // Points on the border don't count: with a left edge of 10, x must be at least 11.
        if (r.left < pt.x && pt.x < r.right && r.top < pt.y && pt.y < r.bottom) found = id;
    }
    return found;
}
