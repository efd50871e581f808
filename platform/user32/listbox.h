// What the list box and the combo box built on it share inside user32.
#pragma once
#include "wm.h"

namespace zel::user {

LRESULT CALLBACK ListBoxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// A combo box's drop-down list tells its combo box that the user ended a drop: a button
// released over an item (chosen) or a click outside the list (cancelled).
void ComboListEnded(HWND combo, bool chosen);

}  // namespace zel::user
