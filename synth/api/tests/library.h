// The synth-bank library started in a test program as a program would find it: the machine
// with its cards, the library's own application object and resources, and the first
// synthesizer opened.
#pragma once

#include <afxwin.h>
#include <zelcom32.h>

#include "chain.h"
#include "zel/testing_gtest.h"

namespace library {

inline zel::hw::Synthesizer& Synth(size_t card = 0) {
    return zel::hw::MachineHardware().card(card).mpu()->synth();
}

class TestApp : public CWinApp {
  public:
    TestApp() : CWinApp("zelcom32") { m_pszProfileName = "zelcom.ini"; }
};

inline void StartLibrary(int cards = 1) {
    chain::Start(cards);
    static TestApp* app = new TestApp;
    (void)app;
    AfxSetResourceHandle(LoadLibraryA("zelcom32.dll"));
    ZelcomStartup();
    ZelcomInitialize();
    ASSERT_EQ(ZelcomGetMainSynthCount(), DWORD(cards));
    ASSERT_NE(ZelcomInitializeSynth(0, 0), nullptr);
}

}  // namespace library
