// Menus built from templates: the MENU (version 0) and MENUEX (version 1) binary formats, in
// memory (LoadMenuIndirect) or as RT_MENU resources of a module (LoadMenu).
#include <cstring>

#include "menu.h"

namespace zel::user::menu {

namespace {

// Reads template fields in order with a lasting failure flag: once a read would pass the end, it
// and all later reads give 0. Callers can therefore read a whole item and test Ok() once.
class Reader {
  public:
    Reader(const uint8_t* base, size_t size) : base_(base), size_(size) {}
    bool Ok() const { return ok_; }
    size_t Pos() const { return pos_; }
    void Seek(size_t pos) { pos_ = pos; }
    // Rounds up from the template's start, not from the memory address: 5 becomes 8, and 8 stays
    // 8.
    void Align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
    uint16_t Word() {
        uint16_t v = 0;
        Take(&v, 2);
        return v;
    }
    uint32_t Dword() {
        uint32_t v = 0;
        Take(&v, 4);
        return v;
    }
    std::u16string Sz() {
        std::u16string s;
        for (;;) {
            char16_t c = Word();
            // A failed read ends the string too, so text without a terminator cannot loop forever.
            if (!ok_ || c == 0) break;
            s.push_back(c);
        }
        return s;
    }

  private:
    void Take(void* out, size_t n) {
        if (!ok_ || pos_ + n > size_) {
            ok_ = false;
            return;
        }
        // Copied bytewise because a field may not be aligned for its type.
        std::memcpy(out, base_ + pos_, n);
        pos_ += n;
    }
    const uint8_t* base_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool ReadItems(Reader& r, HMENU menu, int depth) {
    for (;;) {
        UINT flags = r.Word();
        // A version 0 pop-up entry has no id word; its text follows the flags directly.
        UINT id = (flags & MF_POPUP) ? 0 : r.Word();
        std::u16string text = r.Sz();
        // The top level has depth 0, so menus may nest 32 levels below it before the template is
        // refused.
        if (!r.Ok() || depth > 32) return false;
        bool last = flags & MF_END;
        // MF_END shares its bit with MF_HILITE, so left in place it would highlight the last item.
        flags &= ~MF_END;
        if (flags & MF_POPUP) {
            HMENU sub = NewMenu(true);
            // The recursion consumes the submenu's items up to their own end flag, leaving the
            // reader at the next sibling. A failed submenu is not yet attached to its parent, so
            // it has to be destroyed here.
            if (!ReadItems(r, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuW(menu, flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else if (text.empty() && id == 0 && !(flags & ~MF_END)) {
            // An item with no text, id or flags is how this format writes a separator.
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, flags, id, text.c_str());
        }
        if (last) return true;
    }
}

bool ReadItemsEx(Reader& r, HMENU menu, int depth) {
    for (;;) {
        r.Align4();
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fType = r.Dword();
        info.fState = r.Dword();
        info.wID = r.Dword();
        UINT flags = r.Word();
        std::u16string text = r.Sz();
        // Padding follows the text, before either the help id or the next item.
        r.Align4();
        if (!r.Ok() || depth > 32) return false;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE;
        if (!(info.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))) {
            info.fMask |= MIIM_STRING;
            // Points into the local string, which lives until the insertion at the end of this
            // pass.
            info.dwTypeData = text.data();
        }
        // This word has its own bits: 0x01 marks a pop-up and 0x80 the last item of its level.
        if (flags & 0x01) {
            r.Dword();  // the pop-up's help id
            info.hSubMenu = NewMenu(true);
            info.fMask |= MIIM_SUBMENU;
            if (!ReadItemsEx(r, info.hSubMenu, depth + 1)) {
                DestroyMenu(info.hSubMenu);
                return false;
            }
        }
        InsertMenuItemW(menu, static_cast<UINT>(-1), TRUE, &info);
        if (flags & 0x80) return true;
    }
}

HMENU FromTemplate(const void* data, size_t size) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Reader r(static_cast<const uint8_t*>(data), size);
    uint16_t version = r.Word();
    uint16_t offset = r.Word();
    if (!r.Ok() || version > 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The offset counts from the end of the 4-byte header. An offset of 4 starts reading at byte
    // 8, skipping a help id.
    r.Seek(4 + offset);
    HMENU menu = NewMenu(false);
    bool ok = version == 0 ? ReadItems(r, menu, 0) : ReadItemsEx(r, menu, 0);
    if (!ok) {
        // Destroying the root also frees the submenus attached so far. The error is set afterwards
        // so that the cleanup cannot replace it.
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return menu;
}

// A template given in memory carries no size: reading stops at its end flags.
constexpr size_t kUnbounded = size_t{1} << 30;

// The finder supplies the A or W resource lookup; the rest is the same for both. The resource's
// size bounds the reader, unlike for templates in memory.
template <class Str, class Find>
HMENU FromResource(HINSTANCE instance, Str name, Find find) {
    HRSRC res = find(instance, name);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(instance, res);
    if (!data) return nullptr;
    return FromTemplate(LockResource(data), SizeofResource(instance, res));
}

}  // namespace

}  // namespace zel::user::menu

using namespace zel::user::menu;

extern "C" {

// Both variants share one reader because template text is 16-bit in either case.
HMENU WINAPI LoadMenuIndirectA(const MENUTEMPLATEA* tmpl) {
    return FromTemplate(tmpl, kUnbounded);
}

HMENU WINAPI LoadMenuIndirectW(const MENUTEMPLATEW* tmpl) {
    return FromTemplate(tmpl, kUnbounded);
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
    return FromResource(instance, name, [](HINSTANCE h, LPCSTR n) {
        return FindResourceA(h, n, MAKEINTRESOURCEA(4));
    });
}

HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    return FromResource(instance, name, [](HINSTANCE h, LPCWSTR n) {
        return FindResourceW(h, n, MAKEINTRESOURCEW(4));
    });
}

}  // extern "C"
