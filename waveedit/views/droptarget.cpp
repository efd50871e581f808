// The frame's drop target: dropped files open as documents.
#include <shellapi.h>

#include "wavview.h"

namespace {

BOOL OffersFiles(COleDataObject* data) {
    FORMATETC format{};
    // The enumeration is restarted because an earlier call may have returned in the middle of it.
    data->BeginEnumFormats();
    while (data->GetNextFormat(&format))
        if (format.cfFormat == CF_HDROP) return TRUE;
    return FALSE;
}

}  // namespace

DROPEFFECT VOleDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) {
    return OffersFiles(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// OLE takes the effect anew from each drag-over, so the answer of OnDragEnter has to be repeated
// here.
DROPEFFECT VOleDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) {
    return OffersFiles(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

BOOL VOleDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) {
    BOOL opened = FALSE;
    FORMATETC format{};
    data->BeginEnumFormats();
    while (data->GetNextFormat(&format)) {
        if (format.cfFormat != CF_HDROP) continue;
        STGMEDIUM medium{};
        // The list is asked for in global memory, because the handle is used as an HDROP below.
        FORMATETC wanted{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (!data->GetData(CF_HDROP, &medium, &wanted)) continue;
        auto drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char path[MAX_PATH] = {};
            // A file that fails to open does not stop the rest; one success makes the drop count
            // as taken.
            if (::DragQueryFileA(drop, i, path, MAX_PATH) && AfxGetApp()->OpenDocumentFile(path))
                opened = TRUE;
        }
        ::ReleaseStgMedium(&medium);
    }
    return opened;
}
