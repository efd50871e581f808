// What the parts of the COM library share: whether the calling thread may use COM.
#pragma once
#include <objbase.h>

#include <new>

namespace zel::ole32 {

// True once the calling thread, or any thread of the multithreaded apartment, has initialised
// COM and not yet uninitialised it.
bool ThreadInitialised();

// Runs a COM library call, turning a C++ exception that would leave it into a result.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace zel::ole32
