// A parent window for the editor's custom controls that keeps every WM_COMMAND it receives.
#pragma once
#include <afxwin.h>

#include <math.h>

#include <utility>
#include <vector>

struct Command {
    WORD low;
    WORD code;
    HWND from;
    bool operator==(const Command& o) const {
        return low == o.low && code == o.code && from == o.from;
    }
};

class CCommandHost : public CWnd {
  public:
    std::vector<Command> commands;
    // What the parent reads back while a notification is being handled, like a real page.
    std::function<void(const Command&)> onCommand;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        Command c{LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)};
        commands.push_back(c);
        if (onCommand) onCommand(c);
        return TRUE;
    }
};

// Dialog units in pixels, halves upwards, as the controls scale them.
inline int UnitX(double x) {
    return static_cast<int>(floor(x * LOWORD(GetDialogBaseUnits()) / 8.0 + 0.5));
}
inline int UnitY(double y) {
    return static_cast<int>(floor(y * HIWORD(GetDialogBaseUnits()) / 16.0 + 0.5));
}
