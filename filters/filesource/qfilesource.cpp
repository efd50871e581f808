// The file source library: its class factory templates and COM entry points.
#include "filesrc.h"

CFactoryTemplate g_Templates[] = {
    {u"Quorvel File Source", &CLSID_QuorvelFileSource, CFileSourceFilter::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

STDAPI DllRegisterServer() { return AMovieDllRegisterServer(); }
STDAPI DllUnregisterServer() { return AMovieDllUnregisterServer(); }
