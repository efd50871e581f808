// The main dialog's commands and the dialogs and pages they reach, through the functions below.
#pragma once
#include <afxwin.h>

#include "zeledit.h"

// Opens the editor's help file "zeledit.hlp" beside the program with a WinHelp command.
ZELEDIT_API BOOL EditorHelp(UINT command, ULONG_PTR data);

// The digital effects dialog (with its caption) and the daughterboard effects dialog.
ZELEDIT_API void ShowEffectsDialog(CWnd* parent, LPCSTR caption);
ZELEDIT_API void ShowDaughterFxDialog(CWnd* parent);
// The quick view of the hub's current program (kind 3), keymap (1) or sample header (2).
ZELEDIT_API void ShowQuickView(CWnd* parent, int kind);
// The copy layer dialog: mode 1 copies to, 0 from; true on OK with the side (0 synthesizer,
// 1 scratch bank), the program id and the layer position chosen.
ZELEDIT_API bool AskCopyLayer(CWnd* parent, int mode, int* side, int* program, int* layer);
// The sample slot dialog for a WAV file of `channels` channels: true on OK with the left and
// the right slot (-1 for none).
ZELEDIT_API bool AskSampleSlots(CWnd* parent, LPCSTR path, int channels, int* left, int* right);
// The Keymap page: reloads its external samples' information, redraws, refreshes its sample
// header display, refills its keymap box; the Layer page refills its keymap box.
ZELEDIT_API void KeymapPageRefreshWaves(CZelEditDlg* hub);
ZELEDIT_API void KeymapPageRedraw(CZelEditDlg* hub);
ZELEDIT_API void KeymapPageRefreshSampleHdr(CZelEditDlg* hub);
ZELEDIT_API void RefillKeymapBoxes(CZelEditDlg* hub);
// The Patch page redraws its program after a layer was copied.
ZELEDIT_API void PatchPageRefresh(CZelEditDlg* hub);
// The Patch page's context layer: the layer the layer fader's menu was opened on.
ZELEDIT_API int PatchPageContextLayer(CZelEditDlg* hub);
