// A drag scripted through the modal hook: the drop target under the mouse hears of the data
// (a list of files), a release of the button drops it, Escape cancels.
#include <gtest/gtest.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "zel/testing.h"

namespace testing_ui = zel::user::testing;

namespace {

struct Target : IDropTarget {
    std::vector<std::string> calls;
    DWORD answer = DROPEFFECT_COPY;
    bool sawFiles = false;
    ULONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        calls.push_back("enter");
        FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        sawFiles = data->QueryGetData(&fe) == S_OK;
        *effect &= answer;
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) override {
        calls.push_back("over");
        *effect &= answer;
        return S_OK;
    }
    STDMETHODIMP DragLeave() override {
        calls.push_back("leave");
        return S_OK;
    }
    STDMETHODIMP Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        calls.push_back("drop");
        *effect &= answer;
        return S_OK;
    }
};

// The usual source: the button let go drops, Escape cancels.
struct Source : IDropSource {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Offers a list of files.
struct Files : IDataObject {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* fe) override {
        return fe->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

TEST(DragDrop, ScriptedDragDropsOrCancels) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    HWND window = CreateWindowExW(0, u"STATIC", u"target", WS_POPUP | WS_VISIBLE, 100, 100, 200,
                                  150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    SetFocus(window);  // keys go to the focus window
    Target target;
    ASSERT_EQ(S_OK, RegisterDragDrop(window, &target));
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(window, &target));
    Source source;
    Files files;
    struct Case {
        const char* what;
        bool cancel;
        HRESULT result;
        DWORD effect;
        std::vector<std::string> calls;
    } cases[] = {{"release drops",
                  false,
                  DRAGDROP_S_DROP,
                  DROPEFFECT_COPY,
                  {"enter", "over", "over", "drop"}},
                 // Escape is down before the first move is handled: nothing reaches the target.
                 {"escape cancels", true, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        target.calls.clear();
        // The drag starts with the button held down outside the target.
        testing_ui::MouseAtScreen(WM_LBUTTONDOWN, POINT{20, 20}, MK_LBUTTON);
        testing_ui::PumpUntilIdle();
        testing_ui::SetModalHandler([&](HWND) {
            testing_ui::MouseAtScreen(WM_MOUSEMOVE, POINT{150, 150}, MK_LBUTTON);
            testing_ui::MouseAtScreen(WM_MOUSEMOVE, POINT{160, 155}, MK_LBUTTON);
            if (c.cancel)
                testing_ui::Key(VK_ESCAPE, true);
            else
                testing_ui::MouseAtScreen(WM_LBUTTONUP, POINT{160, 155}, 0);
        });
        DWORD effect = 0xFF;
        EXPECT_EQ(c.result,
                  DoDragDrop(&files, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect));
        EXPECT_EQ(c.effect, effect);
        EXPECT_EQ(c.calls, target.calls);
        if (!c.cancel) {
            EXPECT_TRUE(target.sawFiles);
        }
        if (c.cancel) testing_ui::Key(VK_ESCAPE, false);
        testing_ui::PumpUntilIdle();
    }
    testing_ui::SetModalHandler(nullptr);
    EXPECT_EQ(S_OK, RevokeDragDrop(window));
    EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(window));
    EXPECT_EQ(1u, target.refs);
    DestroyWindow(window);
    OleUninitialize();
}

}  // namespace
