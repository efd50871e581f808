// A property page of a filter library, driven as a property frame drives it: its title and
// size, its dialog made from its own module inside the frame's window, dirty marks reported
// to the site, Apply, and the errors of calls out of order.
#include <gtest/gtest.h>
#include <streams.h>

#include "page/testpage.h"
#include "regserver.h"

// The page comes through COM from ZTESTPG.DLL, so this program's own table counts no classes.
CFactoryTemplate g_Templates[1] = {{u"none", &CLSID_NULL, nullptr, nullptr, nullptr}};
int g_cTemplates = 0;

namespace {

// Records the status flags in the order they arrive. It lives on the test's stack, so the
// reference counts are fixed numbers and Release deletes nothing; the page has to let go of it
// before the test returns.
struct Site : IPropertyPageSite {
    std::vector<DWORD> changes;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IPropertyPageSite) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnStatusChange(DWORD flags) override {
        changes.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* id) override {
        *id = 0x409;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
};

TEST(PropertyPage, LivesInTheFrameAndReportsItsState) {
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    // CoCreateInstance finds the library through its registration, so this has to come first.
    ASSERT_EQ(S_OK, zeltest::RegisterServer("ZTESTPG.DLL"));
    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestPage, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IPropertyPage, reinterpret_cast<void**>(&page)));
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(std::u16string(u"Test Page"), info.pszTitle);
    // The title is handed over in task memory, which the caller frees.
    CoTaskMemFree(info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);

    HWND frame = CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, frame);
    RECT area{10, 10, 10 + info.size.cx, 10 + info.size.cy};
    EXPECT_EQ(E_UNEXPECTED, page->Activate(frame, &area, TRUE));  // no object yet
    EXPECT_EQ(E_UNEXPECTED, page->Apply());
    IUnknown* object = page;  // any object will do for this page
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    Site site;
    ASSERT_EQ(S_OK, page->SetPageSite(&site));
    // A second site is refused while one is set; passing null, as at the end of the test, clears
    // it.
    EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(&site));
    ASSERT_EQ(S_OK, page->Activate(frame, &area, TRUE));
    // The frame was made without children, so its first child now must be the page's dialog.
    HWND dialog = GetWindow(frame, GW_CHILD);
    ASSERT_NE(nullptr, dialog);
    RECT placed;
    GetWindowRect(dialog, &placed);
    EXPECT_EQ(info.size.cx, placed.right - placed.left);
    HWND check = GetDlgItem(dialog, 1005);
    ASSERT_NE(nullptr, check);

    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    // SendMessageW returns only once the click has been handled, so the dirty state can be checked
    // straight away.
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_EQ(S_OK, page->IsPageDirty());
    ASSERT_EQ(1u, site.changes.size());
    EXPECT_EQ(DWORD(PROPPAGESTATUS_DIRTY), site.changes[0]);
    // The counter lives in the library, which the page has already loaded; GetModuleHandleA finds
    // that same copy.
    auto applied = reinterpret_cast<TESTPAGEAPPLIED>(
        GetProcAddress(GetModuleHandleA("ZTESTPG.DLL"), "TestPageApplied"));
    ASSERT_NE(nullptr, applied);
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(1, applied());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Apply());  // nothing to apply
    // The count stays at 1: Apply on a clean page succeeds without doing the work again.
    EXPECT_EQ(1, applied());

    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(nullptr, GetWindow(frame, GW_CHILD));
    EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
    // The page was given itself as its object, so a reference it still kept would hold this count
    // above zero.
    EXPECT_EQ(0u, page->Release());
    DestroyWindow(frame);
}

}  // namespace
