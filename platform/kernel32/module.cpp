#include "zel/loader_hooks.h"
#include "zel/resource_image.h"

// Placeholder until the module loader lands: modules register and nothing is notified.
extern "C" void ZelRegisterModule(const char*, const void*, void*, const unsigned char*,
                                  unsigned long) {}

namespace zel::loader {
void NotifyThreadAttach() {}
void NotifyThreadDetach() {}
}  // namespace zel::loader
