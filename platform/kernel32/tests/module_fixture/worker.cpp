// A test module that runs a worker thread, as a driver library with a service thread does: its
// DllMain logs every call to the file named by ZEL_TEST_DLLMAIN_LOG, and its process detach
// tells the worker to stop and waits for the thread to end before it returns.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "zel/resource_image.h"

namespace {

HANDLE g_started;
HANDLE g_stop;
HANDLE g_worker;

void Log(const char* event) {
    const char* path = getenv("ZEL_TEST_DLLMAIN_LOG");
    if (!path) return;
    if (FILE* f = fopen(path, "a")) {
        fprintf(f, "ZWORKER.DLL %s\n", event);
        fclose(f);
    }
}

DWORD WINAPI Worker(LPVOID) {
    SetEvent(g_started);
    WaitForSingleObject(g_stop, INFINITE);
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            Log("attach");
            break;
        case DLL_PROCESS_DETACH:
            Log(reserved ? "exit" : "detach");
            if (g_worker) {
                SetEvent(g_stop);
                WaitForSingleObject(g_worker, INFINITE);
                CloseHandle(g_worker);
                g_worker = nullptr;
                Log("worker joined");
            }
            break;
        case DLL_THREAD_ATTACH:
            Log("thread-attach");
            break;
        case DLL_THREAD_DETACH:
            Log("thread-detach");
            break;
    }
    return TRUE;
}

__attribute__((constructor)) void Register() {
    ZelRegisterModule("ZWORKER.DLL", reinterpret_cast<const void*>(&Register),
                      reinterpret_cast<void*>(&DllMain), nullptr, 0);
}

}  // namespace

// Starts the worker thread and waits until it runs; it runs until the module detaches.
extern "C" ZEL_API BOOL StartWorker() {
    if (g_worker) return TRUE;
    g_started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_worker = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
    return g_worker && WaitForSingleObject(g_started, INFINITE) == WAIT_OBJECT_0;
}
