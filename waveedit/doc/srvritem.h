// The item an OLE container embeds for a wave document: a fixed 30 x 30 mm picture of the
// whole sound, drawn by the document's overview, and the whole WAV file as its data.
#pragma once
#include <afxole.h>

#include "kmapi.h"

class CWavorin32Doc;

class KM_API CWavorin32SrvrItem : public COleServerItem {
    DECLARE_DYNAMIC(CWavorin32SrvrItem)
  public:
    // The content extent in HIMETRIC units.
    static constexpr int kExtent = 3000;
    explicit CWavorin32SrvrItem(CWavorin32Doc* document);
    ~CWavorin32SrvrItem() override = default;

    CWavorin32Doc* GetDocument() const;
    void Serialize(CArchive& ar) override;
    BOOL OnDraw(CDC* dc, CSize& size) override;
    BOOL OnGetExtent(DVASPECT aspect, CSize& size) override;
    // Drags the whole document as an embedded object; only a copy is offered.
    DROPEFFECT DragDocument();
};
