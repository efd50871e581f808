// Archive loading from arbitrary bytes: objects, class records, references, strings of both
// widths and collections must end in a framework exception, never in a crash or a leak.
#include <afx.h>
#include <afxcoll.h>

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

namespace {

// Every item the archive makes, so that the run can free them whatever the bytes said.
std::vector<CObject*> g_made;

class CFuzzItem : public CObject {
    DECLARE_SERIAL(CFuzzItem)
  public:
    CFuzzItem() { g_made.push_back(this); }
    ~CFuzzItem() override { std::erase(g_made, this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) return;
        ar >> name >> wide >> level;
        values.Serialize(ar);
        ar >> child;  // may refer to any object read before, itself included
    }
    CStringA name;
    CStringW wide;
    DWORD level = 0;
    CDWordArray values;
    CObject* child = nullptr;
};
IMPLEMENT_SERIAL(CFuzzItem, CObject, 1)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
    CArchive ar(&file, CArchive::load);
    try {
        CObject* object = nullptr;
        ar >> object;
        CStringA tail;
        ar >> tail;
    } catch (CException* e) {
        e->Delete();
    }
    while (!g_made.empty()) delete g_made.back();
    return 0;
}
