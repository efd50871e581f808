// In-place activation as a frame and its active object share them: commands of the object's
// menu groups reach the object's window, the frame's own stay with it, and the frame's
// accelerators are found for it.
#include <gtest/gtest.h>
#include <ole2.h>

#include <vector>

namespace {

std::vector<std::pair<HWND, UINT>> gCommands;

LRESULT CALLBACK Record(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) gCommands.push_back({hwnd, LOWORD(wParam)});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Record;
        wc.lpszClassName = u"InPlaceTest";
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, u"InPlaceTest", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
}

TEST(InPlace, MenuDescriptorRoutesTheObjectsGroups) {
    // File (the frame's group 0), Edit (the object's group 1), Help (the object's group 5).
    HMENU bar = CreateMenu();
    const UINT ids[] = {100, 200, 300};
    for (UINT id : ids) {
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, id, u"item");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"group");
    }
    OLEMENUGROUPWIDTHS widths{{1, 1, 0, 0, 0, 1}};
    HOLEMENU descriptor = OleCreateMenuDescriptor(bar, &widths);
    ASSERT_NE(nullptr, descriptor);
    HWND frame = MakeWindow(), object = MakeWindow();
    ASSERT_EQ(S_OK, OleSetMenuDescriptor(descriptor, frame, object, nullptr, nullptr));
    gCommands.clear();
    for (UINT id : ids) SendMessageW(frame, WM_COMMAND, id, 0);
    EXPECT_EQ((std::vector<std::pair<HWND, UINT>>{{frame, 100}, {object, 200}, {object, 300}}),
              gCommands);
    ASSERT_EQ(S_OK, OleSetMenuDescriptor(nullptr, frame, nullptr, nullptr, nullptr));
    gCommands.clear();
    SendMessageW(frame, WM_COMMAND, 200, 0);
    EXPECT_EQ((std::vector<std::pair<HWND, UINT>>{{frame, 200}}), gCommands);
    EXPECT_EQ(E_INVALIDARG, OleSetMenuDescriptor(descriptor, nullptr, object, nullptr, nullptr));
    OleDestroyMenuDescriptor(descriptor);
    DestroyWindow(frame);
    DestroyWindow(object);
    DestroyMenu(bar);
}

struct Frame : IOleInPlaceFrame {
    std::vector<WORD> translated;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD id) override {
        translated.push_back(id);
        return S_OK;
    }
};

TEST(InPlace, FrameAcceleratorsAreFoundForTheFrame) {
    ACCEL table[] = {{FVIRTKEY, VK_F5, 500}, {0, 'x', 501}};
    HACCEL accel = CreateAcceleratorTableW(table, 2);
    ASSERT_NE(nullptr, accel);
    OLEINPLACEFRAMEINFO info{sizeof info, FALSE, nullptr, accel, 2};
    Frame frame;
    struct Case {
        UINT message;
        WPARAM key;
        HRESULT result;
    } cases[] = {{WM_KEYDOWN, VK_F5, S_OK},
                 {WM_CHAR, 'x', S_OK},
                 {WM_KEYDOWN, VK_F6, S_FALSE},
                 {WM_CHAR, 'y', S_FALSE},
                 {WM_KEYUP, VK_F5, S_FALSE}};
    for (auto& c : cases) {
        MSG msg{};
        msg.message = c.message;
        msg.wParam = c.key;
        EXPECT_EQ(c.result, OleTranslateAccelerator(&frame, &info, &msg))
            << c.message << " " << c.key;
    }
    EXPECT_EQ(std::vector<WORD>({500, 501}), frame.translated);
    DestroyAcceleratorTable(accel);
}

}  // namespace
