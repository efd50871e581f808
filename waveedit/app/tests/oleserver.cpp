// The editor as an OLE server, driven by a container in the same process: a sound embedded,
// stored in the container's storage and loaded again, its extent and its picture.
#include <afxext.h>

#include "mainfrm.h"
#include "srvritem.h"
#include "wavview.h"
#include "embedded.h"
#include "support.h"
#include "wavapp.h"
#include "zel/testing.h"

namespace kmtest {
namespace {

CWavorin32App theApp;

IStorage* MemoryStorage() {
    ILockBytes* bytes = nullptr;
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    IStorage* storage = nullptr;
    EXPECT_EQ(S_OK, StgCreateDocfileOnILockBytes(
                        bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    bytes->Release();
    return storage;
}

class OleServer : public EmbeddedEditorTest {
  protected:
    // The one wave document the server made for the container.
    static CWavorin32Doc* ServedDocument() {
        CWavorin32Doc* found = nullptr;
        for (POSITION t = theApp.GetFirstDocTemplatePosition(); t;) {
            CDocTemplate* tmpl = theApp.GetNextDocTemplate(t);
            for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
                auto* doc = dynamic_cast<CWavorin32Doc*>(tmpl->GetNextDoc(d));
                if (doc) found = doc;
            }
        }
        return found;
    }
};

TEST_F(OleServer, AnEmbeddedSoundIsStoredAndLoadedWholeAndDrawnInItsExtent) {
    // Started for OLE: the window stays hidden until OLE shows it.
    ASSERT_NE(theApp.m_pMainWnd, nullptr);
    EXPECT_FALSE(theApp.m_pMainWnd->IsWindowVisible());

    IPersistStorage* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KlangmarkDocument, nullptr, CLSCTX_LOCAL_SERVER,
                                     IID_IPersistStorage, reinterpret_cast<void**>(&object)));
    IStorage* storage = MemoryStorage();
    ASSERT_EQ(S_OK, object->InitNew(storage));
    CWavorin32Doc* doc = ServedDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsEmbedded());
    // The sound pasted into the new object.
    Bytes data;
    for (int i = 0; i < 3000; ++i) Put(data, uint16_t(i * 11), 2), Put(data, uint16_t(-i), 2);
    CString file = UserFile("paste.wav", PcmFile(44000, 16, 2, data));
    ASSERT_EQ(S_OK, doc->PasteRange(0, 0, file));
    ASSERT_EQ(doc->GetStream()->GetLength(), 3000u);
    EXPECT_EQ(S_OK, object->IsDirty());
    ASSERT_EQ(S_OK, object->Save(storage, TRUE));
    EXPECT_EQ(S_OK, object->SaveCompleted(nullptr));

    IOleObject* ole = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)));
    SIZEL size{};
    ASSERT_EQ(S_OK, ole->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(size.cx, 3000);
    EXPECT_EQ(size.cy, 3000);
    ole->Release();

    // The picture a container caches: a metafile of the extent, drawn by the shown document.
    ASSERT_TRUE(doc->OnShowDocument(TRUE));
    zel::user::testing::PumpUntilIdle();
    IDataObject* dataObject = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&dataObject)));
    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    ASSERT_EQ(S_OK, dataObject->GetData(&picture, &medium));
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->xExt, 3000);
    EXPECT_EQ(pict->yExt, 3000);
    // The picture maps the extent's pixels onto itself (window and viewport extents).
    HDC screen = GetDC(nullptr);
    const int side = MulDiv(3000, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    ReleaseDC(nullptr, screen);
    std::vector<WORD> words(GetMetaFileBitsEx(pict->hMF, 0, nullptr) / 2);
    ASSERT_GT(words.size(), 9u);
    GetMetaFileBitsEx(pict->hMF, UINT(words.size() * 2), words.data());
    int extents = 0;
    for (size_t at = 9; at + 3 <= words.size();) {
        DWORD length = words[at] | DWORD(words[at + 1]) << 16;
        WORD function = words[at + 2];
        // SetWindowExt and SetViewportExt carry y, x.
        if ((function == 0x020C || function == 0x020E) && at + 5 <= words.size() &&
            short(words[at + 3]) == side && short(words[at + 4]) == side)
            ++extents;
        if (length < 3) break;
        at += length;
    }
    EXPECT_EQ(extents, 2);
    // Played back as a container shows it, the picture is the overview's of the whole sound:
    // inside its box (all of the sound) the waveform pane's background with the wave drawn over
    // it in the pane's wave colour.
    {
        auto* pane = dynamic_cast<CWavorin32View*>(doc->GetMainWaveView());
        ASSERT_NE(pane, nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        HGDIOBJ old = SelectObject(memory, dib);
        RECT all{0, 0, side, side};
        HBRUSH blank = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(memory, &all, blank);
        DeleteObject(blank);
        ASSERT_TRUE(PlayMetaFile(memory, pict->hMF));
        GdiFlush();
        auto rgb = [](COLORREF c) {
            return DWORD(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
        };
        size_t background = 0, wave = 0;
        const auto* pixels = static_cast<const DWORD*>(bits);
        for (int i = 0; i < side * side; ++i) {
            DWORD p = pixels[i] & 0xFFFFFF;
            background += p == rgb(pane->backgroundColor);
            wave += p == rgb(pane->waveColor);
        }
        EXPECT_GT(background, size_t(side) * side / 4);
        EXPECT_GT(wave, size_t(side));
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
    }
    GlobalUnlock(medium.hMetaFilePict);
    ReleaseStgMedium(&medium);
    dataObject->Release();
    object->Release();
    EXPECT_EQ(ServedDocument(), nullptr);

    // A new object loads the same sound from the storage.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KlangmarkDocument, nullptr, CLSCTX_LOCAL_SERVER,
                                     IID_IPersistStorage, reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, object->Load(storage));
    doc = ServedDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetStream()->GetLength(), 3000u);
    EXPECT_EQ(SamplesOf(doc->GetStream()->GetPath()), data);
    EXPECT_EQ(doc->GetFormat()->nSamplesPerSec, 44000u);
    object->Release();
    storage->Release();
}

}  // namespace
}  // namespace kmtest
