// The up-down control: two arrow buttons that step a 32-bit position through a range (which
// may run downwards: the default range is 100..0, so "up" decreases), optionally wrapping,
// optionally mirrored as a number in a buddy window. Each step asks the parent first
// (UDN_DELTAPOS, whose delta the parent may rewrite or veto), then reports the position with
// WM_VSCROLL/WM_HSCROLL; holding a button or an arrow key repeats the step, growing by the
// acceleration table with the time held on the machine clock.
#include <algorithm>
#include <climits>
#include <vector>

#include "common.h"

namespace zel::comctl {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// The first repeat waits longer than the later ones, so a short click makes a single step:
// WM_LBUTTONDOWN starts the timer with this delay, and WM_TIMER restarts it with kRepeatMs.
constexpr UINT kFirstRepeatMs = 500;
constexpr UINT kRepeatMs = 100;
// Both properties sit on the buddy window itself: its former window procedure, and the control it
// serves. BuddyProc looks them up by window, so it needs no table of its own.
const WCHAR kBuddyProcProp[] = u"ZelUpDownBuddyProc";
const WCHAR kBuddyOwnerProp[] = u"ZelUpDownBuddyOwner";

enum class Held { None, Up, Down };

// State of one control. pos stays between the smaller and the larger of low and high: setting a
// range or a position clamps it, a step clamps or wraps it, and ReadBuddy refuses text outside the
// range.
struct UpDown {
    int low = 100, high = 0;  // UDM_SETRANGE's minimum and maximum, as given
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    // Seconds held and the increment from then on, in rising order of time. With these defaults a
    // hold of 1999 ms steps by 1, one of 2000 ms by 5 and one of 5000 ms by 20.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    Held held = Held::None;  // the arrow pressed by the mouse
    // Kept apart from held, so arrow keys neither paint a button as pressed nor satisfy the
    // timer's test; key repeats come from the keyboard's own WM_KEYDOWN messages.
    bool keyHeld = false;    // an arrow key is down in the buddy or the control
    // Tick count at the start of the hold, shared by mouse and keys. The elapsed time is an
    // unsigned difference, so it stays right when the 32-bit counter wraps to zero during a hold.
    DWORD heldSince = 0;
};

// The pointer is good only while the window lives. Code that calls out to the parent or the buddy
// fetches it again afterwards and tests for null, because the callee may have destroyed the
// control.
UpDown* Of(HWND hwnd) {
    return StateOf<UpDown>(hwnd);
}

bool Horizontal(HWND hwnd) {
    return StyleOf(hwnd) & UDS_HORZ;
}

// low may be the larger bound, so range checks go through this and Highest. Only the direction of
// a step looks at low and high as given.
int Lowest(const UpDown& u) {
    return std::min(u.low, u.high);
}
int Highest(const UpDown& u) {
    return std::max(u.low, u.high);
}

// The buddy's text for a position: decimal with thousands separators unless asked not to, or
// hexadecimal in base 16.
std::u16string Format(HWND hwnd, const UpDown& u, int value) {
    char buf[32];
    // Hexadecimal shows the raw 32 bits without a sign: 255 gives "0x00FF" and -1 gives
    // "0xFFFFFFFF", which Parse turns back into -1.
    if (u.base == 16) {
        wsprintfA(buf, "0x%04X", static_cast<unsigned>(value));
        std::u16string out;
        for (const char* c = buf; *c; ++c) out.push_back(static_cast<char16_t>(*c));
        return out;
    }
    // Widened before the sign is removed, since the magnitude of INT_MIN does not fit in an int.
    long long v = value;
    bool negative = v < 0;
    unsigned long long magnitude = negative ? static_cast<unsigned long long>(-v) : v;
    std::u16string digits;
    int n = 0;
    bool separate = !(StyleOf(hwnd) & UDS_NOTHOUSANDS);
    // Digits are put in front, lowest first, with a comma before the 4th, 7th and 10th. For 1234
    // the string grows "4", "34", "234", ",234", "1,234". The test comes at the end so that zero
    // still yields "0".
    do {
        if (separate && n && n % 3 == 0) digits.insert(digits.begin(), u',');
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++n;
    } while (magnitude);
    if (negative) digits.insert(digits.begin(), u'-');
    return digits;
}

// Reads a buddy's number; false when the text is not one.
bool Parse(const UpDown& u, const std::u16string& text, int* out) {
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    // A sign is read only in decimal; in base 16 it ends the number and makes the text invalid.
    if (u.base == 10 && i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (u.base == 16 && i + 1 < text.size() && text[i] == u'0' &&
        (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    long long value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (u.base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (u.base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else if (u.base == 10 && c == u',' && any) {
            // Commas are skipped wherever they follow a digit, without checking the grouping, so
            // "1,234" and "12,34" both read as 1234. A leading comma is refused.
            continue;
        } else {
            break;
        }
        value = value * u.base + digit;
        // Testing after each digit keeps value far below the limit of long long however long the
        // text is. The bound is 32 bits unsigned so that the full hexadecimal range passes;
        // decimal gets a narrower check below.
        if (value > 0xFFFFFFFFLL) return false;
        any = true;
    }
    while (i < text.size() && text[i] == u' ') ++i;
    // There must be at least one digit and nothing but spaces after the number: "0x" alone and
    // "12a" both fail.
    if (!any || i != text.size()) return false;
    if (u.base == 16) {
        *out = static_cast<int>(static_cast<unsigned>(value));
        return true;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int>(value);
    return true;
}

bool ShowsInBuddy(HWND hwnd, const UpDown& u) {
    // IsWindow is asked each time because the buddy may be destroyed while the control still holds
    // its handle.
    return u.buddy && IsWindow(u.buddy) && (StyleOf(hwnd) & UDS_SETBUDDYINT);
}

void ShowInBuddy(HWND hwnd, const UpDown& u) {
    if (ShowsInBuddy(hwnd, u)) SetWindowTextW(u.buddy, Format(hwnd, u, u.pos).c_str());
}

// Takes the position from the buddy's text when that is a number in range. False when the
// text is not a valid position.
bool ReadBuddy(HWND hwnd, UpDown& u) {
    // With no buddy showing the number, the stored position is the only one there is, so this
    // counts as success. On failure pos keeps its last good value.
    if (!ShowsInBuddy(hwnd, u)) return true;
    int value;
    if (!Parse(u, TextOf(u.buddy), &value) || value < Lowest(u) || value > Highest(u)) return false;
    u.pos = value;
    return true;
}

int Clamp(const UpDown& u, int v) {
    return std::clamp(v, Lowest(u), Highest(u));
}

// The increment for a step taken after holding for `held` milliseconds.
int Increment(const UpDown& u, DWORD held) {
    int inc = 1;
    // The last entry whose time has been reached wins, which is why the table has to be in rising
    // order of nSec. The product is taken in 64 bits so that large seconds cannot overflow; if no
    // entry qualifies, the step is 1.
    for (const UDACCEL& a : u.accel)
        if (static_cast<unsigned long long>(a.nSec) * 1000 <= held) inc = static_cast<int>(a.nInc);
    return inc;
}

void Scroll(HWND hwnd, const UpDown& u, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    // The message carries just the low 16 bits of the position: 70000 arrives as 4464. A parent
    // with a wider range has to ask with UDM_GETPOS32.
    SendMessageW(parent, Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(u.pos)), reinterpret_cast<LPARAM>(hwnd));
}

// One step up (towards the range's maximum) or down.
void Step(HWND hwnd, bool up) {
    UpDown* u = Of(hwnd);
    if (!u) return;
    // Picks up what the user typed in the buddy. The result is ignored on purpose of continuing:
    // unusable text leaves the old position, and the step starts from there.
    ReadBuddy(hwnd, *u);
    int delta = Increment(*u, GetTickCount() - u->heldSince) * (up ? 1 : -1);
    // In a descending range the maximum is the smaller number. With the default 100..0, up from 50
    // gives a delta of -1 and leads to 49.
    if (u->high < u->low) delta = -delta;
    NMUPDOWN nm{};
    nm.iPos = u->pos;
    nm.iDelta = delta;
    // The parent hears of every step, even one the range will stop.
    if (!Notify(hwnd, UDN_DELTAPOS, &nm.hdr) && (u = Of(hwnd)) != nullptr) {
        // The parent may have put any value in iDelta, so the sum is formed in 64 bits before it
        // is compared with the range.
        long long next = static_cast<long long>(u->pos) + nm.iDelta;
        int lo = Lowest(*u), hi = Highest(*u);
        if (next < lo || next > hi) {
            if (StyleOf(hwnd) & UDS_WRAP) {
                // Wrapping goes to the opposite end and drops the excess: in 0..10, a step of 5
                // from 8 gives 13 and lands on 0, not 2.
                next = next < lo ? hi : lo;
            } else {
                next = std::clamp<long long>(next, lo, hi);
            }
        }
        if (next != u->pos) {
            u->pos = static_cast<int>(next);
            ShowInBuddy(hwnd, *u);
        }
    }
    // Sent even when the parent vetoed the step or the range stopped it. The state is fetched
    // again because the notification or the change of the buddy's text may have destroyed the
    // control.
    if ((u = Of(hwnd)) != nullptr) Scroll(hwnd, *u, SB_THUMBPOSITION);
}

void EndHold(HWND hwnd, UpDown& u) {
    if (u.held == Held::None && !u.keyHeld) return;
    bool mouse = u.held != Held::None;
    // The hold is cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED
    // straight back to this control, which would otherwise end the hold a second time and send
    // SB_ENDSCROLL twice.
    u.held = Held::None;
    u.keyHeld = false;
    KillTimer(hwnd, kRepeatTimer);
    if (mouse && GetCapture() == hwnd) ReleaseCapture();
    InvalidateRect(hwnd, nullptr, FALSE);
    Scroll(hwnd, u, SB_ENDSCROLL);
}

// An arrow key in the control or its buddy; true when it was one of the control's keys.
bool ArrowKey(HWND hwnd, UINT msg, WPARAM vk) {
    UpDown* u = Of(hwnd);
    if (!u || !(StyleOf(hwnd) & UDS_ARROWKEYS)) return false;
    bool horizontal = Horizontal(hwnd);
    bool up = horizontal ? vk == VK_RIGHT : vk == VK_UP;
    bool down = horizontal ? vk == VK_LEFT : vk == VK_DOWN;
    if (!up && !down) return false;
    if (msg == WM_KEYUP) {
        EndHold(hwnd, *u);
        return true;
    }
    // Auto-repeat sends further WM_KEYDOWN messages while the key is down. Only the first sets the
    // start time, so the acceleration counts from the real press.
    if (!u->keyHeld) {
        u->keyHeld = true;
        u->heldSince = GetTickCount();
    }
    Step(hwnd, up);
    return true;
}

LRESULT CALLBACK BuddyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Both properties are read before the WM_NCDESTROY branch removes them, because the former
    // procedure must still receive that last message.
    auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kBuddyProcProp));
    auto owner = static_cast<HWND>(GetPropW(hwnd, kBuddyOwnerProp));
    if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && owner && ArrowKey(owner, msg, wp)) return 0;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropW(hwnd, kBuddyProcProp);
        RemovePropW(hwnd, kBuddyOwnerProp);
    }
    return old ? CallWindowProcW(old, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

void ReleaseBuddy(HWND buddy) {
    if (!buddy || !IsWindow(buddy) || !GetPropW(buddy, kBuddyProcProp)) return;
    // The old procedure is put back only if BuddyProc is still the outermost one. If another
    // subclass was laid over it, restoring would cut that one out; BuddyProc then stays in the
    // chain and keeps its property to forward messages, while removing the owner stops it from
    // handling arrow keys.
    if (GetWindowLongPtrW(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc)) {
        SetWindowLongPtrW(buddy, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(GetPropW(buddy, kBuddyProcProp)));
        RemovePropW(buddy, kBuddyProcProp);
    }
    RemovePropW(buddy, kBuddyOwnerProp);
}

// Attaches a buddy: arrow keys in it step the control, and with an alignment style the
// control moves beside it, taking its width from the buddy's.
HWND SetBuddy(HWND hwnd, UpDown& u, HWND buddy) {
    HWND old = u.buddy;
    ReleaseBuddy(old);
    u.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!u.buddy) return old;
    DWORD style = StyleOf(hwnd);
    if ((style & UDS_ARROWKEYS) && !GetPropW(u.buddy, kBuddyProcProp)) {
        LONG_PTR previous =
            SetWindowLongPtrW(u.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
        SetPropW(u.buddy, kBuddyProcProp, reinterpret_cast<HANDLE>(previous));
        SetPropW(u.buddy, kBuddyOwnerProp, hwnd);
    }
    if (style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)) {
        HWND parent = GetParent(hwnd);
        RECT b, self;
        GetWindowRect(u.buddy, &b);
        GetWindowRect(hwnd, &self);
        // Window rectangles are in screen coordinates, but SetWindowPos places a child in its
        // parent's, so both corners are converted.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
        int width = self.right - self.left;
        int height = b.bottom - b.top;
        constexpr int kOverlap = 2;  // the control covers the buddy's border
        int x;
        // The buddy shrinks to make room and the pair keeps the buddy's former outline. For a
        // buddy from 0 to 100 and a control 20 wide, right alignment leaves the buddy 0 to 82 and
        // puts the control at 80 to 100.
        if (style & UDS_ALIGNRIGHT) {
            b.right -= width - kOverlap;
            x = b.right - kOverlap;
        } else {
            x = b.left;
            b.left += width - kOverlap;
        }
        SetWindowPos(u.buddy, nullptr, b.left, b.top, b.right - b.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(hwnd, nullptr, x, b.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return old;
}

// The halves of the control: the "up" arrow is the top (or the right) one.
RECT Half(HWND hwnd, bool up) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (Horizontal(hwnd)) {
        int mid = rc.right / 2;
        if (up)
            rc.left = mid;
        else
            rc.right = mid;
    } else {
        int mid = rc.bottom / 2;
        if (up)
            rc.bottom = mid;
        else
            rc.top = mid;
    }
    return rc;
}

void Paint(HWND hwnd, const UpDown& u, HDC hdc) {
    bool disabled = !IsWindowEnabled(hwnd);
    bool horizontal = Horizontal(hwnd);
    DrawArrowButton(hdc, Half(hwnd, true), horizontal ? Arrow::Right : Arrow::Up,
                    u.held == Held::Up, disabled);
    DrawArrowButton(hdc, Half(hwnd, false), horizontal ? Arrow::Left : Arrow::Down,
                    u.held == Held::Down, disabled);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    UpDown* u = Lifetime<UpDown>(hwnd, msg);
    if (!u) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_CREATE:
            // An automatic buddy is the window created just before the control.
            if (StyleOf(hwnd) & UDS_AUTOBUDDY) {
                if (HWND prev = GetWindow(hwnd, GW_HWNDPREV)) SetBuddy(hwnd, *u, prev);
            }
            return 0;
        case WM_DESTROY:
            ReleaseBuddy(u->buddy);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased, since painting draws both halves over the whole
            // client area and erasing first would flicker.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *u, hdc); });
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (u->held != Held::None) return 0;
            // Coordinates are signed 16-bit values in lp, hence the casts through short. A point
            // outside the up half counts as down.
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            RECT up = Half(hwnd, true);
            bool isUp = PtInRect(&up, pt);
            u->held = isUp ? Held::Up : Held::Down;
            u->heldSince = GetTickCount();
            SetCapture(hwnd);
            if (u->buddy && IsWindow(u->buddy) && GetFocus() != u->buddy &&
                (StyleOf(hwnd) & UDS_SETBUDDYINT))
                SetFocus(u->buddy);
            InvalidateRect(hwnd, nullptr, FALSE);
            Step(hwnd, isUp);
            // The timer starts only if the hold outlived the first step: the parent may have
            // destroyed the control or taken the capture, and a timer set then would have no
            // release to stop it.
            if ((u = Of(hwnd)) != nullptr && u->held != Held::None)
                SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wp == kRepeatTimer && u->held != Held::None) {
                // Reusing the id replaces the long first delay with the short one. This precedes
                // Step because Step may end the hold, and a later SetTimer would revive the timer
                // that EndHold killed.
                SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
                Step(hwnd, u->held == Held::Up);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            if (u->held != Held::None) EndHold(hwnd, *u);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (ArrowKey(hwnd, msg, wp)) return 0;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case UDM_SETRANGE:
            // The 16-bit message packs the maximum in the low word and the minimum in the high
            // word; the casts through short keep negative bounds negative.
            u->high = static_cast<short>(LOWORD(lp));
            u->low = static_cast<short>(HIWORD(lp));
            u->pos = Clamp(*u, u->pos);
            return 0;
        case UDM_SETRANGE32:
            u->low = static_cast<int>(wp);
            u->high = static_cast<int>(lp);
            u->pos = Clamp(*u, u->pos);
            return 0;
        case UDM_GETRANGE:
            return MAKELONG(static_cast<WORD>(u->high), static_cast<WORD>(u->low));
        case UDM_GETRANGE32:
            if (auto* p = reinterpret_cast<int*>(wp)) *p = u->low;
            if (auto* p = reinterpret_cast<int*>(lp)) *p = u->high;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            int old = u->pos;
            int value = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
            u->pos = Clamp(*u, value);
            ShowInBuddy(hwnd, *u);
            return old;
        }
        case UDM_GETPOS: {
            bool ok = ReadBuddy(hwnd, *u);
            // The high word is the error flag: 1 means that the buddy's text was not a valid
            // position and the low word is the last good one.
            return MAKELONG(static_cast<WORD>(u->pos), ok ? 0 : 1);
        }
        case UDM_GETPOS32: {
            bool ok = ReadBuddy(hwnd, *u);
            if (auto* error = reinterpret_cast<BOOL*>(lp)) *error = ok ? FALSE : TRUE;
            return u->pos;
        }
        case UDM_SETBUDDY:
            return reinterpret_cast<LRESULT>(SetBuddy(hwnd, *u, reinterpret_cast<HWND>(wp)));
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(u->buddy);
        case UDM_SETACCEL: {
            auto* table = reinterpret_cast<const UDACCEL*>(lp);
            if (!table || wp == 0) return FALSE;
            u->accel.assign(table, table + wp);
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* out = reinterpret_cast<UDACCEL*>(lp);
            // Copies no more entries than the caller has room for but returns the full count, so a
            // null pointer with a zero count can be used to ask for the size.
            if (out) std::copy_n(u->accel.begin(), std::min<size_t>(wp, u->accel.size()), out);
            return static_cast<LRESULT>(u->accel.size());
        }
        case UDM_SETBASE: {
            if (wp != 10 && wp != 16) return 0;
            int old = u->base;
            u->base = static_cast<int>(wp);
            ShowInBuddy(hwnd, *u);
            return old;
        }
        case UDM_GETBASE:
            return u->base;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

const ControlClass kUpDownClass{UPDOWN_CLASSW, UpDownProc, CS_HREDRAW | CS_VREDRAW};

}  // namespace zel::comctl
