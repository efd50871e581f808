// CCpuInfo: what the processor offers, probed as the effects' vector paths need it.
#pragma once
#include <windows.h>

class CCpuInfo {
  public:
    // With `measure` set the clock speed is measured as well (no filter asks for it).
    explicit CCpuInfo(BOOL measure);

    BOOL m_bMeasure;
    // Clock measurement: raw time-stamp ticks, performance-counter ticks, raw and nominal MHz.
    LONGLONG m_TscTicks = 0;
    LONGLONG m_PerfTicks = 0;
    DWORD m_RawMHz = 0;
    DWORD m_NormMHz = 0;
    DWORD m_Family = 3;  // 3, 4, or the family CPUID reports
    DWORD m_Stepping = 0;
    DWORD m_Model = 0;
    DWORD m_CpuidFamily = 0;
    DWORD m_Features = 0;  // CPUID leaf 1, EDX
    BOOL m_bMmx = FALSE;
    BOOL m_bFpu = FALSE;
    BOOL m_bNotIntel = FALSE;
    LONGLONG m_TimeStamp = 0;

    // The environment variable ZEL_FILTERS_SCALAR set to 1 hides MMX, so that the scalar paths
    // can be exercised on a processor that has it.
    BOOL HasMmx() const { return m_bMmx; }

  private:
    CCpuInfo(BOOL measure, bool probe);  // the probe itself
    void Measure();
};

// The wide vector extensions the effects' block loops may use, probed once. The environment
// variable ZEL_FILTERS_NO512 set to 1 hides the 512-bit one, so that the 256-bit loops can be
// exercised on a processor that has both.
bool CpuHasAvx2();
bool CpuHasAvx512();
