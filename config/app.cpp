/*
 * The configuration library's application object and its three exports. The user-mode driver
 * loads the library for one call of Configure, Install or Remove, so every call starts from
 * cleared card records and the registry.
 */
#include <mmsystem.h>

#include "resource.h"
#include "sheet.h"

namespace {

// The manufacturer identifier in the capabilities of the card's MIDI devices.
constexpr WORD kCardManufacturer = 21;
const WCHAR kService[] = ZEL_SERVICE_NAME;

ConfigApp theApp;

// Opens every MIDI output of the card, last first; false when one is held by a program.
bool CardDevicesFree() {
    UINT count = midiOutGetNumDevs();
    for (UINT i = count; i-- > 0;) {
        MIDIOUTCAPSW caps{};
        if (midiOutGetDevCapsW(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        if (caps.wMid != kCardManufacturer) continue;
        HMIDIOUT out = nullptr;
        if (midiOutOpen(&out, i, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
        midiOutClose(out);
    }
    return true;
}

}  // namespace

ConfigApp& TheConfigApp() {
    return theApp;
}

BEGIN_MESSAGE_MAP(ConfigApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

ConfigApp::ConfigApp() : CWinApp(u"zelcfg") {}

// The framework named a help file after the module; the library's is "zelvanor.hlp", found
// where Windows looks for help files. The framework's string is the C library's to free.
BOOL ConfigApp::InitInstance() {
    free(const_cast<WCHAR*>(m_pszHelpFilePath));
    static const WCHAR kHelpFile[] = u"zelvanor.hlp";
    auto* copy = static_cast<WCHAR*>(malloc(sizeof kHelpFile));
    if (!copy) return FALSE;
    memcpy(copy, kHelpFile, sizeof kHelpFile);
    m_pszHelpFilePath = copy;
    for (CardRecord& card : Cards) card = CardRecord{};
    return TRUE;
}

int ConfigApp::ExitInstance() {
    free(const_cast<WCHAR*>(m_pszHelpFilePath));
    m_pszHelpFilePath = nullptr;
    return CWinApp::ExitInstance();
}

void ConfigApp::OnHelp() {
    if (OpenSheet) OpenSheet->OnSheetHelp();
}

// Opens the help file; a request that fails says so.
void ConfigApp::ShowHelp(HWND owner, UINT command, DWORD_PTR data) {
    if (!::WinHelpW(owner, m_pszHelpFilePath, command, data))
        AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
}

LONG ConfigApp::Configure(HWND parent) {
    Installing = FALSE;
    DrvCreateServicesNode(kService, SOUND_KERNEL_MODE_DRIVER_TYPE, &Node, FALSE);
    CountCardKeys(&Node, &CardCount);
    if (!CardDevicesFree()) {
        AfxMessageBox(IDS_DEVICE_BUSY);
        DrvCloseServiceManager(&Node);
        return 0;
    }
    DWORD cards = CardCount < ZEL_MAX_CARDS ? CardCount : ZEL_MAX_CARDS;
    for (DWORD i = 0; i < cards; ++i) {
        Cards[i].Index = i;
        ReadCardRecord(&Node, Cards[i]);
        Cards[i].Flags = CARD_CONFIGURED;
    }
    LONG result;
    {
        CTvProperties sheet(Cards, cards, IDS_CONFIG_CAPTION, CWnd::FromHandle(parent));
        for (DWORD i = 0; i < cards; ++i) sheet.AddCardPage(i);
        OpenSheet = &sheet;
        sheet.DoModal();
        result = sheet.Result;
        OpenSheet = nullptr;
    }
    DrvCloseServiceManager(&Node);
    return result;
}

LONG ConfigApp::Install(HWND parent) {
    Installing = TRUE;
    DrvCreateServicesNode(kService, SOUND_KERNEL_MODE_DRIVER_TYPE, &Node, FALSE);
    CountCardKeys(&Node, &CardCount);
    LONG result = AddCard(parent, CardCount);
    DrvCloseServiceManager(&Node);
    return result;
}

LONG ConfigApp::Remove(HWND) {
    DrvCreateServicesNode(kService, SOUND_KERNEL_MODE_DRIVER_TYPE, &Node, FALSE);
    LONG result;
    if (IsDriverRunning(&Node))
        result = DrvRemoveDriver(&Node);
    else
        result = DeleteDriverService(&Node) ? 1 : 0;  // a failed delete is not "removed"
    DrvCloseServiceManager(&Node);
    return result;
}

LONG ConfigApp::AddCard(HWND parent, DWORD index) {
    if (index >= ZEL_MAX_CARDS) return 0;  // the driver serves three cards
    CardRecord& record = Cards[index];
    DefaultCardRecord(record, index);
    DWORD number = 0;
    if (HKEY key = CreateCardKey(kService, &number)) RegCloseKey(key);
    CountCardKeys(&Node, &CardCount);
    if (CardCount == 0) return 0;

    CTvProperties sheet(Cards, CardCount, IDS_INSTALL_CAPTION, CWnd::FromHandle(parent));
    sheet.AddCardPage(index);
    CTvProperties* outer = OpenSheet;
    OpenSheet = &sheet;
    sheet.DoModal();
    OpenSheet = outer;
    LONG result = sheet.Result;

    if (!sheet.ClosedWithOk) {
        DeleteCardKey(kService, number);
        // A failed apply left the driver stopped; the cards that remain get it back.
        DWORD remaining = 0;
        if (result != 0 && CountCardKeys(&Node, &remaining) == ERROR_SUCCESS && remaining > 0)
            ReloadDriver(kService, &Node);
        return result;
    }
    if (result != 0) {
        WriteCardValue(&Node, index, SOUND_REG_LOADTYPE, 0);
        return result;
    }
    if (CardCount == 1) {
        OutputDebugStringA("Config(INSTALL) - Calling DrvRemoveDriver()\n");
        DrvRemoveDriver(&Node);
    } else {
        DeleteCardKey(kService, number);
    }
    return 0;
}

LONG ConfigApp::ApplyCard(CardRecord& record, HWND parent) {
    DWORD kept = record.Flags & ~0xFFFFu;
    WriteCardRecord(&Node, record);
    BOOL ok = ReloadDriver(kService, &Node);
    if (IsDriverRunning(&Node)) {
        if (ok) {
            record.LoadType = 1;
            record.Flags = CARD_CONFIGURED | kept;
            return 2;
        }
        record.Flags = CARD_RELOAD_FAILED | kept;
        return -1;
    }
    ReadCardValue(&Node, record.Index, SOUND_REG_CONFIGERROR, &record.ConfigError);
    record.Flags |= CARD_START_FAILED;
    ShowConfigError(record.ConfigError, CWnd::FromHandle(parent));
    return -1;
}

// Removes the last card key with the driver stopped (so that its volatile device list is
// gone), then restarts the driver for the cards that remain. Only a removal after which the
// driver runs again counts as done.
LONG ConfigApp::RemoveLastCard(HWND parent) {
    StopDriverService(&Node);
    BOOL deleted = CardCount > 0 && DeleteCardKeyAt(kService, CardCount - 1);
    CountCardKeys(&Node, &CardCount);
    BOOL reloaded = ReloadDriver(kService, &Node);
    if (deleted && reloaded && IsDriverRunning(&Node)) return 2;
    DWORD code = ConfigErrorBus;
    if (deleted && CardCount > 0) ReadCardValue(&Node, 0, SOUND_REG_CONFIGERROR, &code);
    if (code == CONFIG_ERROR_NONE) code = ConfigErrorBus;
    ShowConfigError(code, CWnd::FromHandle(parent));
    return -1;
}

extern "C" ZEL_API LONG APIENTRY Configure(HWND parent) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return theApp.Configure(parent);
}

extern "C" ZEL_API LONG APIENTRY Install(HWND parent) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    LONG result = theApp.Install(parent);
    theApp.Installing = FALSE;
    return result;
}

extern "C" ZEL_API LONG APIENTRY Remove(HWND parent) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return theApp.Remove(parent);
}
