// The dialog manager's internals, shared by the files of the dialog class, dialog creation,
// keyboard navigation and message boxes.
#pragma once
#include <memory>
#include <vector>

#include "wm.h"

// Button and static messages the dialog manager sends to its controls (the controls' own
// headers define them too, with the same values).
#ifndef BM_GETCHECK
#define BM_GETCHECK 0x00F0
#endif
#ifndef BM_SETCHECK
#define BM_SETCHECK 0x00F1
#endif
#ifndef BM_SETSTYLE
#define BM_SETSTYLE 0x00F4
#endif
#ifndef BM_CLICK
#define BM_CLICK 0x00F5
#endif
#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x00000000L
#endif
#ifndef BS_DEFPUSHBUTTON
#define BS_DEFPUSHBUTTON 0x00000001L
#endif
#ifndef BS_GROUPBOX
#define BS_GROUPBOX 0x00000007L
#endif
#ifndef SS_ICON
#define SS_ICON 0x00000003L
#endif
#ifndef SS_NOPREFIX
#define SS_NOPREFIX 0x00000080L
#endif
#ifndef STM_SETICON
#define STM_SETICON 0x0170
#endif
#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif
#ifndef EM_SETSEL
#define EM_SETSEL 0x00B1
#endif

namespace zel::user::dialog {

struct State {
    bool ansi = false;      // the dialog procedure takes ANSI text
    HFONT font = nullptr;   // the template font, or null for the system font
    bool ownsFont = false;  // made from the template: deleted with the dialog
    SIZE baseUnits{};       // horizontal and vertical dialog base units
    HWND savedFocus = nullptr;
    UINT defId = 0;          // DM_SETDEFID, 0 when none was set
    UINT templateDefId = 0;  // the default push button the template made
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND disabledOwner = nullptr;  // re-enabled when a modal dialog ends
};

// The state of a dialog window (lock not needed), or null when hwnd is not a dialog.
std::shared_ptr<State> StateOf(HWND hwnd);

// Average character width and height of a font, as dialog units measure them.
SIZE BaseUnitsOf(HFONT font);

// Moves the focus to a control of the dialog, moving the default push button along and
// selecting an edit control's text.
void FocusControl(HWND dlg, HWND control);

// The controls of a dialog in tab order, looking through nested control parents
// (WS_EX_CONTROLPARENT children) rather than at them; visible and enabled ones only.
std::vector<HWND> Controls(HWND dlg);
// The answer of a control to WM_GETDLGCODE.
UINT DlgCode(HWND control, WPARAM vk = 0, const MSG* msg = nullptr);

// The control holding the focus inside dlg (null when the focus is elsewhere).
HWND FocusInside(HWND dlg);

// Creates a dialog from a template in memory.
HWND CreateFromTemplate(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc,
                        LPARAM param, bool ansi, bool modal);
// Runs the modal loop of a dialog created for it; returns its EndDialog result.
INT_PTR RunModal(HWND dlg, HWND owner);
// The owner a modal dialog gets from the parent a caller passes.
HWND ModalOwner(HWND parent);

}  // namespace zel::user::dialog
