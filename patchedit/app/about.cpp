/*
 * Shows version details gathered from three places: the string table and fixed version of the
 * editor's DLL, the file of the API library, and the version words held by the main dialog.
 * Version blocks are read from files into byte vectors, and an empty vector stands for any
 * failure, so missing data just leaves a field alone. While the box is open the main dialog's help
 * context points at it, and both ways of closing set it back to 0.
 */
#include "about.h"

#include <stdio.h>

#include <vector>

#include "dialogsrc.h"

namespace {

constexpr DWORD kAboutHelp = 38;

// The editor's version block lives with its resources.
HMODULE EditorModule() {
    return GetModuleHandleA("zeledit.dll");
}

std::vector<BYTE> VersionBlock(LPCSTR path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) block.clear();
    return block;
}

// A null module makes GetModuleFileNameA name the running program, so when the editor's DLL is not
// loaded the program's own version block is read.
std::vector<BYTE> ModuleVersionBlock(HMODULE module) {
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(module, path, sizeof path)) return {};
    return VersionBlock(path);
}

// "%2x.%02x" of the version word's high and low byte: 0x0104 reads " 1.04".
CStringA SynthVersion(WORD version) {
    char text[16];
    snprintf(text, sizeof text, "%2x.%02x", version >> 8, version & 0xFF);
    return text;
}

}  // namespace

// On failure it returns false and leaves text untouched. Any value of which other than
// VERSION_OF_API means the editor.
bool GetVersionText(int which, LPSTR text, UINT length) {
    std::vector<BYTE> block;
    if (which == VERSION_OF_API) {
        // Loaded by name and asked for its file, as any program would find it.
        HMODULE api = LoadLibraryA("ZELCOM32.DLL");
        if (!api) return false;
        char path[MAX_PATH] = {};
        // The path is taken before FreeLibrary, after which the handle may no longer be valid. The
        // version block is then read from the file and does not need the library loaded.
        DWORD got = GetModuleFileNameA(api, path, sizeof path);
        FreeLibrary(api);
        if (!got) return false;
        block = VersionBlock(path);
    } else {
        block = ModuleVersionBlock(EditorModule());
    }
    // VerQueryValueA sets this to point into block, so block must outlive its use.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (block.empty() ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &size) || !fixed ||
        size < sizeof *fixed)
        return false;
    char version[64];
    snprintf(version, sizeof version, "%1d.%1d.%1d.%1d",
             static_cast<int>(HIWORD(fixed->dwFileVersionMS)),
             static_cast<int>(LOWORD(fixed->dwFileVersionMS)),
             static_cast<int>(HIWORD(fixed->dwFileVersionLS)),
             static_cast<int>(LOWORD(fixed->dwFileVersionLS)));
    // Cuts the text to fit and terminates it. With a length of 0 nothing is written, yet the
    // result is still true.
    if (length > 0) lstrcpynA(text, version, static_cast<int>(length));
    return true;
}

CZelAboutDlg::CZelAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

BOOL CZelAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CZelEditDlg* hub = ZelEditApp()->m_mainDialog;

    // Centred on the main window's client size, never closer than 10 to the screen's corner.
    CRect own, client;
    GetWindowRect(&own);
    if (hub && hub->m_hWnd) hub->GetClientRect(&client);
    // A dialog larger than the client area gives a negative offset: widths of 300 and 400 give
    // -50, which becomes 10.
    int x = (client.Width() - own.Width()) / 2, y = (client.Height() - own.Height()) / 2;
    if (x < 0) x = 10;
    if (y < 0) y = 10;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOW);

    // A field whose string the version block lacks stays as the template has it.
    std::vector<BYTE> block = ModuleVersionBlock(EditorModule());
    WORD* translation = nullptr;
    UINT size = 0;
    if (!block.empty() &&
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &size) &&
        translation && size >= 4) {
        char prefix[40];
        // The first language and code page pair names the string table: 0x0409 and 0x04E4 give
        // "\StringFileInfo\040904E4\". Four bytes are required above because the pair is two
        // words.
        snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", translation[0],
                 translation[1]);
        const struct {
            int id;
            const char* key;
        } fields[] = {
            {IDC_ABOUT_DESCRIPTION, "FileDescription"}, {IDC_ABOUT_VERSION, "FileVersion"},
            {IDC_ABOUT_BUILD_DATE, "BuildDate"},        {IDC_ABOUT_COPYRIGHT, "LegalCopyright"},
            {IDC_ABOUT_COMMENTS, "Comments"},           {IDC_ABOUT_SPECIAL, "SpecialBuild"},
            {IDC_ABOUT_PRIVATE, "PrivateBuild"},        {IDC_ABOUT_TRADEMARKS, "LegalTrademarks"},
        };
        for (const auto& field : fields) {
            char* value = nullptr;
            UINT length = 0;
            CStringA key = CStringA(prefix) + field.key;
            if (!VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&value), &length) ||
                !value)
                continue;
            CStringA text = value;
            // The template's own text serves as the label here, so the version is added after it
            // instead of replacing it.
            if (field.id == IDC_ABOUT_VERSION) {
                char label[64] = {};
                GetDlgItemText(IDC_ABOUT_VERSION, label, sizeof label);
                text = CStringA(label) + " " + text;
            }
            SetDlgItemText(field.id, text);
        }
    }

    // Without the main dialog these fields keep the template's text, and there is no help context
    // to set.
    if (hub) {
        SetDlgItemText(IDC_ABOUT_FIRMWARE, SynthVersion(hub->m_version.Firmware));
        SetDlgItemText(IDC_ABOUT_DATABASE, SynthVersion(hub->m_version.Database));
        SetDlgItemText(IDC_ABOUT_SOUND_ROM, SynthVersion(hub->m_version.SoundRom));
        hub->m_helpContext = kAboutHelp;
    }
    char dll[64] = {};
    if (GetVersionText(VERSION_OF_API, dll, sizeof dll))
        SetDlgItemText(IDC_ABOUT_DLL, CStringA(" ") + dll);
    return TRUE;
}

// OnCancel resets the help context as well, since Escape and the close box end the dialog without
// passing through here.
void CZelAboutDlg::OnOK() {
    if (CZelEditDlg* hub = ZelEditApp()->m_mainDialog) hub->m_helpContext = 0;
    CDialog::OnOK();
}

void CZelAboutDlg::OnCancel() {
    if (CZelEditDlg* hub = ZelEditApp()->m_mainDialog) hub->m_helpContext = 0;
    CDialog::OnCancel();
}

void CZelEditDlg::OnAbout() {
    // The dialog can live on the stack because DoModal returns only after it has closed.
    CZelAboutDlg dialog(this);
    dialog.DoModal();
}
