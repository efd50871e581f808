// Builds dialog templates in memory for tests, in the binary form resources hold, and pumps a
// modeless dialog's messages the way a program's loop does.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "zel/testing.h"

namespace dlgtest {

class Template {
  public:
    // A DLGTEMPLATE (or DLGTEMPLATEEX) header; a non-empty face adds DS_SETFONT.
    Template(DWORD style, short x, short y, short cx, short cy, const std::u16string& title = u"",
             const std::u16string& face = u"", WORD points = 8, bool extended = false,
             const std::u16string& cls = u"")
        : extended_(extended) {
        if (!face.empty()) style |= DS_SETFONT;
        if (extended) {
            Word(1), Word(0xFFFF), Dword(0), Dword(0), Dword(style);
        } else {
            Dword(style), Dword(0);
        }
        countAt_ = bytes_.size();
        Word(0);
        Word(x), Word(y), Word(cx), Word(cy);
        Word(0);  // no menu
        if (cls.empty()) {
            Word(0);
        } else {
            Sz(cls);
        }
        Sz(title);
        if (!face.empty()) {
            Word(points);
            if (extended) Word(FW_NORMAL), Byte(0), Byte(1);
            Sz(face);
        }
    }

    // A control with a predefined class atom (0x80 BUTTON ... 0x85 COMBOBOX) or a class name;
    // creation data is given whole, starting with its WORD size (which counts itself in a
    // DLGTEMPLATE and only the bytes after it in a DLGTEMPLATEEX).
    Template& Item(WORD atom, const std::u16string& cls, const std::u16string& text, WORD id,
                   DWORD style, short x, short y, short cx, short cy,
                   const std::vector<uint8_t>& data = {}) {
        while (bytes_.size() % 4) bytes_.push_back(0);
        style |= WS_CHILD | WS_VISIBLE;
        if (extended_) {
            Dword(0), Dword(0), Dword(style);
        } else {
            Dword(style), Dword(0);
        }
        Word(x), Word(y), Word(cx), Word(cy);
        if (extended_) {
            Dword(id);
        } else {
            Word(id);
        }
        if (atom) {
            Word(0xFFFF), Word(atom);
        } else {
            Sz(cls);
        }
        Sz(text);
        if (data.empty()) Word(0);  // otherwise the data starts with its own size
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        WORD count;
        memcpy(&count, bytes_.data() + countAt_, 2);
        ++count;
        memcpy(bytes_.data() + countAt_, &count, 2);
        return *this;
    }
    Template& Button(const std::u16string& text, WORD id, DWORD style, short x, short y,
                     short cx = 40, short cy = 14) {
        return Item(0x80, u"", text, id, style, x, y, cx, cy);
    }
    Template& Control(const std::u16string& cls, const std::u16string& text, WORD id, DWORD style,
                      short x, short y, short cx = 40, short cy = 14) {
        return Item(0, cls, text, id, style, x, y, cx, cy);
    }

    LPCDLGTEMPLATEW Get() const {
        copy_.assign((bytes_.size() + 3) / 4, 0);
        memcpy(copy_.data(), bytes_.data(), bytes_.size());
        return reinterpret_cast<LPCDLGTEMPLATEW>(copy_.data());
    }

  private:
    void Byte(uint8_t b) { bytes_.push_back(b); }
    void Word(WORD w) { bytes_.push_back(w & 0xFF), bytes_.push_back(w >> 8); }
    void Dword(DWORD d) { Word(LOWORD(d)), Word(HIWORD(d)); }
    void Sz(const std::u16string& s) {
        for (char16_t c : s) Word(c);
        Word(0);
    }

    bool extended_;
    size_t countAt_ = 0;
    std::vector<uint8_t> bytes_;
    mutable std::vector<DWORD> copy_;
};

// Runs the queue through IsDialogMessage for the dialog, as a modeless dialog's program does.
inline void PumpDialog(HWND dlg) {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (!IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

inline INT_PTR CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace dlgtest
