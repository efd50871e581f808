// Multimedia tasks: a driver's worker thread blocks until it is signalled.
#include <gtest/gtest.h>
#include <mmddk.h>

#include <atomic>

namespace {

// Runs a worker made by mmTaskCreate and checks that it sleeps in mmTaskBlock until mmTaskSignal
// names its id, and that the thread handle is signalled once Run returns. The worker stores its id
// before it first sets ready, so the test never signals an id that is not there yet. Both threads
// share the Worker on the test's stack.
struct Worker {
    std::atomic<DWORD> id{0};
    std::atomic<int> wakeups{0};
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    static void CALLBACK Run(DWORD_PTR param) {
        auto* self = reinterpret_cast<Worker*>(param);
        self->id = mmGetCurrentTask();
        for (int i = 0; i < 2; ++i) {
            // On the second pass this also tells the test that the first wakeup has been counted.
            SetEvent(self->ready);
            mmTaskBlock(self->id);
            ++self->wakeups;
        }
    }
};

TEST(Task, BlocksUntilSignalledAndEndsWithItsFunction) {
    Worker w;
    HANDLE thread = nullptr;
    ASSERT_EQ(mmTaskCreate(Worker::Run, &thread, reinterpret_cast<DWORD_PTR>(&w)), 0u);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(w.ready, INFINITE), WAIT_OBJECT_0);
    Sleep(100);  // blocked: no signal yet
    EXPECT_EQ(w.wakeups, 0);
    EXPECT_TRUE(mmTaskSignal(w.id));
    ASSERT_EQ(WaitForSingleObject(w.ready, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(w.wakeups, 1);
    EXPECT_TRUE(mmTaskSignal(w.id));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(w.wakeups, 2);
    // A null task function is refused with an error code.
    EXPECT_EQ(mmTaskCreate(nullptr, nullptr, 0), UINT(TASKERR_NOTASKSUPPORT));
    EXPECT_FALSE(mmTaskSignal(0));
    CloseHandle(thread);
    CloseHandle(w.ready);
}

}  // namespace
