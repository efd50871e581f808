// The cost of the uncontended synchronisation calls that per-buffer audio paths make: a
// critical section entered and left, an event set, reset and waited on while signalled. Each
// is printed in nanoseconds beside an uncontended std::mutex lock and unlock measured in the
// same run (the reference), with the ratio call / reference.
//   zelbench_kernel32_sync [iterations]
// Runs on the real clock in a machine root of its own.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds per call of `op`, the best of five runs of `n` calls.
template <class Op>
double Time(int n, Op op) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        for (int i = 0; i < n; ++i) op();
        best = std::min(best,
                        std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 2000000;
    if (n <= 0) n = 2000000;
    volatile long counter = 0;

    std::mutex mutex;
    double reference = Time(n, [&] {
        mutex.lock();
        counter = counter + 1;
        mutex.unlock();
    });

    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    double section = Time(n, [&] {
        EnterCriticalSection(&cs);
        counter = counter + 1;
        LeaveCriticalSection(&cs);
    });
    DeleteCriticalSection(&cs);

    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!manual || !automatic) {
        fprintf(stderr, "zelbench_kernel32_sync: CreateEvent failed (%lu)\n",
                (unsigned long)GetLastError());
        return 1;
    }
    bool failed = false;
    double set = Time(n, [&] { failed |= !SetEvent(manual); });
    double waitManual =
        Time(n, [&] { failed |= WaitForSingleObject(manual, INFINITE) != WAIT_OBJECT_0; });
    double waitPoll = Time(n, [&] { failed |= WaitForSingleObject(manual, 0) != WAIT_OBJECT_0; });
    double reset = Time(n, [&] { failed |= !ResetEvent(manual); });
    double setWait = Time(n, [&] {
        failed |= !SetEvent(automatic);
        failed |= WaitForSingleObject(automatic, INFINITE) != WAIT_OBJECT_0;
    });
    CloseHandle(manual);
    CloseHandle(automatic);
    if (failed) {
        fprintf(stderr, "zelbench_kernel32_sync: a call failed\n");
        return 1;
    }

    struct Row {
        const char* what;
        double ns;
    } rows[] = {
        {"EnterCriticalSection + Leave", section},
        {"SetEvent (manual, signalled)", set},
        {"ResetEvent", reset},
        {"WaitForSingleObject, signalled", waitManual},
        {"WaitForSingleObject 0 ms, signalled", waitPoll},
        {"SetEvent + wait (auto-reset)", setWait},
    };
    printf("uncontended calls, %d each, best of five runs\n", n);
    printf("  %-38s %8.1f ns (reference)\n", "std::mutex lock + unlock", reference);
    for (const Row& r : rows)
        printf("  %-38s %8.1f ns  %6.2f x reference\n", r.what, r.ns, r.ns / reference);
    return 0;
}
