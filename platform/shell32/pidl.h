// The shell's item identifier lists. The shell hands out three kinds: the desktop (the empty
// list), the computer (the folder holding the drives) and a file-system folder, one item
// holding its full path. Lists come from the task allocator, as callers free them with it.
#pragma once
#include <shlobj.h>

#include <string>

namespace zel::shell {

enum class ItemKind { Desktop, Computer, Folder, Unknown };

struct Item {
    ItemKind kind = ItemKind::Unknown;
    std::u16string path;  // a folder's full path
};

// What a list names; Unknown for a null list or one the shell did not make.
Item ReadItem(LPCITEMIDLIST pidl);
// A new list naming the item, or null when memory runs out.
LPITEMIDLIST MakeItem(const Item& item);

}  // namespace zel::shell
