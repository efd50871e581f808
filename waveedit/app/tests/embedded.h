// The editor started as the server of embedded sounds ("/Embedding"), with the filters its
// views draw through registered; the program's application object is the test file's own.
#pragma once
#include <afxwin.h>

#include <string>

#include "support.h"

namespace kmtest {

class EmbeddedEditorTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(RegisterPlaybackFilters());
        line = "/Embedding";
        CWinApp* app = AfxGetApp();
        app->m_lpCmdLine = line.data();
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, line.data(), SW_HIDE);
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        CWinApp* app = AfxGetApp();
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        app->m_pMainWnd = nullptr;
        StreamTest::TearDown();
    }
    std::string line;
};

}  // namespace kmtest
