// The persistence and command-queue helpers of the base classes: a filter's record behind
// its version field, and deferred commands falling due in time order.
#include <gtest/gtest.h>
#include <oleauto.h>
#include <streams.h>

// C++ has no zero-length arrays, so the table holds one dummy entry, while the count of 0 below
// keeps it from being used.
CFactoryTemplate g_Templates[1] = {{u"none", &CLSID_NULL, nullptr, nullptr, nullptr}};
int g_cTemplates = 0;

namespace {

// Lives on the stack, so AddRef and Release return fixed numbers and never delete. The record is
// just the 8 raw bytes of value; the version is reported separately and written by the base class.
struct Settings : CPersistStream {
    Settings() : CPersistStream(nullptr, nullptr) {}
    LONGLONG value = 0;
    DWORD version = 0;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetClassID(CLSID* c) override {
        *c = CLSID_NULL;
        return S_OK;
    }
    HRESULT WriteToStream(IStream* s) override { return s->Write(&value, sizeof value, nullptr); }
    HRESULT ReadFromStream(IStream* s) override {
        ULONG n = 0;
        HRESULT hr = s->Read(&value, sizeof value, &n);
        // A stream can report success and still deliver fewer bytes than asked, so the count is
        // checked too. 5 bytes of 8 give STG_E_READFAULT.
        return FAILED(hr) ? hr : n == sizeof value ? S_OK : STG_E_READFAULT;
    }
    // Counts only the object's own data; the base class adds the room for the version field.
    int SizeMax() override { return sizeof value; }
    DWORD GetSoftwareVersion() override { return version; }
};

IStream* NewStream() {
    IStream* s = nullptr;
    // TRUE hands the memory block to the stream, so the final Release frees it as well.
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    return s;
}

void Rewind(IStream* s) {
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

TEST(PersistStream, RecordFollowsTheVersionAndNewerVersionsAreRefused) {
    Settings saved;
    saved.value = 0x1122334455667788LL;
    saved.version = 2;
    saved.SetDirty(TRUE);
    IStream* s = NewStream();
    ASSERT_EQ(S_OK, saved.Save(s, TRUE));
    EXPECT_EQ(S_FALSE, saved.IsDirty());
    ULARGE_INTEGER size{};
    ASSERT_EQ(S_OK, saved.GetSizeMax(&size));
    // The version field is 12 characters of 2 bytes, 24 in all, and value adds 8, which makes 32.
    EXPECT_EQ(24u + 8u, size.QuadPart);
    Rewind(s);
    WCHAR version[12];
    s->Read(version, sizeof version, nullptr);
    // The field is eleven digits and a space with no terminator, so the string is built with an
    // explicit length of 12.
    EXPECT_EQ(std::u16string(u"00000000002 "), std::u16string(version, 12));

    Settings newer;  // software version 0 cannot read a version 2 record
    Rewind(s);
    EXPECT_EQ(E_UNEXPECTED, newer.Load(s));
    Settings same;
    same.version = 2;
    Rewind(s);
    ASSERT_EQ(S_OK, same.Load(s));
    EXPECT_EQ(saved.value, same.value);
    // 10 bytes hold only 5 of the 12 version characters, so Load must fail before it gets to
    // value.
    s->SetSize(ULARGE_INTEGER{{10, 0}});  // cut inside the version field
    Rewind(s);
    EXPECT_EQ(STG_E_READFAULT, same.Load(s));
    s->Release();
}

// An object whose IDispatch records the calls it receives.
struct Target : IDispatch {
    // One entry per Invoke: the dispatch id and the first argument, or -1 when the call had no
    // arguments.
    std::vector<std::pair<DISPID, LONG>> calls;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        calls.push_back({id, p->cArgs ? p->rgvarg[0].lVal : -1});
        return S_OK;
    }
};

TEST(CommandQueue, CommandsFallDueInTimeOrderAndCancelledOnesNever) {
    CCmdQueue queue;
    Target target;
    GUID iid = IID_IDispatch;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    CDeferredCommand* cmds[3] = {};
    // Deliberately out of order: index 1 is due first, then 2, then 0. With index 2 cancelled, 1
    // and 0 should remain, in that order.
    double times[3] = {2.0, 0.0, 1.0};
    for (int i = 0; i < 3; i++) {
        // The same VARIANT is refilled for each command and ends up holding 2. Expecting 1 and 0
        // in the recorded calls therefore also checks that each command kept its own argument.
        arg.lVal = i;
        ASSERT_EQ(S_OK, queue.New(&cmds[i], &target, times[i], &iid, 2, DISPATCH_METHOD, 1, &arg,
                                  nullptr, nullptr, TRUE));
    }
    HRESULT hr = S_OK;
    EXPECT_EQ(E_ABORT, cmds[1]->GetHResult(&hr));  // still queued
    ASSERT_EQ(S_OK, cmds[2]->Cancel());
    std::vector<double> due;
    CDeferredCommand* cmd = nullptr;
    // 2.5 seconds lies past all three times, so the loop ends because the queue has run dry and
    // not because a command is still early.
    while (queue.GetCommandDueFor(REFERENCE_TIME(2.5 * UNITS), &cmd) == S_OK) {
        due.push_back(double(cmd->GetTime().m_time) / UNITS);
        cmd->Invoke();
        // Gives back the reference obtained from GetCommandDueFor. Those in cmds are separate and
        // stay valid for GetHResult until the last loop releases them.
        cmd->Release();
    }
    EXPECT_EQ(std::vector<double>({0.0, 2.0}), due);
    ASSERT_EQ(2u, target.calls.size());
    EXPECT_EQ(2, target.calls[0].first);
    EXPECT_EQ(1, target.calls[0].second);
    EXPECT_EQ(0, target.calls[1].second);
    // Invoke has run, so the result that was E_ABORT while the command was queued can now be read.
    ASSERT_EQ(S_OK, cmds[1]->GetHResult(&hr));
    EXPECT_EQ(S_OK, hr);
    for (auto* c : cmds) c->Release();
}

}  // namespace
