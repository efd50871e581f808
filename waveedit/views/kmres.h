// Resources of the editor's library for windows made from its templates.
#pragma once
#include <afxwin.h>

#include "kmapi.h"

// While it lives, the framework loads resources from the module that has the given one: the
// resource module in use (a language library) when it has it, else the editor's library.
class KmResourceScope {
  public:
    KmResourceScope(LPCSTR name, LPCSTR type) : previous_(AfxGetResourceHandle()) {
        if (!previous_ || !::FindResourceA(previous_, name, type))
            AfxSetResourceHandle(KmResourceModule());
    }
    ~KmResourceScope() { AfxSetResourceHandle(previous_); }
    KmResourceScope(const KmResourceScope&) = delete;
    KmResourceScope& operator=(const KmResourceScope&) = delete;

  private:
    HINSTANCE previous_;
};
