// The audio capture library: its class factory templates and COM entry points.
#include "capture.h"

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Audio Capture", &CLSID_QuorvelAudioCapture, CAudioCaptureFilter::CreateInstance,
     nullptr, nullptr},
    {u"Quorvel Audio Capture Property Page", &CLSID_AudioCapturePropertyPage,
     CAudioCaptureConfigPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
