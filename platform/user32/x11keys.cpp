// X keysyms to virtual keys, for the keys a program's keyboard interface uses.
#include <X11/keysym.h>
#include <windows.h>

#include "x11display.h"

namespace zel::user::x11 {

unsigned VirtualKeyOfKeysym(unsigned long k) {
    // Both cases give the capital's code, since virtual keys name keys and not characters: XK_c
    // and XK_C both become 'A' + 2, which is 'C'.
    if (k >= XK_a && k <= XK_z) return 'A' + static_cast<unsigned>(k - XK_a);
    if (k >= XK_A && k <= XK_Z) return 'A' + static_cast<unsigned>(k - XK_A);
    // Keypad digits have keysyms of their own outside this range, so they end at 0.
    if (k >= XK_0 && k <= XK_9) return '0' + static_cast<unsigned>(k - XK_0);
    // Both ranges are contiguous: XK_F5 gives VK_F1 + 4, which is VK_F5.
    if (k >= XK_F1 && k <= XK_F12) return VK_F1 + static_cast<unsigned>(k - XK_F1);
    static const struct {
        unsigned long keysym;
        unsigned vk;
    } table[] = {
        {XK_Left, VK_LEFT},
        {XK_Right, VK_RIGHT},
        {XK_Up, VK_UP},
        {XK_Down, VK_DOWN},
        {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},
        {XK_Escape, VK_ESCAPE},
        {XK_Tab, VK_TAB},
        {XK_ISO_Left_Tab, VK_TAB},
        {XK_space, VK_SPACE},
        {XK_Shift_L, VK_LSHIFT},
        {XK_Shift_R, VK_RSHIFT},
        {XK_Control_L, VK_LCONTROL},
        {XK_Control_R, VK_RCONTROL},
        {XK_Alt_L, VK_LMENU},
        {XK_Alt_R, VK_RMENU},
        {XK_Delete, VK_DELETE},
        {XK_BackSpace, VK_BACK},
        {XK_Home, VK_HOME},
        {XK_End, VK_END},
        {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},
        {XK_Insert, VK_INSERT},
    };
    // The keysyms in the table are distinct, so the order of its rows does not matter.
    for (auto& e : table)
        if (e.keysym == k) return e.vk;
    return 0;
}

}  // namespace zel::user::x11
