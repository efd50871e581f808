// The volume message dialog, the explanation of a driver's configuration error, and the
// about box with the library's file version.
#include <winver.h>

#include <vector>

#include "resource.h"
#include "sheet.h"

void VolumeMessageDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_VOLUME_TEXT, Text);
    // This check must directly follow the DDX_Text of its control, because MFC applies it to the
    // control exchanged last.
    DDV_MaxChars(pDX, Text, 30);
}

// Maps the code the driver left in the registry, or the page's own volume error, to a string
// resource. Several codes share a text, and id 0 means that there is none.
CStringW ConfigErrorText(DWORD code) {
    UINT id = 0;
    switch (code) {
        case 0:
            id = IDS_ERR_UNEXPECTED;
            break;
        case 1:
        case 6:
            id = IDS_ERR_NO_CARD;
            break;
        case 2:
        case 9:
            id = IDS_ERR_INTERRUPT;
            break;
        case 5:
            id = IDS_ERR_MEMORY;
            break;
        case 7:
            id = IDS_ERR_PORT;
            break;
        case 12:
            id = IDS_ERR_PNP_ADDRESS;
            break;
        case 13:
            id = IDS_ERR_NO_HARDWARE;
            break;
        case CONFIG_ERROR_VOLUME:
            id = IDS_ERR_VOLUME;
            break;
        default:
            break;
    }
    CStringW text;
    if (id && text.LoadString(id)) return text;
    // Reached for an unlisted code and also when a listed string cannot be loaded. The number is
    // hexadecimal: 26 would read "1a".
    text.Format(u"Unknown Error %x", static_cast<unsigned>(code));
    return text;
}

// Modal, so the caller goes on only after the user has closed the message.
INT_PTR ShowConfigError(DWORD code, CWnd* parent) {
    ConfigErrorDialog dialog(code, parent);
    return dialog.DoModal();
}

BEGIN_MESSAGE_MAP(ConfigErrorDialog, CDialog)
ON_BN_CLICKED(IDC_ERROR_HELP, OnErrorHelp)
END_MESSAGE_MAP()

BOOL ConfigErrorDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetDlgItemTextW(m_hWnd, IDC_ERROR_TEXT, ConfigErrorText(code_));
    return TRUE;
}

// The error's own help button only shows that it was heard.
void ConfigErrorDialog::OnErrorHelp() {
    CWaitCursor wait;
}

BOOL DriverAboutDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SendDlgItemMessageW(m_hWnd, IDI_DRIVER, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_APPLICATION)), 0);
    // The library's file version from its own version resource; without one the text stays.
    WCHAR path[MAX_PATH] = {};
    if (!::GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH)) return TRUE;
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    if (!size) return TRUE;
    // The fixed information found below points into this block, so the block must live until the
    // text has been formatted.
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(path, 0, size, block.data()) ||
        !::VerQueryValueW(block.data(), u"\\", reinterpret_cast<void**>(&fixed), &length) ||
        !fixed || length < sizeof *fixed)
        return TRUE;
    CStringW text;
    // Each half of the version holds two 16-bit numbers, high word first: 0x00040001 and
    // 0x00000002 would read 4.1.0.2.
    text.Format(u"Tessivox Windows NT Driver Version %u.%u.%u.%u",
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    ::SetDlgItemTextW(m_hWnd, IDC_ABOUT_TEXT, text);
    return TRUE;
}
