// Property sheet pages: the handle a program gets from CreatePropertySheetPage, holding its
// copy of the page record, and the page's child dialog once it has been shown.
#pragma once
#include <prsht.h>

#include <string>
#include <vector>

struct _PSP {
    std::vector<uint8_t> record;  // the caller's record, all dwSize bytes of it
    bool ansi = false;
    std::u16string templateName;  // a named template; empty for an ordinal or a template in memory
    std::u16string title;         // PSP_USETITLE's title
    HWND hwnd = nullptr;          // the page's dialog, made on first activation
    bool changed = false;         // PSM_CHANGED since the last apply

    const PROPSHEETPAGEW& Page() const {
        return *reinterpret_cast<const PROPSHEETPAGEW*>(record.data());
    }
};

namespace zel::comctl {

// False for a handle that is not a live page.
bool IsPage(HPROPSHEETPAGE page);
// Loads the page's template and creates its dialog as a child of the sheet, hidden; runs the
// page callback's PSPCB_CREATE first. False when the page cannot be made.
bool CreatePageWindow(HPROPSHEETPAGE page, HWND sheet);
// The page's template: its caption (the tab's text unless PSP_USETITLE) and size in dialog
// units. False when the template cannot be read.
bool PageTemplate(HPROPSHEETPAGE page, std::u16string* caption, SIZE* size, WORD* id);
// The text of the page's tab.
std::u16string PageTitle(HPROPSHEETPAGE page);

}  // namespace zel::comctl
