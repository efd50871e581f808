// The classes of quartz.dll and its registration.
#include "quartz.h"

// Lists the classes that the DLL can create, each CLSID with its creation function. The class
// factory and the registration code of the DirectShow base classes read this table and its count,
// so an entry here serves both creation and registration.
CFactoryTemplate g_Templates[] = {
    {u"Filter Graph", &CLSID_FilterGraph, CreateFilterGraph, nullptr, nullptr},
    {u"Filter Mapper", &CLSID_FilterMapper, CreateFilterMapper, nullptr, nullptr},
    {u"System Reference Clock", &CLSID_SystemClock, CreateSystemClock, nullptr, nullptr},
    {u"Memory Allocator", &CLSID_MemoryAllocator, CreateMemoryAllocator, nullptr, nullptr},
    {u"File Source (Async.)", &CLSID_AsyncReader, CreateAsyncReader, nullptr, nullptr},
    {u"Wave Parser", &CLSID_WAVEParser, CreateWavParser, nullptr, nullptr},
    {u"Audio Renderer", &CLSID_AudioRender, CreateAudioRenderer, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
