/* user32: the window system. */
#pragma once
#include <windef.h>
#include <zel/winuser_text.h>
#include <zel/winuser_resource.h>
#include <zel/winuser_rect.h>
#include <zel/winuser_window.h>
#include <zel/winuser_message.h>
#include <zel/winuser_input.h>
#include <zel/winuser_system.h>
#include <zel/winuser_paint.h>
#include <zel/winuser_drawtext.h>
#include <zel/winuser_dialog.h>
#include <zel/winuser_button.h>
#include <zel/winuser_edit.h>
#include <zel/winuser_scroll.h>
#include <zel/winuser_listbox.h>
#include <zel/winuser_menu.h>
