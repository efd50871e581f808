// A server document created by OLE through its template server, kept in a container's storage
// and read back, with its embedded item.
#include <afxole.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/testing.h"

namespace {

// {5A1E0C10-7B2D-4E55-9A11-3C2B1D0E0F01}
const CLSID kSoundClsid = {0x5A1E0C10, 0x7B2D, 0x4E55, {0x9A, 0x11, 0x3C, 0x2B, 0x1D, 0x0E, 0x0F, 0x01}};

class SoundDoc;

// The item draws nothing and reports one fixed size. Its destructor counts deletions so that a
// test can see when the document lets it go.
class SoundItem : public COleServerItem {
  public:
    // TRUE turns on automatic deletion: the item is freed along with its document, so it has to be
    // allocated with new and no test deletes it.
    explicit SoundItem(COleServerDoc* doc) : COleServerItem(doc, TRUE) {}
    ~SoundItem() override { ++deleted; }
    BOOL OnDraw(CDC*, CSize&) override { return TRUE; }
    // The extent is in HIMETRIC units, so 3000 by 3000 is 30 mm square. Aspects other than content
    // go to the base class, which the tests expect to refuse the icon aspect.
    BOOL OnGetExtent(DVASPECT aspect, CSize& size) override {
        if (aspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(aspect, size);
        size = CSize(3000, 3000);
        return TRUE;
    }
    static int deleted;
};
int SoundItem::deleted = 0;

class SoundDoc : public COleServerDoc {
    DECLARE_DYNCREATE(SoundDoc)
  public:
    CStringA samples;
    // The archive stores the string as a length followed by its characters. Reading depends on
    // that length, which is how a stream that stops early is noticed.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << samples;
        else
            ar >> samples;
    }
    // One document object can be loaded, fail and be started again, so its old samples must be
    // dropped here or they would survive into the next contents.
    void DeleteContents() override { samples.Empty(); }
    // Counts destruction, not closing. The last test depends on the difference, since it closes a
    // document that is still referenced.
    ~SoundDoc() override { ++closed; }
    static int closed;

  protected:
    // Reached through GetEmbeddedItem, which keeps the result, so the new item is made once per
    // document. Ownership passes on through the automatic deletion set in the item's constructor.
    COleServerItem* OnGetEmbeddedItem() override { return new SoundItem(this); }
};
IMPLEMENT_DYNCREATE(SoundDoc, COleServerDoc)
int SoundDoc::closed = 0;

// Makes a compound file in global memory, with no disk file to clean up. The caller owns the one
// reference returned. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
IStorage* MemoryStorage() {
    ILockBytes* bytes = nullptr;
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    IStorage* storage = nullptr;
    EXPECT_EQ(S_OK, StgCreateDocfileOnILockBytes(
                        bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    // The storage holds its own reference to the byte array, so dropping this one leaves the
    // storage as sole owner, and releasing the storage later frees the memory too.
    bytes->Release();
    return storage;
}

// GetNextDoc moves the position forward and sets it to null after the last document, so an empty
// template gives 0 without entering the loop.
int DocCount(CDocTemplate& t) {
    int n = 0;
    for (POSITION pos = t.GetFirstDocPosition(); pos;) {
        t.GetNextDoc(pos);
        ++n;
    }
    return n;
}

class OleServer : public ::testing::Test {
  protected:
    // The order matters: OLE must be initialized first, the template needs its strings before it
    // is connected, and RegisterAll only registers servers already connected to a class. After
    // that, CoCreateInstance in this same process can reach the server.
    void SetUp() override {
        ASSERT_TRUE(AfxOleInit());
        // Seven substrings separated by newlines, the first one empty. The sixth, Zel.SoundDoc, is
        // the registry type name that UpdateRegistry later writes as the ProgID.
        tmpl.m_strDocStrings = "\nSound\nSound\nWAV Files (*.wav)\n.wav\nZel.SoundDoc\nZel Sound Document";
        // FALSE lets one running instance serve many objects, so each creation adds a document to
        // this template instead of needing a new process.
        server.ConnectTemplate(kSoundClsid, &tmpl, FALSE);
        ASSERT_TRUE(COleTemplateServer::RegisterAll());
    }
    // The null frame and view classes mean that documents have no window to appear in, which is
    // why the show verb fails in a later test. Declared before the server, the template is also
    // destroyed after it, so the server's pointer to it stays valid.
    CMultiDocTemplate tmpl{121, RUNTIME_CLASS(SoundDoc), nullptr, nullptr};
    COleTemplateServer server;
};

TEST_F(OleServer, ContainerCreatesSavesAndReloadsADocument) {
    IPersistStorage* first = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                     reinterpret_cast<void**>(&first)));
    ASSERT_EQ(1, DocCount(tmpl));
    // The COM pointer gives no way to the C++ object, so the test finds the document through the
    // template's list. With a count of 1, the first entry must be the new one.
    POSITION pos = tmpl.GetFirstDocPosition();
    auto* doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));
    EXPECT_TRUE(doc->IsEmbedded());
    CLSID clsid{};
    EXPECT_EQ(S_OK, first->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kSoundClsid, clsid));

    IStorage* storage = MemoryStorage();
    // An object takes its storage once, through InitNew or Load. The second call must fail even
    // with the same storage.
    ASSERT_EQ(S_OK, first->InitNew(storage));
    EXPECT_EQ(CO_E_ALREADYINITIALIZED, first->InitNew(storage));
    EXPECT_EQ(S_FALSE, first->IsDirty());
    doc->samples = "0123456789";
    // Assigning to the member doesn't mark the document as changed; without this call IsDirty
    // would still answer S_FALSE.
    doc->SetModifiedFlag();
    EXPECT_EQ(S_OK, first->IsDirty());
    // TRUE says that this is the storage the object was started with. Save and SaveCompleted form
    // a pair, and the dirty state is checked after both.
    ASSERT_EQ(S_OK, first->Save(storage, TRUE));
    EXPECT_EQ(S_OK, first->SaveCompleted(nullptr));
    EXPECT_EQ(S_FALSE, first->IsDirty());

    // The embedded item is made once and stands for the whole document.
    COleServerItem* item = doc->GetEmbeddedItem();
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item, doc->GetEmbeddedItem());
    EXPECT_FALSE(item->IsLinkedItem());
    CSize extent;
    EXPECT_TRUE(item->OnGetExtent(DVASPECT_CONTENT, extent));
    EXPECT_EQ(CSize(3000, 3000), extent);
    EXPECT_FALSE(item->OnGetExtent(DVASPECT_ICON, extent));

    // The container letting go closes the document and deletes its item.
    int closed = SoundDoc::closed, itemsDeleted = SoundItem::deleted;
    // This is the only reference the test holds, so releasing it destroys the document. The
    // counters are static and carry over between tests, hence the comparison with values taken
    // just before.
    first->Release();
    EXPECT_EQ(closed + 1, SoundDoc::closed);
    EXPECT_EQ(itemsDeleted + 1, SoundItem::deleted);
    EXPECT_EQ(0, DocCount(tmpl));

    IPersistStorage* second = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                     reinterpret_cast<void**>(&second)));
    // A new object gets Load in place of InitNew. The storage is still usable after the first
    // object has gone because the test kept its own reference from MemoryStorage.
    ASSERT_EQ(S_OK, second->Load(storage));
    pos = tmpl.GetFirstDocPosition();
    doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));
    EXPECT_EQ(CStringA("0123456789"), doc->samples);
    EXPECT_EQ(S_FALSE, second->IsDirty());
    second->Release();
    storage->Release();
}

// Runs two damaged storages through Load: one without the stream, one with a stream too short for
// what it announces. Both must fail, leave the samples empty and let the same object be
// initialized afterwards.
TEST_F(OleServer, BadStoragesFailTheLoadAndLeaveNoContents) {
    struct Case {
        const char* what;
        std::string contents;  // empty: no "Contents" stream at all
        bool expectNotFound;
    } cases[] = {{"no contents", "", true}, {"short contents", std::string("\x40\x00\x00", 3), false}};
    // In the short case the first byte, 0x40, announces 64 characters but only two bytes follow,
    // so reading runs out of data. The explicit size 3 keeps the two zero bytes, which would
    // otherwise end the string at length 1.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        IStorage* storage = MemoryStorage();
        if (!c.contents.empty()) {
            IStream* stream = nullptr;
            ASSERT_EQ(S_OK, storage->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                  0, &stream));
            ULONG written = 0;
            stream->Write(c.contents.data(), static_cast<ULONG>(c.contents.size()), &written);
            // The stream was opened for exclusive use, so it must be released before Load opens it
            // by the same name.
            stream->Release();
        }
        IPersistStorage* object = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                         reinterpret_cast<void**>(&object)));
        HRESULT hr = object->Load(storage);
        EXPECT_TRUE(FAILED(hr));
        // Only the missing stream has a fixed error code; for the short one any failure code
        // passes.
        if (c.expectNotFound) {
            EXPECT_EQ(STG_E_FILENOTFOUND, hr);
        }
        // The document comes from creating the object, not from loading it, so it is still in the
        // template after the failure.
        POSITION pos = tmpl.GetFirstDocPosition();
        auto* doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));
        EXPECT_TRUE(doc->samples.IsEmpty());
        // A failed load leaves the object free to start anew.
        EXPECT_EQ(S_OK, object->InitNew(storage));
        object->Release();
        storage->Release();
    }
    EXPECT_EQ(0, DocCount(tmpl));
}

TEST_F(OleServer, RevokedServerCreatesNothingAndRegistryNamesTheClass) {
    // Writes the class and its ProgID to the registry from the template's strings, which the
    // lookup by name below relies on.
    server.UpdateRegistry(OAT_INPLACE_SERVER);
    CLSID found{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Zel.SoundDoc", &found));
    EXPECT_TRUE(IsEqualCLSID(kSoundClsid, found));

    IUnknown* outer = reinterpret_cast<IUnknown*>(&found);  // never called: aggregation is refused
    IUnknown* object = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kSoundClsid, outer, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&object)));
    // Revoking takes the class factory away from OLE, so the same creation call that works in the
    // other tests now fails and adds no document.
    server.Revoke();
    EXPECT_FALSE(server.IsRegistered());
    EXPECT_TRUE(FAILED(CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(&object))));
    EXPECT_EQ(0, DocCount(tmpl));
}

// A container's site and advise sink in one: records what the object asks and tells; saving
// writes the object into the site's storage as a container does.
struct Site : IOleClientSite, IAdviseSink {
    std::vector<std::string> log;
    // Both pointers must be set before SaveObject can be called. The site adds no reference to
    // either, so the test that fills them in also releases them.
    IPersistStorage* object = nullptr;
    IStorage* storage = nullptr;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are constants because the site lives on the test's stack: references taken by the
    // object neither extend its life nor delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SaveObject() override {
        log.push_back("save");
        HRESULT hr = object->Save(storage, TRUE);
        // SaveCompleted follows only a successful save; otherwise the object gets the failure code
        // of Save back.
        if (SUCCEEDED(hr)) hr = object->SaveCompleted(nullptr);
        return hr;
    }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override {
        log.push_back("show object");
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL show) override {
        log.push_back(show ? "window shown" : "window hidden");
        return S_OK;
    }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override { log.push_back("data changed"); }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override { log.push_back("saved"); }
    STDMETHODIMP_(void) OnClose() override { log.push_back("closed"); }
};

TEST_F(OleServer, ObjectClosesThroughItsSiteAndTellsItsSinks) {
    Site site;
    ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                     reinterpret_cast<void**>(&site.object)));
    site.storage = MemoryStorage();
    ASSERT_EQ(S_OK, site.object->InitNew(site.storage));
    IOleObject* ole = nullptr;
    ASSERT_EQ(S_OK, site.object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)));
    // Closing with a save goes through the site's SaveObject, so the site must be set before the
    // cases below. The advise connection is separate and brings the saved and closed notices.
    ASSERT_EQ(S_OK, ole->SetClientSite(&site));
    DWORD connection = 0;
    ASSERT_EQ(S_OK, ole->Advise(static_cast<IAdviseSink*>(&site), &connection));
    POSITION pos = tmpl.GetFirstDocPosition();
    auto* doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));

    SIZEL size{};
    ASSERT_EQ(S_OK, ole->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(3000, size.cx);
    EXPECT_EQ(3000, size.cy);
    EXPECT_EQ(E_FAIL, ole->GetExtent(DVASPECT_ICON, &size));

    struct Case {
        const char* what;
        bool modified;
        DWORD option;
        std::vector<std::string> log;
    } cases[] = {{"dirty, save if dirty", true, OLECLOSE_SAVEIFDIRTY, {"save", "saved", "closed"}},
                 {"clean, save if dirty", false, OLECLOSE_SAVEIFDIRTY, {"closed"}},
                 {"dirty, no save", true, OLECLOSE_NOSAVE, {"closed"}}};
    // The same object is closed three times, which works because the test still holds references.
    // In the first case the site is asked to save, then the sinks hear of the save, then of the
    // closing; the other two skip straight to closing.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        site.log.clear();
        doc->samples = "abc";
        // Set in every round because the previous close may have saved the document and changed
        // its flag.
        doc->SetModifiedFlag(c.modified);
        EXPECT_EQ(S_OK, ole->Close(c.option));
        EXPECT_EQ(c.log, site.log);
    }
    // The close options run from 0 to 2, so 7 is refused.
    EXPECT_EQ(E_INVALIDARG, ole->Close(7));

    // Without a frame to open the document in, showing fails after the site heard of it.
    site.log.clear();
    EXPECT_EQ(E_FAIL, ole->DoVerb(OLEIVERB_SHOW, nullptr, &site, -1, nullptr, nullptr));
    // Hiding succeeds without any window and still tells the site. The unknown verb 7 adds
    // nothing, so the log holds just two entries.
    EXPECT_EQ(S_OK, ole->DoVerb(OLEIVERB_HIDE, nullptr, &site, -1, nullptr, nullptr));
    EXPECT_EQ(OLEOBJ_E_INVALIDVERB, ole->DoVerb(7, nullptr, &site, -1, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"show object", "window hidden"}), site.log);

    // The site is a local variable, so the object must drop both of its pointers to it before the
    // test ends.
    EXPECT_EQ(S_OK, ole->Unadvise(connection));
    EXPECT_EQ(S_OK, ole->SetClientSite(nullptr));
    // QueryInterface added a second reference, so both must be released before the document goes.
    ole->Release();
    site.object->Release();
    EXPECT_EQ(0, DocCount(tmpl));
    site.storage->Release();
}

// Takes an embedded object and reads back the document it carries.
struct EmbedTarget : COleDropTarget {
    CLSID clsid{};
    CStringA samples;
    // Entering gives the same answer as moving over, so the cursor effect is right from the first
    // event.
    DROPEFFECT OnDragEnter(CWnd* w, COleDataObject* d, DWORD k, CPoint p) override { return OnDragOver(w, d, k, p); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        CLIPFORMAT cf = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Embed Source"));
        // Asks for the format as a storage; the same data offered in global memory would not
        // match.
        FORMATETC fe{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
        return data->IsDataAvailable(cf, &fe) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        CLIPFORMAT cf = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Embed Source"));
        FORMATETC fe{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
        STGMEDIUM m{};
        if (!data->GetData(cf, &m, &fe) || m.tymed != TYMED_ISTORAGE) return FALSE;
        ReadClassStg(m.pstg, &clsid);
        IStream* stream = nullptr;
        // Without the stream the drop still counts as taken, but samples stays empty.
        if (SUCCEEDED(m.pstg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
            char buffer[64] = {};
            ULONG got = 0;
            stream->Read(buffer, sizeof buffer, &got);
            stream->Release();
            // The file covers only the bytes read. For "dragged" that is 8 of the 64: one length
            // byte and seven characters. The archive is declared after the file so that it is
            // destroyed first.
            CMemFile file(reinterpret_cast<BYTE*>(buffer), got);
            CArchive ar(&file, CArchive::load);
            ar >> samples;
        }
        // Frees the storage, so it comes after the class and the stream have been read.
        ReleaseStgMedium(&m);
        return TRUE;
    }
};

TEST_F(OleServer, DraggedItemCarriesTheWholeDocumentAsAnEmbedding) {
    namespace ui = zel::user::testing;
    CWnd wnd;
    // The window spans 100 to 300 across and 100 to 250 down, so the press at 20,20 lies outside
    // it and the drop at 150,150 inside.
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "container", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr));
    ::SetFocus(wnd.m_hWnd);
    EmbedTarget target;
    ASSERT_TRUE(target.Register(&wnd));

    IPersistStorage* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                     reinterpret_cast<void**>(&object)));
    POSITION pos = tmpl.GetFirstDocPosition();
    auto* doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));
    doc->samples = "dragged";
    COleServerItem* item = doc->GetEmbeddedItem();

    // The button has to be down before the drag starts, since a drag ends when the button is
    // released.
    ui::MouseAtScreen(WM_LBUTTONDOWN, POINT{20, 20}, MK_LBUTTON);
    ui::PumpUntilIdle();
    // DoDragDrop returns only when the drag is over, so the move and the release are supplied from
    // within its loop. The move comes first to bring the pointer over the target.
    ui::SetModalHandler([&](HWND) {
        ui::MouseAtScreen(WM_MOUSEMOVE, POINT{150, 150}, MK_LBUTTON);
        ui::MouseAtScreen(WM_LBUTTONUP, POINT{150, 150}, 0);
    });
    CRect rect(0, 0, 115, 115);
    EXPECT_EQ(DROPEFFECT(DROPEFFECT_COPY), item->DoDragDrop(&rect, CPoint(0, 0), FALSE, DROPEFFECT_COPY));
    ui::SetModalHandler(nullptr);
    ui::PumpUntilIdle();
    EXPECT_TRUE(IsEqualCLSID(kSoundClsid, target.clsid));
    EXPECT_EQ(CStringA("dragged"), target.samples);

    object->Release();
    // The target is withdrawn while its window still exists.
    target.Revoke();
    wnd.DestroyWindow();
}

TEST_F(OleServer, DocumentDataIsItsStorageAndChangesReachDataSinks) {
    IDataObject* data = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDataObject,
                                     reinterpret_cast<void**>(&data)));
    POSITION pos = tmpl.GetFirstDocPosition();
    auto* doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));
    doc->samples = "xyz";
    CLIPFORMAT embed = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Embed Source"));

    struct Case {
        CLIPFORMAT cf;
        DWORD tymed;
        HRESULT result;
    } cases[] = {{embed, TYMED_ISTORAGE, S_OK}, {embed, TYMED_HGLOBAL, DV_E_TYMED}, {CF_TEXT, TYMED_HGLOBAL, DV_E_FORMATETC}};
    // The right format in the wrong medium gives DV_E_TYMED, while a format the document doesn't
    // offer gives DV_E_FORMATETC.
    for (auto& c : cases) {
        SCOPED_TRACE(c.tymed);
        FORMATETC fe{c.cf, nullptr, DVASPECT_CONTENT, -1, c.tymed};
        STGMEDIUM m{};
        ASSERT_EQ(c.result, data->GetData(&fe, &m));
        if (c.result != S_OK) continue;
        CLSID clsid{};
        EXPECT_EQ(S_OK, ReadClassStg(m.pstg, &clsid));
        EXPECT_TRUE(IsEqualCLSID(kSoundClsid, clsid));
        // The storage loads into a new object as the same document.
        IPersistStorage* copy = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                         reinterpret_cast<void**>(&copy)));
        ASSERT_EQ(S_OK, copy->Load(m.pstg));
        pos = tmpl.GetFirstDocPosition();
        // Two documents are open now, the source first and the copy second, so the first is
        // skipped.
        tmpl.GetNextDoc(pos);
        EXPECT_EQ(CStringA("xyz"), static_cast<SoundDoc*>(tmpl.GetNextDoc(pos))->samples);
        copy->Release();
        ReleaseStgMedium(&m);
    }

    COleDataObject reader;
    // FALSE leaves the reference with the test, so the reader's Release only detaches and data can
    // still be used below.
    reader.Attach(data, FALSE);
    reader.BeginEnumFormats();
    FORMATETC fe{};
    ASSERT_TRUE(reader.GetNextFormat(&fe));
    EXPECT_EQ(embed, fe.cfFormat);
    ASSERT_TRUE(reader.GetNextFormat(&fe));
    EXPECT_EQ(CF_METAFILEPICT, fe.cfFormat);
    EXPECT_EQ(DWORD(TYMED_MFPICT), fe.tymed);
    EXPECT_FALSE(reader.GetNextFormat(&fe));
    reader.Release();

    // Serves only as a sink here, so its object and storage may stay null.
    Site sink;
    FORMATETC any{embed, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    DWORD connection = 0;
    ASSERT_EQ(S_OK, data->DAdvise(&any, ADVF_NODATA, static_cast<IAdviseSink*>(&sink), &connection));
    doc->NotifyChanged();
    EXPECT_EQ(S_OK, data->DUnadvise(connection));
    // The log must still hold a single entry, which shows that this second change no longer
    // reaches the removed sink.
    doc->NotifyChanged();
    EXPECT_EQ(std::vector<std::string>{"data changed"}, sink.log);
    data->Release();
    EXPECT_EQ(0, DocCount(tmpl));
}

// Closing and destroying are separate steps: the container's reference keeps the document alive
// after OnCloseDocument, and releasing it finishes the job.
TEST_F(OleServer, ClosingTheDocumentKeepsItForTheContainerUntilItsLastRelease) {
    IPersistStorage* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kSoundClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPersistStorage,
                                     reinterpret_cast<void**>(&object)));
    POSITION pos = tmpl.GetFirstDocPosition();
    auto* doc = static_cast<SoundDoc*>(tmpl.GetNextDoc(pos));
    int closed = SoundDoc::closed;
    doc->OnCloseDocument();  // as the user's closing of its window does
    EXPECT_EQ(closed, SoundDoc::closed);
    EXPECT_EQ(S_FALSE, object->IsDirty());  // the object still answers
    object->Release();
    EXPECT_EQ(closed + 1, SoundDoc::closed);
    EXPECT_EQ(0, DocCount(tmpl));
}

}  // namespace
