// Starts a Windows thread that runs a lambda.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

inline HANDLE Spawn(std::function<DWORD()> body, DWORD flags = 0, DWORD* id = nullptr) {
    auto* heap = new std::function<DWORD()>(std::move(body));
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
            return (*f)();
        },
        heap, flags, id);
    if (!h) delete heap;
    return h;
}

// Waits for a thread and closes its handle.
inline DWORD Join(HANDLE thread) {
    DWORD code = 0;
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}
