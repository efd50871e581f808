// Archive loading from arbitrary bytes: objects, class records, strings of both widths and
// collections must end in a framework exception, never in a crash or a leak.
#include <afx.h>
#include <afxcoll.h>

#include <stddef.h>
#include <stdint.h>

namespace {

class CFuzzItem : public CObject {
    DECLARE_SERIAL(CFuzzItem)
  public:
    ~CFuzzItem() override { delete child; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) return;
        ar >> name >> wide >> level;
        values.Serialize(ar);
        CObject* o = nullptr;
        ar >> o;
        if (o && o != this && o->IsKindOf(RUNTIME_CLASS(CFuzzItem)) && !owned(o)) child = static_cast<CFuzzItem*>(o);
    }
    bool owned(CObject* o) const {
        for (const CFuzzItem* c = child; c; c = c->child)
            if (c == o) return true;
        return false;
    }
    CStringA name;
    CStringW wide;
    DWORD level = 0;
    CDWordArray values;
    CFuzzItem* child = nullptr;
};
IMPLEMENT_SERIAL(CFuzzItem, CObject, 1)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
    CArchive ar(&file, CArchive::load);
    CObject* object = nullptr;
    try {
        ar >> object;
    } catch (CException* e) {
        e->Delete();
        // Objects made before the failure belong to the archive's caller in the framework; the
        // reading here keeps only what came back whole.
        return 0;
    }
    delete object;
    return 0;
}
