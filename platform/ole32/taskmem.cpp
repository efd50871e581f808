// The task allocator: CoTaskMem* and the IMalloc object behind CoGetMalloc.
#include <malloc.h>
#include <stdlib.h>

#include "apartment.h"

namespace {

// Serves task memory straight from the C heap through one static IMalloc object, which the
// exported functions share. Blocks from the interface and from the CoTaskMem functions are
// therefore interchangeable, and either side may free what the other allocated. The object keeps
// no state and no real reference count, so handing out its pointer needs no AddRef.
class TaskMalloc final : public IMalloc {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMalloc) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One object for the process that is never destroyed.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // A request for zero bytes still asks for one, so null means failure alone.
    STDMETHODIMP_(void*) Alloc(SIZE_T cb) override { return malloc(cb ? cb : 1); }
    STDMETHODIMP_(void*) Realloc(void* pv, SIZE_T cb) override {
        // Handled here because realloc with size zero varies between C libraries.
        if (pv && cb == 0) {
            free(pv);
            return nullptr;
        }
        return realloc(pv, cb);
    }
    STDMETHODIMP_(void) Free(void* pv) override { free(pv); }
    STDMETHODIMP_(SIZE_T) GetSize(void* pv) override {
        // This may exceed the size requested, since the heap rounds blocks up.
        return pv ? malloc_usable_size(pv) : SIZE_T(-1);
    }
    // The C heap cannot tell its own blocks from others: -1 means "cannot tell".
    STDMETHODIMP_(int) DidAlloc(void* pv) override { return pv ? -1 : 0; }
    STDMETHODIMP_(void) HeapMinimize() override {}
};

TaskMalloc gTaskMalloc;

}  // namespace

STDAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    if (dwMemContext != MEMCTX_TASK) {
        *ppMalloc = nullptr;
        return E_INVALIDARG;
    }
    *ppMalloc = &gTaskMalloc;
    return S_OK;
}

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) {
    return gTaskMalloc.Alloc(cb);
}
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    return gTaskMalloc.Realloc(pv, cb);
}
STDAPI_(void) CoTaskMemFree(LPVOID pv) {
    free(pv);
}
