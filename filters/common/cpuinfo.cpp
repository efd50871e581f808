#include "cpuinfo.h"

#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ZEL_X86 1
#endif

namespace {

#ifdef ZEL_X86
// True when the given EFLAGS bit can be flipped (and it is restored afterwards).
bool FlagToggles(unsigned long bit) {
    unsigned long before, after;
    __asm__ volatile(
        "pushf\n\t"
        "pop %0\n\t"
        "mov %0, %1\n\t"
        "xor %2, %1\n\t"
        "push %1\n\t"
        "popf\n\t"
        "pushf\n\t"
        "pop %1\n\t"
        "push %0\n\t"
        "popf\n\t"
        : "=&r"(before), "=&r"(after)
        : "r"(bit)
        : "cc");
    return ((before ^ after) & bit) != 0;
}

// An FPU answers FNINIT with status 0 and a control word whose low bits read 0x3F.
bool FpuAnswers() {
    unsigned short status = 0xFFFF, control = 0;
    __asm__ volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
    return status == 0 && (control & 0x103F) == 0x3F;
}

// 0x5555 / 2 with 16-bit operands: a processor that leaves the zero flag set is not Intel's.
bool DivisionKeepsZeroFlag() {
    unsigned char zf;
    unsigned short ax = 0x5555, dx = 0, divisor = 2;
    __asm__ volatile(
        "xor %%cx, %%cx\n\t"  // sets ZF
        "divw %3\n\t"
        "setz %0"
        : "=r"(zf), "+a"(ax), "+d"(dx)
        : "m"(divisor)
        : "cc", "cx");
    return zf != 0;
}
#endif

bool ScalarForced() {
    const char* v = getenv("ZEL_FILTERS_SCALAR");
    return v && v[0] == '1';
}

}  // namespace

CCpuInfo::CCpuInfo(BOOL measure) : m_bMeasure(measure) {
    // The processor does not change while the process runs: the probe is made once (in a
    // virtual machine CPUID is costly) and copied into every record.
    static const CCpuInfo probed(FALSE, true);
    *this = probed;
    m_bMeasure = measure;
    if (measure) Measure();
    if (ScalarForced()) m_bMmx = FALSE;
}

CCpuInfo::CCpuInfo(BOOL measure, bool) : m_bMeasure(measure) {
#ifdef ZEL_X86
    constexpr unsigned long kAlignmentCheck = 1ul << 18, kId = 1ul << 21;
    if (!FlagToggles(kAlignmentCheck)) return;
    m_Family = 4;
    if (!FlagToggles(kId)) return;
    m_Family = 5;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    char vendor[12];
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
    if (memcmp(vendor, "GenuineIntel", 12) != 0) m_bNotIntel = TRUE;
    if (a >= 1) {
        unsigned eax, ebx, ecx, edx;
        __cpuid(1, eax, ebx, ecx, edx);
        m_Stepping = eax & 0xF;
        m_Model = (eax >> 4) & 0xF;
        m_CpuidFamily = (eax >> 8) & 0xF;
        m_Family = m_CpuidFamily;
        m_Features = edx;
    }
    m_bFpu = FpuAnswers() || (m_Features & 1);
    m_bMmx = (m_Features & 0x800000) != 0;
    if (DivisionKeepsZeroFlag()) m_bNotIntel = TRUE;
#else
    (void)measure;
#endif
}

void CCpuInfo::Measure() {
#ifdef ZEL_X86
    if (m_Features & 0x10) {
        // A short interval of time-stamp ticks against the performance counter.
        LARGE_INTEGER freq{}, t0{}, t1{};
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&t0);
        unsigned long long s0 = __builtin_ia32_rdtsc();
        // A hundredth of a second, or a bounded number of reads where the clock stands still.
        for (long reads = 0; reads < 10000000; ++reads) {
            QueryPerformanceCounter(&t1);
            if (freq.QuadPart <= 0 || t1.QuadPart - t0.QuadPart >= freq.QuadPart / 100) break;
        }
        unsigned long long s1 = __builtin_ia32_rdtsc();
        m_TscTicks = static_cast<LONGLONG>(s1 - s0);
        m_PerfTicks = t1.QuadPart - t0.QuadPart;
        m_TimeStamp = static_cast<LONGLONG>(s1);
        if (m_PerfTicks > 0 && freq.QuadPart > 0)
            m_RawMHz = static_cast<DWORD>(static_cast<double>(m_TscTicks) * freq.QuadPart /
                                          m_PerfTicks / 1e6);
        // The nominal speed: the raw figure rounded to the nearest step of the family's list.
        static const DWORD kSpeeds[] = {60,   66,   75,   90,   100,  120, 133,  150,  166,
                                        180,  200,  233,  266,  300,  333, 350,  400,  450,
                                        500,  550,  600,  700,  800,  900, 1000, 1500, 2000,
                                        2500, 3000, 3500, 4000, 4500, 5000};
        m_NormMHz = m_RawMHz;
        for (DWORD s : kSpeeds)
            if (m_RawMHz >= s - s / 20 && m_RawMHz <= s + s / 20) m_NormMHz = s;
    }
#endif
}

bool CpuHasAvx2() {
#ifdef ZEL_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool CpuHasAvx512() {
#ifdef ZEL_X86
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    const char* hidden = getenv("ZEL_FILTERS_NO512");
    return avx512 && !(hidden && hidden[0] == '1');
#else
    return false;
#endif
}
