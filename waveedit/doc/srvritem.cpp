// The wave document's OLE server item.
#include "srvritem.h"

#include "wavdoc.h"

IMPLEMENT_DYNAMIC(CWavorin32SrvrItem, COleServerItem)

CWavorin32SrvrItem::CWavorin32SrvrItem(CWavorin32Doc* document) : COleServerItem(document, TRUE) {}

// The cast holds because the constructor accepts only a CWavorin32Doc.
CWavorin32Doc* CWavorin32SrvrItem::GetDocument() const {
    return static_cast<CWavorin32Doc*>(COleServerItem::GetDocument());
}

// An embedded item carries the document's data inside the container. A linked item writes nothing,
// since its data stays in the linked file.
void CWavorin32SrvrItem::Serialize(CArchive& ar) {
    if (!IsLinkedItem()) GetDocument()->Serialize(ar);
}

BOOL CWavorin32SrvrItem::OnGetExtent(DVASPECT aspect, CSize& size) {
    if (aspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(aspect, size);
    size = CSize(kExtent, kExtent);
    return TRUE;
}

BOOL CWavorin32SrvrItem::OnDraw(CDC* dc, CSize& size) {
    CSize extent;
    OnGetExtent(DVASPECT_CONTENT, extent);
    dc->SetMapMode(MM_ANISOTROPIC);
    // HIMETRIC to device units; window and viewport extents are equal, so logical = device.
    HDC h = dc->GetSafeHdc();
    // HIMETRIC has 2540 units to the inch, so at 96 dots per inch 3000 becomes 113 pixels.
    extent.cx = MulDiv(extent.cx, GetDeviceCaps(h, LOGPIXELSX), 2540);
    extent.cy = MulDiv(extent.cy, GetDeviceCaps(h, LOGPIXELSY), 2540);
    dc->SetWindowOrg(0, 0);
    ::SetWindowExtEx(h, extent.cx, extent.cy, nullptr);
    ::SetViewportExtEx(h, extent.cx, extent.cy, nullptr);
    auto* overview = dynamic_cast<CView*>(GetDocument()->GetOverView());
    // Without a created overview window nothing is drawn, yet the call still succeeds.
    if (overview && overview->GetSafeHwnd()) {
        CRect client;
        overview->GetClientRect(&client);
        // The overview takes the picture's size just for this drawing; its client size was noted
        // above and is applied again afterwards.
        overview->SetWindowPos(nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER);
        overview->OnDraw(dc);
        overview->SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(),
                               SWP_NOMOVE | SWP_NOZORDER);
    }
    // The size stays the HIMETRIC extent the caller asked with: a container scales the picture
    // by it.
    (void)size;
    return TRUE;
}

DROPEFFECT CWavorin32SrvrItem::DragDocument() {
    CSize extent;
    OnGetExtent(DVASPECT_CONTENT, extent);
    // Dividing by 26 approximates pixels at 96 dots per inch, where one pixel is about 26.5
    // HIMETRIC units; 3000 becomes 115.
    CRect item(0, 0, extent.cx / 26, extent.cy / 26);
    return DoDragDrop(&item, CPoint(0, 0), FALSE, DROPEFFECT_COPY);
}
