// System services shared inside user32: the registered name table and the beep log.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace zel::user {

// Registered window messages and clipboard formats share one table of names (0xC000 and up),
// compared without case. 0 for an empty name.
UINT RegisterName(const std::u16string& name);
bool RegisteredName(UINT atom, std::u16string* name);
// The clipboard's owner window is being destroyed: it renders what it promised.
void ClipboardOwnerDestroying(HWND hwnd);

ZEL_API std::vector<UINT> BeepLog();
ZEL_API void ClearBeepLog();

}  // namespace zel::user
