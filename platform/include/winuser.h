/* user32: the window system. */
#pragma once
#include <windef.h>
#include <zel/winuser_text.h>
#include <zel/winuser_resource.h>
#include <zel/winuser_drawtext.h>
