// Message dispatch through a message map (a class three levels below CWnd, its handler in the
// most derived map among other entries) against a plain window procedure that switches on the
// message. Prints both rates and their ratio; the framework should stay within 1.5 times.
#include <afxwin.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

constexpr UINT kMessage = WM_USER + 77;
volatile LONG g_sink = 0;

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_PAINT:
        case WM_SIZE:
        case WM_TIMER:
            return DefWindowProcA(h, m, w, l);
        case kMessage:
            g_sink = g_sink + static_cast<LONG>(w);
            return 1;
        default:
            return DefWindowProcA(h, m, w, l);
    }
}

class CBase : public CWnd {
  public:
    afx_msg void OnTimer(UINT_PTR) {}
    afx_msg void OnPaint() { Default(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBase, CWnd)
    ON_WM_TIMER()
    ON_WM_PAINT()
END_MESSAGE_MAP()

class CMiddle : public CBase {
  public:
    afx_msg void OnSize(UINT, int, int) {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMiddle, CBase)
    ON_WM_SIZE()
END_MESSAGE_MAP()

class CMapped : public CMiddle {
  public:
    afx_msg void OnClose() {}
    afx_msg LRESULT OnBench(WPARAM w, LPARAM) {
        g_sink = g_sink + static_cast<LONG>(w);
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMapped, CMiddle)
    ON_WM_CLOSE()
    ON_MESSAGE(kMessage, OnBench)
END_MESSAGE_MAP()

double Rate(HWND h, int count) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) SendMessageA(h, kMessage, 1, 0);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return count / took.count();
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 200000;
    std::string root;
    if (!getenv("ZEL_ROOT")) {
        root = (std::filesystem::temp_directory_path() / ("zelbench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(root);
        setenv("ZEL_ROOT", root.c_str(), 1);
    }
    if (!getenv("ZEL_PRESENTER")) setenv("ZEL_PRESENTER", "off", 1);

    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BenchPlain";
    RegisterClassA(&wc);
    HWND plain = CreateWindowExA(0, "BenchPlain", "plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    CMapped mapped;
    mapped.CreateEx(0, nullptr, "mapped", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);

    Rate(plain, count / 10);  // warm both paths
    Rate(mapped.m_hWnd, count / 10);
    // The best of several alternating rounds, so that a busy machine hurts both alike.
    double plainRate = 0, mappedRate = 0;
    for (int round = 0; round < 7; ++round) {
        plainRate = std::max(plainRate, Rate(plain, count));
        mappedRate = std::max(mappedRate, Rate(mapped.m_hWnd, count));
    }
    printf("plain window procedure: %.0f messages/s\n", plainRate);
    printf("message map:            %.0f messages/s\n", mappedRate);
    printf("ratio (plain/map):      %.2f (goal: at most 1.50)\n", plainRate / mappedRate);
    mapped.DestroyWindow();
    DestroyWindow(plain);
    if (!root.empty()) std::filesystem::remove_all(root);
    return 0;
}
