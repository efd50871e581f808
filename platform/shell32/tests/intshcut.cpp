// The Internet shortcut as programs use it: created in process by its class, given an address
// and saved as a ".url" file, which loads back into another object.
#include <gtest/gtest.h>
#include <intshcut.h>
#include <objidl.h>

#include <fstream>
#include <sstream>
#include <string>

#include "regserver.h"
#include "zel/machine.h"

namespace {

// Both pointers are counted references to one object: url_ sets and reads the address, file_ saves
// and loads it, so a change made through one shows through the other.
class InternetShortcut : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registration comes first because CoCreateInstance finds the class through what the
        // server registers.
        ASSERT_EQ(S_OK, zeltest::RegisterServer("shell32.dll"));
        ASSERT_EQ(S_OK,
                  CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUniformResourceLocatorA, reinterpret_cast<void**>(&url_)));
        ASSERT_EQ(S_OK, url_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_)));
    }
    void TearDown() override {
        // The null checks matter because gtest runs TearDown even when an assertion in SetUp
        // failed part way.
        if (file_) file_->Release();
        if (url_) url_->Release();
    }
    // Binary mode keeps the "\r\n" pairs as they are on disk, so a test can compare line endings
    // too.
    static std::string Contents(const char* name) {
        std::ifstream in(zel::machine().DriveC() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans every
    // COM call and the final releases.
    zeltest::ComScope com_;
    IUniformResourceLocatorA* url_ = nullptr;
    IPersistFile* file_ = nullptr;
};

TEST_F(InternetShortcut, SavesTheAddressAsAShortcutFileThatLoadsBack) {
    // The non-null start value proves that GetURL itself clears the pointer when no address is
    // set.
    LPSTR text = reinterpret_cast<LPSTR>(1);
    EXPECT_EQ(S_FALSE, url_->GetURL(&text));
    EXPECT_EQ(nullptr, text);
    ASSERT_EQ(S_OK, url_->SetURL("http://www.example.com/audio/", 0));
    // Setting an address makes the object dirty; a save with fRemember TRUE makes it clean again.
    EXPECT_EQ(S_OK, file_->IsDirty());
    ASSERT_EQ(S_OK, file_->Save(u"C:\\Link to site.url", TRUE));
    EXPECT_EQ(S_FALSE, file_->IsDirty());
    EXPECT_EQ("[InternetShortcut]\r\nURL=http://www.example.com/audio/\r\n",
              Contents("Link to site.url"));

    IPersistFile* other = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IPersistFile, reinterpret_cast<void**>(&other)));
    // The name differs in case from the saved one, so this also checks that file names are matched
    // case-blind.
    ASSERT_EQ(S_OK, other->Load(u"c:\\LINK TO SITE.URL", STGM_READ));
    IUniformResourceLocatorW* wide = nullptr;
    ASSERT_EQ(S_OK,
              other->QueryInterface(IID_IUniformResourceLocatorW, reinterpret_cast<void**>(&wide)));
    LPWSTR address = nullptr;
    ASSERT_EQ(S_OK, wide->GetURL(&address));
    EXPECT_EQ(std::u16string(u"http://www.example.com/audio/"), std::u16string(address));
    // GetURL hands over a string from the COM task allocator, which the caller frees.
    CoTaskMemFree(address);
    wide->Release();
    other->Release();
}

TEST_F(InternetShortcut, AddressesWithoutAProtocolNeedTheCallersLeave) {
    EXPECT_EQ(URL_E_INVALID_SYNTAX, url_->SetURL("www.example.com", 0));
    ASSERT_EQ(S_OK, url_->SetURL("www.example.com", IURL_SETURL_FL_GUESS_PROTOCOL));
    LPSTR text = nullptr;
    ASSERT_EQ(S_OK, url_->GetURL(&text));
    EXPECT_STREQ("http://www.example.com", text);
    CoTaskMemFree(text);
}

TEST_F(InternetShortcut, SavingIntoAMissingFolderFailsAndWritesNothing) {
    ASSERT_EQ(S_OK, url_->SetURL("https://example.com", 0));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
              file_->Save(u"C:\\No Such Folder\\site.url", TRUE));
    // The failed save must not clear the dirty state, since the address has still not been
    // written.
    EXPECT_EQ(S_OK, file_->IsDirty());
    // Without a name and none remembered there is nowhere to save.
    EXPECT_EQ(E_INVALIDARG, file_->Save(nullptr, FALSE));
}

}  // namespace
