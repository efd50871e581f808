// The memory allocator as pins use it: properties, commit and decommit, and a GetBuffer
// blocked on an empty pool that a decommit wakes.
#include <gtest/gtest.h>
#include <streams.h>

#include "regserver.h"

// The base classes expect the module to define these two names. A C++ array cannot be empty, so
// there is one entry, and the count of 0 keeps it out of use.
CFactoryTemplate g_Templates[1] = {{u"none", &CLSID_NULL, nullptr, nullptr, nullptr}};
int g_cTemplates = 0;

namespace {

// A new CMemAllocator starts with no references; the query takes the first one, and the
// destructor's Release gives it back.
struct Allocator {
    Allocator() {
        HRESULT hr = S_OK;
        auto* a = new CMemAllocator(TEXT("test"), nullptr, &hr);
        a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&p));
    }
    ~Allocator() { p->Release(); }
    IMemAllocator* p = nullptr;
};

TEST(Allocator, MisuseGivesTheBaseClassErrors) {
    Allocator a;
    IMediaSample* s = nullptr;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, a.p->GetBuffer(&s, nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_SIZENOTSET, a.p->Commit());
    ALLOCATOR_PROPERTIES bad{1, 100, 3, 0}, actual{};
    EXPECT_EQ(VFW_E_BADALIGN, a.p->SetProperties(&bad, &actual));
    // With the prefix, 101 + 4 = 105 bytes round up to 112, the next multiple of 8; less the
    // prefix, 108 remain for the buffer.
    ALLOCATOR_PROPERTIES good{1, 101, 8, 4};
    ASSERT_EQ(S_OK, a.p->SetProperties(&good, &actual));
    EXPECT_EQ(108, actual.cbBuffer);  // buffer and prefix fill whole alignment units
    ASSERT_EQ(S_OK, a.p->Commit());
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, a.p->SetProperties(&good, &actual));
    ASSERT_EQ(S_OK, a.p->GetBuffer(&s, nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, s->SetActualDataLength(actual.cbBuffer + 1));
    IMediaSample* none = nullptr;
    // The only buffer is held in s, so a call that may not wait fails at once.
    EXPECT_EQ(VFW_E_TIMEOUT, a.p->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
    ASSERT_EQ(S_OK, a.p->Decommit());
    // Decommit succeeds with a sample still out, but the properties stay locked until that sample
    // comes back.
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, a.p->SetProperties(&good, &actual));
    s->Release();
    EXPECT_EQ(S_OK, a.p->SetProperties(&good, &actual));
}

// Each buffer starts on the alignment asked for, past its prefix.
TEST(Allocator, BuffersStartOnTheirAlignment) {
    // 1000 is a multiple of none of these, so buffers laid end to end without padding would miss
    // the alignment from the second on.
    for (long align : {16L, 64L, 4096L, 65536L}) {
        SCOPED_TRACE(align);
        Allocator a;
        ALLOCATOR_PROPERTIES props{3, 1000, align, 0}, actual{};
        ASSERT_EQ(S_OK, a.p->SetProperties(&props, &actual));
        ASSERT_EQ(S_OK, a.p->Commit());
        IMediaSample* samples[3] = {};
        // All three are held together, so each call has to hand out a different buffer.
        for (IMediaSample*& s : samples) {
            ASSERT_EQ(S_OK, a.p->GetBuffer(&s, nullptr, nullptr, 0));
            BYTE* p = nullptr;
            ASSERT_EQ(S_OK, s->GetPointer(&p));
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % align);
        }
        for (IMediaSample* s : samples) s->Release();
        ASSERT_EQ(S_OK, a.p->Decommit());
    }
}

TEST(Allocator, DecommitWakesABlockedGetBuffer) {
    Allocator a;
    ALLOCATOR_PROPERTIES props{1, 16, 1, 0}, actual{};
    ASSERT_EQ(S_OK, a.p->SetProperties(&props, &actual));
    ASSERT_EQ(S_OK, a.p->Commit());
    IMediaSample* held = nullptr;
    ASSERT_EQ(S_OK, a.p->GetBuffer(&held, nullptr, nullptr, 0));
    struct Waiter {
        IMemAllocator* allocator;
        HRESULT result = S_OK;
        CAMEvent started{TRUE};
    } waiter{a.p};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* w = static_cast<Waiter*>(p);
            IMediaSample* s = nullptr;
            w->started.Set();
            w->result = w->allocator->GetBuffer(&s, nullptr, nullptr, 0);
            if (s) s->Release();
            return 0;
        },
        &waiter, 0, nullptr);
    waiter.started.Wait();
    // The event is set just before GetBuffer is called, so the 100 ms also give the thread time to
    // get into the call.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 100));  // blocked on the empty pool
    // The held sample is not released until the end, so only the decommit can wake the waiter.
    ASSERT_EQ(S_OK, a.p->Decommit());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    CloseHandle(thread);
    EXPECT_EQ(VFW_E_NOT_COMMITTED, waiter.result);
    held->Release();
}

}  // namespace
