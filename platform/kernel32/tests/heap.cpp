/*
 * Checks the memory calls at three levels: heaps with their blocks, page regions from
 * VirtualAlloc, and Global and Local blocks reached through handles. The tests write to the first
 * and last bytes they own, then repeat frees or pass wrong addresses to see them refused with the
 * right error code. Several therefore keep using a pointer or handle after its release, but just
 * as a value to look up. Error codes are read straight after the call that sets them, before
 * another call can replace them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

TEST(Heap, AllocZeroesResizesAndFrees) {
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 40));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], 0);
    // The size is the one asked for, not one rounded up by the allocator.
    EXPECT_EQ(HeapSize(heap, 0, p), 40u);
    // A non-zero pattern tells old bytes from new ones after growing: 39 is the last byte kept, 40
    // the first that HEAP_ZERO_MEMORY must clear.
    FillMemory(p, 40, 0xAB);
    p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 5000u);
    EXPECT_EQ(p[39], 0xAB);
    EXPECT_EQ(p[40], 0);
    EXPECT_EQ(p[4999], 0);
    EXPECT_TRUE(HeapFree(heap, 0, p));
    // p still holds the old address, which the heap must recognise as no longer one of its blocks.
    EXPECT_FALSE(HeapFree(heap, 0, p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(HeapSize(heap, 0, p), static_cast<SIZE_T>(-1));
}

// Regions small and large: committed pages read as zero and take writes, a base sits on a
// 64 KB boundary, and a reserved region's pages become usable once committed.
TEST(VirtualMemory, RegionsAreZeroedAlignedAndCommittedOnRequest) {
    // 100 bytes fit in one page, while 6350000 span many.
    for (SIZE_T size : {SIZE_T(100), SIZE_T(6350000)}) {
        auto* p = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 65536, 0u);
        // A region of large pages starts on a large page.
        if (size >= GetLargePageMinimum()) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % GetLargePageMinimum(), 0u);
        }
        // The OR is zero just when the three bytes are. For a size of 100, byte 4095 lies past the
        // request but inside the page committed for it.
        EXPECT_EQ(p[0] | p[size - 1] | p[4095], 0);
        p[0] = 1, p[size - 1] = 2;
        // MEM_RELEASE takes the base address and a size of 0, and gives up the whole region.
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    }
    auto* reserved =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(reserved, nullptr);
    // Committing rounds the range out to whole pages.
    EXPECT_EQ(VirtualAlloc(reserved + 4100, 10, MEM_COMMIT, PAGE_READWRITE), reserved + 4096);
    // The ten bytes from 4100 lie in the page 4096 to 8191, so both ends of that page are usable.
    reserved[4096] = 7;
    EXPECT_EQ(reserved[8191], 0);
    EXPECT_TRUE(VirtualFree(reserved, 0, MEM_RELEASE));
}

TEST(VirtualMemory, RefusesWhatWindowsRefuses) {
    // A live region of two pages, for the rows that need an address already in use.
    auto* p = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // The last row starts at p + 4096 and asks for 8192 bytes, one page more than the region has
    // left. The row before it tries to reserve addresses that are already reserved.
    struct Row {
        LPVOID address;
        SIZE_T size;
        DWORD type, protect, error;
    } allocs[] = {
        {nullptr, 0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {nullptr, 4096, MEM_COMMIT, 0x1234, ERROR_INVALID_PARAMETER},
        {nullptr, 4096, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {p, 4096, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {p + 4096, 8192, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
    };
    for (const Row& r : allocs) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(r.address, r.size, r.type, r.protect), nullptr);
        EXPECT_EQ(GetLastError(), r.error);
    }
    SetLastError(0);
    // A release needs the region's base address and a size of 0; even the exact size, 8192, is
    // refused. Neither attempt may change the region, because the proper release below still has
    // to succeed.
    EXPECT_FALSE(VirtualFree(p + 4096, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    EXPECT_FALSE(VirtualFree(p, 8192, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(Heap, PrivateHeapsKeepTheirOwnBlocks) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    EXPECT_NE(heap, GetProcessHeap());
    void* p = HeapAlloc(heap, 0, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, p));  // not a block of the process heap
    // The block may not move, and 16 bytes cannot become 1 MB where they are. The failed call
    // leaves the block as it was, with its size still 16.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 16u);
    EXPECT_TRUE(HeapDestroy(heap));  // frees the blocks with it
    EXPECT_EQ(HeapAlloc(heap, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // The third argument caps the heap: 1000 bytes fit into 4096, 8192 do not. A cap of 0, as
    // above, means the heap can grow.
    HANDLE small = HeapCreate(0, 0, 4096);
    EXPECT_NE(HeapAlloc(small, 0, 1000), nullptr);
    EXPECT_EQ(HeapAlloc(small, 0, 8192), nullptr);
    EXPECT_TRUE(HeapDestroy(small));
}

TEST(GlobalMemory, MoveableBlockCountsLocks) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 100);
    ASSERT_NE(h, nullptr);
    // The handle must fit in 32 bits even where pointers are wider.
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    // The moveable and zero-fill flags are not reported back, and the lock count in the low byte
    // is still 0.
    EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_DDESHARE));
    EXPECT_EQ(GlobalSize(h), 100u);

    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // The handle of a moveable block is not its address; the data is reached through GlobalLock.
    EXPECT_NE(static_cast<void*>(p), h);
    EXPECT_EQ(p[99], 0);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p), h);

    // Two locks are open. The first unlock leaves one and returns TRUE; the second reaches zero
    // and returns FALSE with NO_ERROR, which is success; the third returns FALSE with
    // ERROR_NOT_LOCKED. The last error alone tells the latter two apart, so it is preset to a
    // value the call must overwrite.
    EXPECT_TRUE(GlobalUnlock(h));
    SetLastError(0xDEAD);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

    EXPECT_EQ(GlobalFree(h), nullptr);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GlobalMemory, ReAllocKeepsTheHandleAndTheData) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    auto* p = static_cast<char*>(GlobalLock(h));
    lstrcpyA(p, "data");
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 100000u);
    // Growing may have moved the data, so the earlier pointer is stale and the block is locked
    // again; the handle is unchanged.
    p = static_cast<char*>(GlobalLock(h));
    EXPECT_STREQ(p, "data");
    EXPECT_EQ(p[99999], 0);
    GlobalUnlock(h);

    // Size zero discards a moveable block; the handle stays valid.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FixedBlockIsItsOwnHandle) {
    HGLOBAL h = GlobalAlloc(GPTR, 32);
    ASSERT_NE(h, nullptr);
    // A fixed block's handle is its address, so locking returns it unchanged and keeps no count.
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(static_cast<char*>(h)[31], 0);
    EXPECT_EQ(GlobalHandle(h), h);
    EXPECT_EQ(GlobalFlags(h), 0u);
    EXPECT_EQ(GlobalSize(h), 32u);
    EXPECT_TRUE(GlobalUnlock(h));
    // A fixed block grows only in place unless the caller lets it move.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
    // The refused call above left h valid; from here on the block belongs to the handle in moved.
    HGLOBAL moved = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), static_cast<SIZE_T>(1 << 20));
    EXPECT_EQ(LocalFree(moved), nullptr);

    // A stack address stands for a handle the allocator never gave out.
    int local = 0;
    EXPECT_EQ(GlobalSize(&local), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalFlags(&local), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LocalMemory, MoveableLocalBlock) {
    HLOCAL h = LocalAlloc(LHND, 10);
    ASSERT_NE(h, nullptr);
    void* p = LocalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(LocalHandle(p), h);
    // The count drops from 1 to 0, so FALSE here means unlocked, not failed.
    EXPECT_FALSE(LocalUnlock(h));
    EXPECT_EQ(LocalReAlloc(h, 20, LMEM_MOVEABLE), h);
    EXPECT_EQ(LocalSize(h), 20u);
    EXPECT_EQ(LocalFree(h), nullptr);
}
