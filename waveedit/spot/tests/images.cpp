// Skin images as the spots and the tool bar use them: BMZ containers decoded and refused, images
// loaded from the program's resources and from files, drawn with their transparency, and
// shared through the cache.
#include <afxwin.h>

#include <fstream>
#include <string>

#include "image.h"
#include "skin_fixture.h"
#include "zel/machine.h"
#include "zel/testing_gtest.h"

using namespace skintest;

namespace {

// A 6x4 test picture: a red frame with index 3 (transparent) inside, one blue pixel at (2, 1).
int Picture(int x, int y) {
    // The frame is columns 0 and 5 and rows 0 and 3, so the inside is x 1..4, y 1..2. The blue
    // pixel lies in there and has to be tested first, or it would come out as index 3.
    if (x == 2 && y == 1) return 4;
    return x == 0 || y == 0 || x == 5 || y == 3 ? 1 : 3;
}

// Copies the decoded block into a vector and frees the global memory, which belongs to the caller
// once DecompressBmz returns it. A null block gives an empty vector; the error code is passed
// through either way, because a block and an error can come back together.
Bytes Decoded(const Bytes& bmz, int* error) {
    DWORD size = 0;
    HGLOBAL block = DecompressBmz(bmz.data(), DWORD(bmz.size()), error, &size);
    if (!block) return {};
    auto* p = static_cast<const BYTE*>(GlobalLock(block));
    Bytes out(p, p + size);
    GlobalUnlock(block);
    GlobalFree(block);
    return out;
}

// Truncates, so a test can write the same name repeatedly and a shorter file leaves no tail of the
// one before. The tests read these files back through "C:\\" paths.
void WriteFile(const char* name, const Bytes& data) {
    std::ofstream(zel::machine().DriveC() / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Runs 2 depths x 2 literal modes x 3 dictionary sizes x 2 chunk counts, 24 containers in all.
TEST(Bmz, DecodesEveryModeAndChunking) {
    for (int bits : {4, 8})
        for (unsigned type : {CMP_BINARY, CMP_ASCII})
            for (unsigned dict : {1024u, 2048u, 4096u})
                for (int chunks : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << bits << "-bit type " << type << " dict "
                                                    << dict << " chunks " << chunks);
                    // The pattern gives indices 0..5, which stay inside the six-entry colour table
                    // and fit a 4-bit pixel. At 8 bits the file has 14 + 40 + 24 + 4800 = 4878
                    // bytes, so three chunks hold 1626 bytes each.
                    Bytes file = MakeBmpFile(
                        MakeDib(120, 40, bits, [](int x, int y) { return (x / 9 + y / 4) % 6; }));
                    // Starts at -1 so that the 0 expected below must have been written by the
                    // decoder.
                    int error = -1;
                    EXPECT_EQ(Decoded(MakeBmz(file, chunks, type, dict), &error), file);
                    EXPECT_EQ(error, 0);
                }
}

TEST(Bmz, RefusesContainersThatDoNotHoldTheirFile) {
    Bytes file = MakeBmpFile(MakeDib(40, 10, 8, Picture));
    Bytes good = MakeBmz(file, 2);
    // Patches one 32-bit field in a copy of the good container. Offset 4 is the total of the
    // packed sizes, 8 the size of the plain file; the first chunk starts at 12, with its packed
    // size at 16 and its stream at 28.
    auto withSize = [&](size_t at, DWORD value) {
        Bytes v = good;
        zeltest::Set32(v, at, value);
        return v;
    };
    Bytes badChunkMagic = good;
    badChunkMagic[12] = 'x';
    // The header still announces the full total, while the last chunk's stream lacks its final 5
    // bytes.
    Bytes cut(good.begin(), good.end() - 5);
    Bytes badDictionary = good;
    // 12 bytes of container header and 16 of chunk header lead to the stream, whose second byte
    // gives the dictionary size as a bit count. Only 4, 5 and 6 are valid there.
    badDictionary[12 + 16 + 1] = 9;
    // Any failure that leaves the file incomplete reports 12, whatever stopped the decoding.
    struct Case {
        const char* what;
        Bytes data;
        int error;
    } cases[] = {
        {"not vcmp", Bytes{'v', 'c', 'm', 'q', 0, 0, 0, 0, 0, 0, 0, 0}, BMZ_NOT_CONTAINER},
        {"shorter than the header", Bytes{'v', 'c', 'm', 'p'}, BMZ_NOT_CONTAINER},
        {"empty", Bytes{}, BMZ_NOT_CONTAINER},
        {"header size that wraps with the slack", withSize(8, 0xFFFFFFF0u), BMZ_NO_MEMORY},
        {"total beyond the data", withSize(4, DWORD(good.size())), BMZ_BAD_CHUNK},
        {"header size larger than the chunks give", withSize(8, DWORD(file.size() + 1)),
         BMZ_SIZE_MISMATCH},
        {"chunk without vcm0", badChunkMagic, BMZ_SIZE_MISMATCH},
        {"chunk size beyond the data", withSize(16, 0x7FFFFFFF), BMZ_SIZE_MISMATCH},
        {"data cut short", cut, BMZ_SIZE_MISMATCH},
        {"bad dictionary size", badDictionary, BMZ_SIZE_MISMATCH},
    };
    for (const auto& c : cases) {
        int error = 0;
        HGLOBAL block = DecompressBmz(c.data.data(), DWORD(c.data.size()), &error);
        EXPECT_EQ(block, nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// A block and a nonzero error can be returned together, so a caller has to check the error as well
// as the handle.
TEST(Bmz, ACompleteFileKeepsTheCodeOfWhatFollowedIt) {
    // The stream decodes all 13 bytes and then lacks its end code: the kit's bad-data code
    // comes back with the block, and a caller refuses it.
    Bytes noEnd{'v', 'c', 'm', 'p'};
    // The header agrees with the chunk, 6 packed and 13 plain bytes, so that the stream itself is
    // the only thing incomplete.
    zeltest::Put32(noEnd, 6);
    zeltest::Put32(noEnd, 13);
    PutChunk(noEnd, Bytes{0x00, 0x04, 0x82, 0x24, 0x25, 0x8F}, 13);
    int error = 0;
    // The vector returned by Decoded lives until the end of the full expression, so its pointer is
    // valid while the string copies the 13 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Decoded(noEnd, &error).data()), 13),
              "AIAIAIAIAIAIA");
    EXPECT_EQ(error, CMP_BAD_DATA);
}

TEST(Bmz, DropsBytesBeyondTheHeaderSize) {
    Bytes file = MakeBmpFile(MakeDib(16, 4, 8, Picture));
    Bytes bmz = MakeBmz(file);
    // The file has 78 + 64 = 142 bytes and the header now claims 135. The chunk still unpacks to
    // 142; the surplus is dropped without an error, unlike a header size that is too large.
    zeltest::Set32(bmz, 8, DWORD(file.size() - 7));
    int error = -1;
    EXPECT_EQ(Decoded(bmz, &error), Bytes(file.begin(), file.end() - 7));
    EXPECT_EQ(error, 0);
}

class SkinImages : public testing::Test {
  protected:
    // Registers the resources anew for each test. Ids 10, 11 and 12 hold the same picture as 8-bit
    // BMZ, 4-bit BMZ and plain bitmap, so one set of checks fits them all; id 14 exists in both
    // resource kinds.
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        RegisterProgramResources({
            {true, 10, MakeBmz(MakeBmpFile(MakeDib(6, 4, 8, Picture)))},
            {true, 11, MakeBmz(MakeBmpFile(MakeDib(6, 4, 4, Picture)), 1, CMP_ASCII, 1024)},
            {false, 12, MakeDib(6, 4, 8, Picture)},  // a plain bitmap resource
            {true, 13, MakeBmz(MakeBmpFile(MakeDib(6, 4, 8, [](int, int) { return 2; })))},
            {true, 14, Bytes{'v', 'c', 'm', 'p', 1, 2}},  // broken, with a bitmap to fall back on
            {false, 14, MakeDib(3, 3, 8, [](int, int) { return 4; })},
        });
    }
};

TEST_F(SkinImages, DrawLeavesTheDestinationWhereTheIndexIsThree) {
    for (WORD id : {10, 11, 12}) {
        SCOPED_TRACE(id);
        CImage* image = GetImage(id);
        EXPECT_EQ(image->GetSize(), CSize(6, 4));
        Canvas canvas(10, 10, kGreen);
        // Image pixel (x, y) lands on canvas pixel (x + 2, y + 3), so canvas (5, 4) shows image
        // (3, 1), which has index 3.
        image->Draw(canvas.dc, POINT{2, 3}, SIZE{6, 4});
        EXPECT_EQ(canvas.At(2, 3), kRed);    // frame
        EXPECT_EQ(canvas.At(4, 4), kBlue);   // the one blue pixel at (2, 1)
        EXPECT_EQ(canvas.At(5, 4), kGreen);  // transparent: the destination stays
        EXPECT_EQ(canvas.At(1, 3), kGreen);  // outside
        EXPECT_TRUE(image->IsOpaqueAt({0, 0}));
        EXPECT_TRUE(image->IsOpaqueAt({2, 1}));
        EXPECT_FALSE(image->IsOpaqueAt({3, 1}));
        // The image is 6 wide, so x = 6 is the first column outside it, and outside counts as not
        // opaque.
        EXPECT_FALSE(image->IsOpaqueAt({6, 1}));
        ReleaseImage(image);
    }
}

TEST_F(SkinImages, AnImageWithoutIndexThreeIsOpaqueEverywhere) {
    CImage* image = GetImage(13);
    // The canvas starts black and the image is all green, so a pixel left undrawn would show.
    Canvas canvas(6, 4, kBlack);
    image->Draw(canvas.dc, POINT{0, 0}, SIZE{6, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(canvas.At(x, y), kGreen);
            EXPECT_TRUE(image->IsOpaqueAt({x, y}));
        }
    ReleaseImage(image);
}

TEST_F(SkinImages, ABrokenBmzFallsBackToTheBitmapAndAMissingIdThrows) {
    // The BMZ with id 14 has 6 bytes, less than its 12-byte header. The bitmap of the same id is
    // 3x3, so the size tells that the fallback was used.
    CImage* image = GetImage(14);
    EXPECT_EQ(image->GetSize(), CSize(3, 3));
    ReleaseImage(image);
    // MFC throws exceptions by pointer, and the catcher has to delete them. The inner catch does
    // that and throws an int instead; an exception of another type, or none, fails the check.
    EXPECT_THROW(
        try { GetImage(99); } catch (CResourceException* e) {
            e->Delete();
            throw 1;
        },
        int);
}

TEST_F(SkinImages, TheCacheSharesByIdAndCountsReferences) {
    CImage* a = GetImage(10);
    CImage* b = GetImage(10);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_refs, 2);
    // Both names point to the same object, so after this release it may be reached through b only
    // because one reference is left.
    ReleaseImage(a);
    EXPECT_EQ(b->m_refs, 1);
    ReleaseImage(b);  // the last release deletes it
    // A count of 1 shows that the id starts afresh after its last release.
    CImage* c = GetImage(10);
    EXPECT_EQ(c->m_refs, 1);
    ReleaseImage(c);

    WriteFile("logo.bmp", MakeBmpFile(MakeDib(6, 4, 8, Picture)));
    CImage* f1 = GetImageFromFile("C:\\logo.bmp");
    CImage* f2 = GetImageFromFile("C:\\logo.bmp");
    // Stops the test on a null pointer, since the lines below dereference both.
    ASSERT_TRUE(f1 && f2);
    // Images from files are not shared, even for the same path: each call gives an image with its
    // own count, and each has to be released.
    EXPECT_NE(f1, f2);
    EXPECT_EQ(f1->m_refs, 1);
    ReleaseImage(f1);
    ReleaseImage(f2);
}

TEST_F(SkinImages, FilesOfBothKindsLoadAndBadOnesAreRefused) {
    Bytes dib = MakeDib(6, 4, 8, Picture);
    // A 4-bit picture has room for 16 colours. The 17 entries are really present, so the count is
    // refused for its value and not for missing data.
    Bytes moreColorsThanBits = MakeDib(6, 4, 4, Picture, 17, 17);
    Bytes tooManyColors = MakeDib(6, 4, 8, Picture, 257, 257);
    Bytes truecolor = MakeDib(6, 4, 8, Picture);
    // Offset 14 of the DIB header is the bit count.
    truecolor[14] = 24;
    Bytes tall = MakeDib(6, 4, 8, Picture);
    // Offset 8 is the height. A row takes 8 bytes, so 4000 rows need 32000 bytes where the file
    // holds 32.
    zeltest::Set32(tall, 8, 4000);
    Bytes wide = MakeDib(6, 4, 8, Picture);
    // Offset 4 is the width. Times 8 bits it no longer fits in 32 bits, so a row size computed in
    // that width would wrap.
    zeltest::Set32(wide, 4, 0x7FFFFFFF);
    Bytes bigHeader = MakeDib(6, 4, 8, Picture);
    // Read as a signed number this header size is -256, which a signed comparison with the data
    // size would let through.
    zeltest::Set32(bigHeader, 0, 0xFFFFFF00);
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
    } cases[] = {
        {"bitmap file", MakeBmpFile(dib), true},
        {"BMZ file", MakeBmz(MakeBmpFile(dib), 3), true},
        {"empty file", {}, false},
        {"BM and nothing else", {'B', 'M'}, false},
        {"colour count above 2^bits", MakeBmpFile(moreColorsThanBits), false},
        {"colour count above 256", MakeBmpFile(tooManyColors), false},
        {"24-bit", MakeBmpFile(truecolor), false},
        {"rows beyond the data", MakeBmpFile(tall), false},
        {"width beyond the data", MakeBmpFile(wide), false},
        {"header size beyond the data", MakeBmpFile(bigHeader), false},
        {"BMZ holding a bad bitmap", MakeBmz(MakeBmpFile(tall)), false},
    };
    for (const auto& c : cases) {
        WriteFile("image.bmp", c.file);
        CImage* image = GetImageFromFile("C:\\image.bmp");
        // GetImageFromFile reports a bad file as null and lets no exception out, unlike
        // CBmp::LoadFromFile below.
        EXPECT_EQ(image != nullptr, c.loads) << c.what;
        if (image) {
            EXPECT_EQ(image->GetSize(), CSize(6, 4)) << c.what;
            ReleaseImage(image);
        }
    }
    EXPECT_EQ(GetImageFromFile("C:\\missing.bmp"), nullptr);
    // Directly: a missing file is the file exception, a bad "BM" file the resource exception,
    // and a bad BMZ file only a 0.
    CBmp bmp;
    WriteFile("bad.bmp", MakeBmpFile(truecolor));
    WriteFile("bad.bmz", Bytes{1, 2, 3});
    EXPECT_THROW(
        try { bmp.LoadFromFile("C:\\missing.bmp"); } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
            e->Delete();
            throw 1;
        },
        int);
    EXPECT_THROW(
        try { bmp.LoadFromFile("C:\\bad.bmp"); } catch (CResourceException* e) {
            e->Delete();
            throw 1;
        },
        int);
    // No exception here: a caller has to check the return value as well as catch the two exception
    // kinds above.
    EXPECT_EQ(bmp.LoadFromFile("C:\\bad.bmz"), FALSE);
}

TEST(SkinImageNames, BmpAndBmzInAnyCase) {
    struct Case {
        const char* name;
        BOOL is;
    } cases[] = {{"logo.bmp", TRUE},  {"LOGO.BMZ", TRUE}, {"a.b.Bmp", TRUE},   {".bmp", FALSE},
                 {"logo.gif", FALSE}, {"logo", FALSE},    {"logo.bmpx", FALSE}};
    // The part after the last dot decides and must match as a whole, so "a.b.Bmp" passes and
    // "logo.bmpx" does not. A name that is only an extension is refused.
    for (const auto& c : cases) EXPECT_EQ(IsSkinImageFile(c.name), c.is) << c.name;
}

}  // namespace
