/*
 * Stores objects into a memory file and loads them back, checking both the bytes and the resulting
 * object graph. Stored produces the byte vectors; the tests read them directly or damage them at
 * known offsets to provoke a particular exception cause. Those offsets rest on the layout of the
 * class record at the start of the stream, so a change to the name or schema of CPatch shifts or
 * breaks them.
 */
#include <afx.h>
#include <afxres.h>
#include <gtest/gtest.h>

// A serialisable node that may point to another node or to itself. It doesn't delete next, so
// whoever loads a graph must free each object once.
class CPatch : public CObject {
    DECLARE_SERIAL(CPatch)
  public:
    CPatch() = default;
    // Loading must read the fields in the order they were stored, since the stream carries no
    // field names.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << name << level << ratio << next;
        } else {
            ar >> name >> level >> ratio;
            CObject* o;
            // The archive creates the object, or finds one it has already loaded, from the record
            // in the stream. The cast relies on next having been stored as a CPatch.
            ar >> o;
            next = static_cast<CPatch*>(o);
        }
    }
    CString name;
    WORD level = 0;
    double ratio = 0;
    CPatch* next = nullptr;
};
// The 1 is the schema number written into the class record; loading a record with a different
// number throws badSchema.
IMPLEMENT_SERIAL(CPatch, CObject, 1)

namespace {

std::vector<BYTE> Stored(const std::function<void(CArchive&)>& store) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        // The archive buffers its output, so it must be closed before the file's length and
        // contents are complete.
        ar.Close();
    }
    std::vector<BYTE> bytes(file.GetLength());
    // Writing left the position at the end; without the seek, the read would get nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(MfcArchives, ObjectsRoundTripWithSharedReferencesAndStringLengths) {
    CPatch a, b;
    a.name = "Piano";
    a.level = 100;
    a.ratio = 0.5;
    a.next = &b;
    b.name = CString('x', 300);  // a long string takes the word-length prefix
    b.next = &b;                 // a reference back to an object already written
    auto bytes = Stored([&](CArchive& ar) { ar << &a << CStringW(u"wide"); });
    // New class tag, schema 1, the class name.
    ASSERT_GE(bytes.size(), 10u);
    // The class record takes 12 bytes: the tag in 0 and 1, the schema in 2 and 3, the name's
    // length in 4 and 5, and the six letters of the name in 6 to 11.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[6]), 6), "CPatch");

    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CPatch* read = nullptr;
    CStringW wide;
    ar >> read >> wide;
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name, "Piano");
    EXPECT_EQ(read->level, 100);
    EXPECT_EQ(read->ratio, 0.5);
    ASSERT_NE(read->next, nullptr);
    EXPECT_EQ(read->next->name.GetLength(), 300);
    // The reference must lead back to the same object, not to a second copy.
    EXPECT_EQ(read->next->next, read->next);
    EXPECT_TRUE(wide == u"wide");
    // The second node points to itself, so it is deleted once, and before the first node, which
    // holds the only other way to reach it.
    delete read->next;
    delete read;
}

TEST(MfcArchives, ShortOrCorruptDataThrowsTheArchiveCause) {
    CPatch a;
    a.name = "Strings";
    auto good = Stored([&](CArchive& ar) { ar << &a; });
    auto badName = good;
    badName[6] = 'Q';  // "CQatch" is no class
    auto badSchema = good;
    badSchema[2] = 7;
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {"cut short", std::vector<BYTE>(good.begin(), good.begin() + 10), CArchiveException::endOfFile},
        {"unknown class", badName, CArchiveException::badClass},
        {"other schema", badSchema, CArchiveException::badSchema},
        {"reference to nothing", {0x05, 0x00}, CArchiveException::badIndex},
    };
    // A string whose length claims more than the file holds.
    auto hugeString = good;
    size_t nameAt = 12;  // after the class record: the name's length prefix
    hugeString.resize(nameAt);
    // The prefix escalates: 0xFF says a word follows, 0xFFFF says a double word follows, and its
    // bytes F0 FF FF 7F read as 0x7FFFFFF0. Only one character comes after it, so loading must end
    // with endOfFile.
    hugeString.insert(hugeString.end(), {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'a'});
    {
        CMemFile file(hugeString.data(), static_cast<UINT>(hugeString.size()));
        CArchive ar(&file, CArchive::load);
        try {
            CPatch* p = nullptr;
            ar >> p;
            ADD_FAILURE() << "no exception";
            delete p;
        } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
            // The exception is thrown as a pointer, so the catcher has to dispose of it.
            e->Delete();
        }
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemFile file(c.bytes.data(), static_cast<UINT>(c.bytes.size()));
        CArchive ar(&file, CArchive::load);
        try {
            CPatch* p = nullptr;
            ar >> p;
            ADD_FAILURE() << "no exception";
            delete p;
        } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, c.cause);
            e->Delete();
        }
    }
}

// The direction is fixed when the archive is built; a store on a loading archive must throw with
// the cause readOnly.
TEST(MfcArchives, StoringIntoALoadingArchiveIsRefused) {
    BYTE bytes[2] = {};
    CMemFile file(bytes, 2);
    CArchive ar(&file, CArchive::load);
    try {
        ar << static_cast<WORD>(1);
        ADD_FAILURE() << "no exception";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::readOnly);
        e->Delete();
    }
}

}  // namespace
