/*
 * Checks the framework's lock classes between real threads and, for events, within one thread.
 * Threads are joined before the results are used, and waits that may fail use a zero timeout, so a
 * failure shows at once instead of hanging.
 */
#include <afxmt.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MfcSync, LocksHoldForTheirBlockAndMultiLockReportsTheSignalledObject) {
    CMutex mutex(FALSE, "ZelMfcTestMutex");
    {
        CSingleLock lock(&mutex, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        std::thread([] {
            CMutex same(FALSE, "ZelMfcTestMutex");
            CSingleLock other(&same);
            EXPECT_FALSE(other.Lock(0));  // held by the test's thread
        }).join();
    }
    std::thread([] {
        CMutex same(FALSE, "ZelMfcTestMutex");
        CSingleLock other(&same);
        EXPECT_TRUE(other.Lock(0));  // released with the lock's block
    }).join();

    // The first event resets itself after a successful wait; the second is manual and stays
    // signalled, so only the first is missing when both are asked for.
    CEvent first, second(FALSE, TRUE);
    CSyncObject* objects[] = {&first, &second};
    CMultiLock multi(objects, 2);
    EXPECT_EQ(multi.Lock(0, FALSE), static_cast<DWORD>(WAIT_TIMEOUT));
    second.SetEvent();
    EXPECT_EQ(multi.Lock(0, FALSE), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(multi.IsLocked(1));
    EXPECT_FALSE(multi.IsLocked(0));
    EXPECT_EQ(multi.Lock(0, TRUE), static_cast<DWORD>(WAIT_TIMEOUT));
    first.SetEvent();
    EXPECT_EQ(multi.Lock(0, TRUE), WAIT_OBJECT_0);
}

TEST(MfcSync, CriticalSectionExcludesOtherThreads) {
    CCriticalSection section;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            CSingleLock lock(&section, TRUE);
            // Two threads adding 10000 each give 20000 only if no increment is lost.
            ++counter;
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 20000);
}

}  // namespace
