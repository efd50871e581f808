// Bank files: what the library writes against the generator's independent writer, files of
// the three versions, the reader's results on damaged files, and saves that fail.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "bankfile.h"
#include "riff.h"
#include "zel/drive_space.h"
#include "zel/hw/bank_file.h"
#include "zel/testing.h"

namespace {

using namespace riff;

// MFC code expects an application object to exist, and constructing one registers it.
class TestApp : public CWinApp {
  public:
    TestApp() : CWinApp("zelcom32") { m_pszProfileName = "zelcom.ini"; }
};

// The static pointer means one application object however often this is called, as MFC allows no
// second. It is not deleted, so no CWinApp destructor runs at exit.
void UseLibraryResources() {
    static TestApp* app = new TestApp;
    (void)app;
    // MFC loads strings from the module set here. The message text that the failed save is
    // compared with comes from the library's resources, not from the test program.
    AfxSetResourceHandle(LoadLibraryA("zelcom32.dll"));
}

// A block of a kind with an id, `length` bytes after its 22-byte head, a name and a fill.
Bytes Block(uint8_t type, uint16_t id, uint16_t length, const char* name, uint8_t fill = 0x11) {
    // The Put calls append, so their order is the layout: type, flag, id, length, name, then the
    // fill.
    Bytes b{type, 0};
    Put16(b, id);
    Put16(b, length);
    char n[16] = {};
    // A name of 16 characters or more fills the field with no zero behind it; the reader has to
    // bound the name by 16.
    memcpy(n, name, std::min<size_t>(strlen(name), 16));
    b.insert(b.end(), n, n + 16);
    // The sum is computed wider than 16 bits, so a length of 65514 really gives a block of 65536
    // bytes.
    b.resize(22 + length, fill);
    return b;
}
Bytes Record(uint16_t id, uint8_t channel, const std::string& file) {
    Bytes r;
    // The size includes the 16 fixed bytes and the closing zero: "C:\A.WAV" has 8 characters and
    // makes a record of 25 bytes.
    Put32(r, uint32_t(17 + file.size()));
    Put16(r, id);
    r.push_back(16);
    r.push_back(channel);
    Put32(r, 44100);
    Put32(r, 1000 * 16);
    r.insert(r.end(), file.begin(), file.end());
    r.push_back(0);
    return r;
}

// The same bank for the library's image and the generator's writer.
struct Fixture {
    // Both halves must receive the same blocks, or comparing the two writers would mean nothing.
    // Add through the methods; a test that changes one half directly has to account for the other.
    BankImage image;
    zel::hw::BankFileContents contents;
    void Program(const Bytes& b) { Put(image.programs, contents.programs, b); }
    void Keymap(const Bytes& b) { Put(image.keymaps, contents.keymaps, b); }
    void SampleHdr(const Bytes& b) { Put(image.sampleHdrs, contents.sampleHeaders, b); }
    void Alias(uint16_t alias, uint16_t target) {
        // The library takes the alias as a struct, the generator as its 6 file bytes, with both
        // ids low byte first.
        image.aliases.push_back(AliasRecord{5, 0, alias, target});
        contents.aliases.push_back(
            {5, 0, uint8_t(alias), uint8_t(alias >> 8), uint8_t(target), uint8_t(target >> 8)});
    }
    void Rec(const Bytes& r) {
        image.records.push_back(r);
        contents.records.push_back(r);
    }
    template <class Table>
    static void Put(Table& table, std::map<uint16_t, std::vector<uint8_t>>& map, const Bytes& b) {
        // The slot comes from the id inside the block, so the two cannot disagree. A second block
        // with the same id replaces the first in both halves.
        table[b[2] | b[3] << 8] = b;
        map[uint16_t(b[2] | b[3] << 8)] = b;
    }
};

Fixture SmallBank() {
    Fixture f;
    f.Program(Block(3, 0, 56, "Piano"));
    f.Program(Block(3, 300, 108, "Strings stereo"));
    f.Keymap(Block(1, 130, 6, "Piano map"));
    f.SampleHdr(Block(2, 5, 24, "rom sample"));
    f.SampleHdr(Block(2, 330, 24, "take.wavl"));
    f.SampleHdr(Block(2, 331, 24, "take.wavr"));
    // Lies above a slot limit of 512 but below 1024. Tests that use the lower limit have to take
    // it out of what they expect.
    f.SampleHdr(Block(2, 600, 24, "beyond 512"));
    f.Alias(400, 330);
    // The two channels of one stereo file, as two records that share a path and differ in id and
    // channel.
    f.Rec(Record(330, 1, "C:\\SAMPLES\\TAKE.WAV"));
    f.Rec(Record(331, 2, "C:\\SAMPLES\\TAKE.WAV"));
    return f;
}

void ExpectSameBank(const BankImage& a, const BankImage& b) {
    for (int i = 0; i < BANK_PROGRAMS; ++i)
        EXPECT_EQ(a.programs[i], b.programs[i]) << "program " << i;
    for (int i = 0; i < BANK_KEYMAPS; ++i) EXPECT_EQ(a.keymaps[i], b.keymaps[i]) << "keymap " << i;
    for (int i = 0; i < BANK_SAMPLE_HDRS; ++i)
        EXPECT_EQ(a.sampleHdrs[i], b.sampleHdrs[i]) << "header " << i;
    // The loop below indexes both lists, so unequal lengths must end the helper here. The
    // assertion leaves just this function; the calling test goes on.
    ASSERT_EQ(a.aliases.size(), b.aliases.size());
    for (size_t i = 0; i < a.aliases.size(); ++i)
        EXPECT_EQ(memcmp(&a.aliases[i], &b.aliases[i], 6), 0);
    EXPECT_EQ(a.records, b.records);
}

uint32_t At32(const Bytes& f, size_t at) {
    // The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
    // overflow a signed int.
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24;
}
uint16_t At16(const Bytes& f, size_t at) {
    return uint16_t(f[at] | f[at + 1] << 8);
}

// The generator's file turned into the 258-byte header of an older version (records kept).
Bytes OldVersion(const Bytes& file, uint16_t version) {
    Bytes old(file.begin(), file.begin() + 64);
    Put16(old, version);
    // The older header has no bytes for 66 to 67 and 76 to 79, the six by which it is shorter.
    // Leaving them out puts the counts at 66, the 32-bit fields at 74 and the 64 bytes copied next
    // at 98.
    for (size_t at : {68, 70, 72, 74}) Put16(old, At16(file, at));
    for (size_t at : {80, 84, 88, 92, 96, 100}) Put32(old, At32(file, at));
    old.insert(old.end(), file.begin() + 104, file.begin() + 168);
    Put16(old, At16(file, 168));
    Put32(old, At32(file, 170));
    // The alias count and offset are not carried over; zeros fill the rest up to 258.
    old.resize(258, 0);
    // Everything after the header moves up by the six bytes the old header lacks.
    for (size_t at : {74, 78, 82, 164})
        if (At32(old, at)) {
            uint32_t v = At32(old, at) - 6;
            for (int i = 0; i < 4; ++i) old[at + size_t(i)] = uint8_t(v >> (8 * i));
        }
    old.insert(old.end(), file.begin() + 264, file.end());
    return old;
}

TEST(BankFile, SavedAsTheGeneratorWritesItAndReopenedEqual) {
    for (bool withSamples : {false, true}) {
        SCOPED_TRACE(withSamples);
        // Built anew for each turn, since the loop changes both halves.
        Fixture f = SmallBank();
        f.contents.withSamples = withSamples;
        // Sample headers from the slot limit up are not part of a 512-slot bank's file.
        f.contents.sampleHeaders.erase(600);
        CZelBankFile writer;
        // The image still holds header 600, while the generator's contents have lost it. Equal
        // bytes therefore show that the writer itself leaves out headers from the limit of 512 up.
        ASSERT_TRUE(writer.Write(Win("small.zbf").c_str(), f.image, withSamples, 512));
        Bytes written = ReadHost(Host("small.zbf"));
        EXPECT_EQ(written, zel::hw::WriteBankFile(f.contents));
        // The field at 92 holds the file's own length when samples are wanted, and 0 otherwise.
        EXPECT_EQ(At32(written, 92), withSamples ? written.size() : 0u);

        BankImage back;
        CZelBankFile reader;
        EXPECT_EQ(reader.Read(Win("small.zbf").c_str(), back, 512), ZELCOM_OK);
        // Cleared after the write, so that the expected image matches what the file could hold.
        f.image.sampleHdrs[600].clear();
        ExpectSameBank(back, f.image);
        EXPECT_EQ(back.version, 0x0102);
    }
    // No aliases and no records: both offsets 0, and the file ends after the last header.
    Fixture plain;
    plain.SampleHdr(Block(2, 1, 24, "one"));
    CZelBankFile writer;
    ASSERT_TRUE(writer.Write(Win("plain.zbf").c_str(), plain.image, TRUE, 512));
    Bytes written = ReadHost(Host("plain.zbf"));
    // The header of 264 bytes and one sample header of 22 + 24.
    EXPECT_EQ(written.size(), 264u + 46u);
    EXPECT_EQ(At32(written, 170), 0u);
    EXPECT_EQ(At32(written, 176), 0u);
    // Samples were asked for with TRUE, but this bank has no records, and the field stays 0.
    EXPECT_EQ(At32(written, 92), 0u);
}

// A bank far larger than the reader takes in at once, with blocks of every size up to the
// largest, reads back whole; the same image then read from a small file holds only that file.
TEST(BankFile, ALargeBankReadsWholeAndAReusedImageHoldsOnlyTheNextFile) {
    Fixture big;
    for (uint16_t id = 0; id < 512; ++id) {
        // Program payloads grow from 2000 to 5577 bytes, so block boundaries fall at uneven places
        // in whatever portions the reader uses. The fill changes with the id, which shows up bytes
        // taken from a neighbour.
        big.Program(Block(3, id, uint16_t(2000 + id * 7), "Program", uint8_t(id)));
        big.Keymap(Block(1, id, uint16_t(4 + 4 * (id % 128)), "Keymap", uint8_t(id + 1)));
    }
    // Replaces keymap 7 from the loop. With its head it is 65535 bytes, the largest total that 16
    // bits can hold.
    big.Keymap(Block(1, 7, 65535 - 22, "Largest", 0x77));
    for (uint16_t id = 0; id < 1024; ++id) {
        big.SampleHdr(Block(2, id, 24, "Header", uint8_t(id)));
        big.Rec(Record(id, 1, "C:\\SAMPLES\\SAMPLE " + std::to_string(id) + ".WAV"));
        big.Alias(id, uint16_t(1023 - id));
    }
    CZelBankFile file;
    ASSERT_TRUE(file.Write(Win("big.zbf").c_str(), big.image, FALSE, 1024));
    // Guards the purpose of the test: the programs alone come to 1,950,976 bytes.
    ASSERT_GT(std::filesystem::file_size(Host("big.zbf")), 1000000u);
    BankImage back;
    EXPECT_EQ(file.Read(Win("big.zbf").c_str(), back, 1024), ZELCOM_OK);
    ExpectSameBank(back, big.image);

    Fixture small = SmallBank();
    ASSERT_TRUE(file.Write(Win("small.zbf").c_str(), small.image, FALSE, 1024));
    // The image still holds the large bank. The read must empty its 512 programs, its aliases and
    // its records first, or they would show up beside the small bank's two programs.
    EXPECT_EQ(file.Read(Win("small.zbf").c_str(), back, 1024), ZELCOM_OK);
    ExpectSameBank(back, small.image);
}

TEST(BankFile, OlderVersionsReadTheirOwnSections) {
    Fixture f = SmallBank();
    f.contents.sampleHeaders.erase(600);
    f.image.sampleHdrs[600].clear();
    Bytes file = zel::hw::WriteBankFile(f.contents);
    // 0x0101 has records and no aliases (the alias bytes stay unread between the sections).
    WriteHost(Host("v101.zbf"), OldVersion(file, 0x0101));
    BankImage back;
    CZelBankFile reader;
    EXPECT_EQ(reader.Read(Win("v101.zbf").c_str(), back, 512), ZELCOM_OK);
    EXPECT_EQ(back.version, 0x0101);
    EXPECT_TRUE(back.aliases.empty());
    EXPECT_EQ(back.records, f.image.records);
    EXPECT_EQ(back.sampleHdrs[331], f.image.sampleHdrs[331]);
    // 0x0100 has neither; its records come from the header names.
    WriteHost(Host("v100.zbf"), OldVersion(file, 0x0100));
    EXPECT_EQ(reader.Read(Win("v100.zbf").c_str(), back, 512), ZELCOM_OK);
    EXPECT_EQ(back.version, 0x0100);
    EXPECT_TRUE(back.records.empty());
    // The last program in the file reads back equal, so the shifted offsets led to the right
    // bytes.
    EXPECT_EQ(back.programs[300], f.image.programs[300]);

    // A trailing l or r after .wav, in either case, names the channel and is cut from the file
    // name; a plain .wav stays whole and counts as channel 1. The last entry is 16 characters
    // long, so the field ends inside its extension and no file name can be had.
    struct Name {
        const char* header;
        bool names;
        const char* file;
        BYTE channel;
    } names[] = {
        {"take.wavl", true, "take.wav", 1}, {"TAKE.WAVR", true, "TAKE.WAV", 2},
        {"a.b.Wav", true, "a.b.Wav", 1},    {"take.wave", false, "", 0},
        {"no extension", false, "", 0},     {"sixteen_chars.wa", false, "", 0},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.header);
        Bytes hdr = Block(2, 330, 24, n.header);
        CString name;
        BYTE channel = 0;
        EXPECT_EQ(RecordFromSampleHdrName(hdr.data(), DWORD(hdr.size()), name, channel),
                  BOOL(n.names));
        if (n.names) {
            EXPECT_EQ(name, n.file);
            EXPECT_EQ(channel, n.channel);
        }
    }
}

TEST(BankFile, DamagedFilesGiveTheirResultsAndKeepWhatWasRead) {
    Fixture base;
    base.Program(Block(3, 1, 56, "first"));
    base.Program(Block(3, 2, 56, "second"));
    base.SampleHdr(Block(2, 330, 24, "hdr"));
    base.Rec(Record(330, 0, "C:\\A.WAV"));
    base.Alias(331, 330);
    const Bytes good = zel::hw::WriteBankFile(base.contents);
    // Positions follow from the sizes before them: programs of 78 bytes at 264 and 342, the header
    // at 420, the alias at 466 and the record at 472. The file ends at 497. Changing a block in
    // the fixture means changing these too.
    const uint32_t second = 264 + 78, hdrAt = 264 + 2 * 78, aliasAt = hdrAt + 46,
                   recordAt = aliasAt + 6;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        WORD result;
        std::vector<int> programs;  // the programs read
        bool header, alias, record;
    } cases[] = {
        {"intact", [](Bytes&) {}, ZELCOM_OK, {1, 2}, true, true, true},
        {"magic in lower case",
         [](Bytes& f) { memcpy(f.data(), "zelvanor", 8); },
         ZELCOM_ERR_NOT_BANK_FILE,
         {},
         false,
         false,
         false},
        {"magic without its zero",
         [](Bytes& f) { f[8] = 'X'; },
         ZELCOM_ERR_NOT_BANK_FILE,
         {},
         false,
         false,
         false},
        {"short header",
         [](Bytes& f) { f.resize(200); },
         ZELCOM_ERR_NOT_BANK_FILE,
         {},
         false,
         false,
         false},
        {"count without offset",
         [](Bytes& f) { f[80] = f[81] = 0; },
         ZELCOM_ERR_NOT_BANK_FILE,
         {},
         false,
         false,
         false},
        {"bad type", [&](Bytes& f) { f[second] = 7; }, ZELCOM_ERR_READ, {1}, false, false, false},
        {"program id 512",
         [&](Bytes& f) {
             // Id 0x0200 is 512, one past the last program. The reading ends there, but program 1
             // was stored before it and remains.
             f[second + 2] = 0;
             f[second + 3] = 2;
         },
         ZELCOM_ERR_READ,
         {1},
         false,
         false,
         false},
        {"count of 600 clamped",
         [](Bytes& f) {
             // The count becomes 512, still more than the two programs present. The reader goes on
             // into the sample header, which lands in the program table under its id 330, and
             // fails on the alias bytes behind it.
             f[68] = 600 & 0xFF;
             f[69] = 600 >> 8;
         },
         ZELCOM_ERR_READ,
         {1, 2, 330},
         false,
         false,
         false},
        {"record of size 0",
         [&](Bytes& f) { memset(&f[recordAt], 0, 4); },
         ZELCOM_ERR_READ,
         {1, 2},
         true,
         true,
         false},
        {"record id 1025",
         [&](Bytes& f) {
             // An id of 1025 ends the read with an error, while 1024 in the next case just drops
             // the record.
             f[recordAt + 4] = 1025 & 0xFF;
             f[recordAt + 5] = 1025 >> 8;
         },
         ZELCOM_ERR_READ,
         {1, 2},
         true,
         true,
         false},
        // Left out, and the reading goes on:
        {"record id 1024",
         [&](Bytes& f) {
             f[recordAt + 4] = 0;
             f[recordAt + 5] = 4;
         },
         ZELCOM_OK,
         {1, 2},
         true,
         true,
         false},
        {"record under 17 bytes",
         [&](Bytes& f) { f[recordAt] = 16; },
         ZELCOM_OK,
         {1, 2},
         true,
         true,
         false},
        {"name without its zero",
         [&](Bytes& f) { f.back() = 'X'; },
         ZELCOM_OK,
         {1, 2},
         true,
         true,
         false},
        {"record past the end",
         [&](Bytes& f) { f[recordAt] = 200; },
         ZELCOM_OK,
         {1, 2},
         true,
         true,
         false},
        {"alias id 1024",
         [&](Bytes& f) {
             f[aliasAt + 2] = 0;
             f[aliasAt + 3] = 4;
         },
         ZELCOM_OK,
         {1, 2},
         true,
         false,
         true},
        {"alias past the end",
         [&](Bytes& f) {
             // The alias offset becomes 65520, far behind the end of a 497-byte file. The record
             // has its own offset and is still read.
             f[176] = 0xF0;
             f[177] = 0xFF;
         },
         ZELCOM_OK,
         {1, 2},
         true,
         false,
         true},
        // A length that wraps a 16-bit size: the block is skipped by its true size.
        {"block over 65,535 bytes",
         [&](Bytes& f) {
             // 22 + 65514 is 65536, which is 0 in 16 bits. A reader that stepped by the wrapped
             // size would not get past the block.
             Bytes big = Block(3, 2, 65514, "big");
             f.erase(f.begin() + second, f.begin() + second + 78);
             f.insert(f.begin() + second, big.begin(), big.end());
             // The sections behind the block move by 65536 - 78 = 65458 bytes, so their offsets
             // must follow: the header's goes from 420 to 65878. Without this the case would fail
             // for another reason than the block's size.
             for (size_t at : {88, 170, 176}) {
                 uint32_t v = At32(f, at) + uint32_t(big.size()) - 78;
                 for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
             }
         },
         ZELCOM_OK,
         {1},
         true,
         true,
         true},
        {"block past the end",
         [&](Bytes& f) { f.resize(second + 40); },
         ZELCOM_ERR_READ,
         {1},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy and reads into a new image, so nothing carries over from
        // the case before.
        Bytes file = good;
        c.damage(file);
        WriteHost(Host("d.zbf"), file);
        BankImage back;
        CZelBankFile reader;
        EXPECT_EQ(reader.Read(Win("d.zbf").c_str(), back, 512), c.result);
        std::vector<int> programs;
        for (int i = 0; i < BANK_PROGRAMS; ++i)
            if (!back.programs[i].empty()) programs.push_back(i);
        EXPECT_EQ(programs, c.programs);
        EXPECT_EQ(!back.sampleHdrs[330].empty(), c.header);
        EXPECT_EQ(back.aliases.size(), c.alias ? 1u : 0u);
        EXPECT_EQ(back.records.size(), c.record ? 1u : 0u);
    }

    BankImage back;
    CZelBankFile reader;
    // A folder with a bank file's name exists but cannot be read as a file; it gives the same
    // result as a missing one.
    std::filesystem::create_directories(Host("folder.zbf"));
    for (const char* path :
         {(const char*)nullptr, "", "C:\\TEMP\\missing.zbf", "C:\\TEMP\\folder.zbf"})
        EXPECT_EQ(reader.Read(path, back, 512), ZELCOM_ERR_NO_FILE) << (path ? path : "null");
}

TEST(BankFile, AFailedSaveLeavesTheOldFileAndTellsWhy) {
    UseLibraryResources();
    std::vector<std::string> boxes;
    // Records the text of each message box and answers it. The command is posted, not sent, so the
    // box handles it in its own loop after the handler returns. Control 0xFFFF is the text of a
    // message box.
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    Fixture f = SmallBank();
    CZelBankFile writer;
    ASSERT_TRUE(writer.Write(Win("keep.zbf").c_str(), f.image, FALSE, 512));
    Bytes old = ReadHost(Host("keep.zbf"));

    Fixture big;
    // About 523,500 bytes in the file, five times the free space set next, so the save must run
    // out of room.
    for (uint16_t id = 0; id < 512; ++id) big.Program(Block(3, id, 1000, "p"));
    zel::files::SetDriveFreeSpace('C', 100000);
    EXPECT_FALSE(writer.Write(Win("keep.zbf").c_str(), big.image, FALSE, 512));
    zel::files::ClearDriveFreeSpace('C');
    EXPECT_EQ(boxes, (std::vector<std::string>{"Destination disk drive is full."}));
    EXPECT_EQ(ReadHost(Host("keep.zbf")), old);
    // A failed save must not leave a temporary file behind. Names that end in .tmp or begin with
    // zbf are looked for in the folder of the bank file.
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(Host("")))
        if (e.path().extension() == ".tmp" || e.path().filename().string().rfind("zbf", 0) == 0)
            left.push_back(e.path().string());
    EXPECT_TRUE(left.empty());

    // Files that cannot be created: no message.
    boxes.clear();
    SetFileAttributesA(Win("keep.zbf").c_str(), FILE_ATTRIBUTE_READONLY);
    for (const char* path : {(const char*)nullptr, "", "C:\\TEMP\\keep.zbf", "C:\\NOFOLDER\\x.zbf"})
        EXPECT_FALSE(writer.Write(path, f.image, FALSE, 512)) << (path ? path : "null");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadHost(Host("keep.zbf")), old);
    // The handler refers to the local list of boxes, so it has to go before the test returns.
    zel::user::testing::SetModalHandler(nullptr);
}

}  // namespace
