// Pool: blocks from the host heap, each remembered with its tag and size so that tests can
// look for leaks by tag and a bad free stops the machine as it would stop NT.
#include <cstdlib>
#include <map>
#include <mutex>

#include "kernel.h"
#include "zel/ntos.h"

namespace zel::ntos {
namespace {

struct Block {
    SIZE_T size;
    ULONG tag;
};
struct PoolTable {
    std::mutex mutex;
    std::map<void*, Block> blocks;
};
PoolTable& Pool() {
    // Never destroyed: the host's threads run until the process is gone and may reach it
    // after function statics made later than the machine have been destroyed.
    static auto* table = new PoolTable;
    return *table;
}

}  // namespace

SIZE_T PoolBytes(ULONG tag) {
    std::lock_guard guard(Pool().mutex);
    SIZE_T total = 0;
    for (auto& [p, b] : Pool().blocks)
        if (!tag || b.tag == tag) total += b.size;
    return total;
}

size_t PoolBlocks(ULONG tag) {
    std::lock_guard guard(Pool().mutex);
    size_t count = 0;
    for (auto& [p, b] : Pool().blocks)
        if (!tag || b.tag == tag) ++count;
    return count;
}

}  // namespace zel::ntos

using namespace zel::ntos;

extern "C" {

PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag) {
    (void)PoolType;
    if (NumberOfBytes == 0) NumberOfBytes = 1;
    void* p = std::aligned_alloc(16, (NumberOfBytes + 15) & ~SIZE_T(15));
    if (!p) return nullptr;
    std::lock_guard guard(Pool().mutex);
    Pool().blocks[p] = {NumberOfBytes, Tag};
    return p;
}

PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes) {
    return ExAllocatePoolWithTag(PoolType, NumberOfBytes, 'enoN');
}

VOID ExFreePoolWithTag(PVOID P, ULONG Tag) {
    {
        std::lock_guard guard(Pool().mutex);
        auto it = Pool().blocks.find(P);
        if (it == Pool().blocks.end())
            BugCheck(0xC2 /* BAD_POOL_CALLER */, "freeing a block that is not pool");
        if (Tag && it->second.tag != Tag) BugCheck(0xC2, "freeing a pool block with another tag");
        Pool().blocks.erase(it);
    }
    std::free(P);
}

VOID ExFreePool(PVOID P) {
    ExFreePoolWithTag(P, 0);
}

}  // extern "C"
