// Compound files as the OLE server's documents use them: streams and storages written, read
// back, exchanged with libgsf's tool both ways, held in lock bytes, and refused when broken.
#include <gtest/gtest.h>
#include <ole2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

// The tests build one fixed document with Fill and verify it with Check, so the same expectations
// serve a file on disk and one held in memory. Host and Win give two names for one file: Host for
// C++ streams and shell commands, Win for the storage API. Expected bytes are recomputed by
// Pattern from a length and a seed rather than stored. Each test releases the root it wrote before
// the result is reopened or read, since the root is held with exclusive sharing.
std::filesystem::path Host(const std::string& name) {
    return zel::machine().DriveC() / "TEMP" / name;
}
// Widens one char at a time, which is right only for ASCII names such as those used here.
std::u16string Win(const std::string& name) {
    std::u16string s = u"C:\\TEMP\\";
    for (char c : name) s += char16_t(c);
    return s;
}

// Each byte is i * 31 + seed cut to 8 bits: seed 1 gives 1, 32, 63, and at i = 9 the sum 280 wraps
// to 24. Different seeds make a stream read in place of another show up.
std::vector<BYTE> Pattern(size_t n, int seed) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; i++) v[i] = BYTE(i * 31 + seed);
    return v;
}

constexpr GUID kClass = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
// STGM_CREATE replaces a file or element that already exists, so files left by an earlier run do
// no harm.
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// A failed ASSERT_EQ returns from this helper only; the caller goes on with the failure recorded.
void WriteStream(IStorage* stg, const char16_t* name, const std::vector<BYTE>& data) {
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, stg->CreateStream(name, kWrite, 0, 0, &s));
    ULONG n = 0;
    ASSERT_EQ(S_OK, s->Write(data.data(), ULONG(data.size()), &n));
    s->Release();
}

// A stream that cannot be opened comes back empty, which then differs from the expected pattern.
// The buffer is larger than the biggest stream written here (10000 bytes), and the count read
// trims it to the real length.
std::vector<BYTE> ReadStream(IStorage* stg, const char16_t* name) {
    IStream* s = nullptr;
    if (stg->OpenStream(name, nullptr, kRead, 0, &s) != S_OK) return {};
    std::vector<BYTE> v(100000);
    ULONG n = 0;
    s->Read(v.data(), ULONG(v.size()), &n);
    v.resize(n);
    s->Release();
    return v;
}

// A document with a small stream (in the mini stream), a large one and a storage.
void Fill(IStorage* root) {
    root->SetClass(kClass);
    // The format puts streams under 4096 bytes in the mini stream, so these 100 bytes go there,
    // while Big and the 5000 bytes of Inner take ordinary sectors.
    WriteStream(root, u"Contents", Pattern(100, 1));
    WriteStream(root, u"Big", Pattern(10000, 2));
    IStorage* sub = nullptr;
    ASSERT_EQ(S_OK, root->CreateStorage(u"Sub", kWrite, 0, 0, &sub));
    WriteStream(sub, u"Inner", Pattern(5000, 3));
    sub->Release();
}

// Mirrors Fill: a name, size or seed changed there must change here too.
void Check(IStorage* root) {
    CLSID clsid{};
    EXPECT_EQ(S_OK, ReadClassStg(root, &clsid));
    EXPECT_EQ(kClass, clsid);
    EXPECT_EQ(Pattern(100, 1), ReadStream(root, u"Contents"));
    EXPECT_EQ(Pattern(10000, 2), ReadStream(root, u"BIG"));  // names ignore case
    IStorage* sub = nullptr;
    ASSERT_EQ(S_OK, root->OpenStorage(u"Sub", nullptr, kRead, nullptr, 0, &sub));
    EXPECT_EQ(Pattern(5000, 3), ReadStream(sub, u"Inner"));
    sub->Release();
}

TEST(Storage, DocumentsAreWrittenOnReleaseAndReadBack) {
    IStorage* root = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfile(Win("doc.stg").c_str(), kWrite, 0, &root));
    Fill(root);
    IStream* again = nullptr;
    // Without STGM_CREATE an existing name is refused instead of replaced.
    EXPECT_EQ(STG_E_FILEALREADYEXISTS,
              root->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &again));
    EXPECT_EQ(STG_E_INVALIDNAME, root->CreateStream(u"a\\b", kWrite, 0, 0, &again));
    // Zero means this was the last reference, so the file is closed and can be opened again below.
    EXPECT_EQ(0u, root->Release());
    EXPECT_EQ(S_OK, StgIsStorageFile(Win("doc.stg").c_str()));

    ASSERT_EQ(S_OK, StgOpenStorage(Win("doc.stg").c_str(), nullptr, kRead, nullptr, 0, &root));
    Check(root);
    IEnumSTATSTG* e = nullptr;
    ASSERT_EQ(S_OK, root->EnumElements(0, nullptr, 0, &e));
    STATSTG s;
    std::vector<std::u16string> names;
    while (e->Next(1, &s, nullptr) == S_OK) {
        names.push_back(s.pwcsName);
        // The enumerator allocates each name and the caller must free it.
        CoTaskMemFree(s.pwcsName);
    }
    e->Release();
    // Contents, Big and Sub; Inner belongs to Sub, and the enumeration does not descend.
    EXPECT_EQ(3u, names.size());
    IStream* none = nullptr;
    EXPECT_EQ(STG_E_ACCESSDENIED, root->CreateStream(u"New", kWrite, 0, 0, &none));
    EXPECT_EQ(STG_E_FILENOTFOUND, root->OpenStream(u"Missing", nullptr, kRead, 0, &none));
    root->Release();
}

TEST(Storage, LockBytesHoldADocument) {
    ILockBytes* bytes = nullptr;
    // TRUE ties the memory block to the lock bytes, so the last Release frees it.
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    IStorage* root = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(bytes, kWrite, 0, &root));
    Fill(root);
    root->Release();
    EXPECT_EQ(S_OK, StgIsStorageILockBytes(bytes));
    ASSERT_EQ(S_OK, StgOpenStorageOnILockBytes(bytes, nullptr, kRead, nullptr, 0, &root));
    Check(root);
    root->Release();
    bytes->Release();
}

// std::system returns a wait status, not an exit code. A command ended by a signal yields -1,
// which no test takes for success.
int RunShell(const std::string& command) {
    int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Storage, ExchangedWithLibgsfBothWays) {
    IStorage* root = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfile(Win("ours.stg").c_str(), kWrite, 0, &root));
    Fill(root);
    root->Release();
    // Theirs reads ours.
    auto out = Host("big.out");
    ASSERT_EQ(0, RunShell("gsf cat " + Host("ours.stg").string() + " Big > " + out.string()));
    std::ifstream in(out, std::ios::binary);
    std::vector<BYTE> big((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(Pattern(10000, 2), big);
    ASSERT_EQ(0, RunShell("gsf cat " + Host("ours.stg").string() + " Sub/Inner > " + out.string()));
    // Ours reads theirs.
    auto a = Host("Alpha"), b = Host("Beta");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before gsf reads it.
    std::ofstream(a, std::ios::binary)
        .write(reinterpret_cast<const char*>(Pattern(300, 4).data()), 300);
    std::ofstream(b, std::ios::binary)
        .write(reinterpret_cast<const char*>(Pattern(9000, 5).data()), 9000);
    // Changing directory first lets the files be given by bare name, matching the stream names
    // opened below.
    ASSERT_EQ(0, RunShell("cd " + Host("").string() + " && gsf createole theirs.stg Alpha Beta"));
    ASSERT_EQ(S_OK, StgOpenStorage(Win("theirs.stg").c_str(), nullptr, kRead, nullptr, 0, &root));
    EXPECT_EQ(Pattern(300, 4), ReadStream(root, u"Alpha"));
    EXPECT_EQ(Pattern(9000, 5), ReadStream(root, u"Beta"));
    root->Release();
}

TEST(Storage, BrokenFilesAreRefused) {
    std::vector<BYTE> header(512, 0);
    const BYTE sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, header.begin());
    // A valid document with its directory pointing into its own allocation table loop.
    IStorage* root = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfile(Win("good.stg").c_str(), kWrite, 0, &root));
    Fill(root);
    root->Release();
    std::ifstream in(Host("good.stg"), std::ios::binary);
    std::vector<BYTE> good((std::istreambuf_iterator<char>(in)), {});
    std::vector<BYTE> loop = good;
    // The first allocation table entry of the directory's sector points at itself.
    DWORD dir = DWORD(good[0x30] | good[0x31] << 8);
    DWORD fat = DWORD(good[0x4C] | good[0x4D] << 8);
    // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512, and each table
    // entry takes 4 bytes. With the table in sector 0 and the directory in sector 1, the entry is
    // at 512 + 4 = 516.
    size_t at = (fat + 1) * 512 + dir * 4;
    // One byte holds the sector number because the document has only about 15 KB of data in
    // 512-byte sectors; a number above 255 would need the next byte as well.
    loop[at] = BYTE(dir);
    loop[at + 1] = loop[at + 2] = loop[at + 3] = 0;
    // Keeps the header and one sector, so the signature is intact but the allocation table and the
    // directory cannot both be there.
    std::vector<BYTE> truncated(good.begin(), good.begin() + 1024);
    // The two results differ on purpose: StgIsStorageFile accepts a file by its signature, while
    // opening must also follow its structure. An existing file without the signature is reported
    // on opening as STG_E_FILEALREADYEXISTS.
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        HRESULT open;
        HRESULT isStorage;
    } cases[] = {
        {"text.stg", {'h', 'e', 'l', 'l', 'o'}, STG_E_FILEALREADYEXISTS, S_FALSE},
        {"header.stg", header, STG_E_DOCFILECORRUPT, S_OK},
        {"loop.stg", loop, STG_E_DOCFILECORRUPT, S_OK},
        {"truncated.stg", truncated, STG_E_DOCFILECORRUPT, S_OK},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Host(c.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        // Starts as a non-null value so that the check below proves a failed open clears the
        // pointer.
        IStorage* stg = reinterpret_cast<IStorage*>(1);
        EXPECT_EQ(c.open, StgOpenStorage(Win(c.name).c_str(), nullptr, kRead, nullptr, 0, &stg));
        EXPECT_EQ(nullptr, stg);
        EXPECT_EQ(c.isStorage, StgIsStorageFile(Win(c.name).c_str()));
    }
    IStorage* stg = nullptr;
    EXPECT_EQ(STG_E_FILENOTFOUND,
              StgOpenStorage(Win("missing.stg").c_str(), nullptr, kRead, nullptr, 0, &stg));
}

}  // namespace
