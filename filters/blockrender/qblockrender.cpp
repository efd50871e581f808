// The blocking renderer library: its class factory templates and COM entry points.
#include "blockrender.h"

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Blocking Renderer", &CLSID_QuorvelBlockingRenderer, CBlockingRenderer::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

STDAPI DllRegisterServer() { return AMovieDllRegisterServer(); }
STDAPI DllUnregisterServer() { return AMovieDllUnregisterServer(); }
