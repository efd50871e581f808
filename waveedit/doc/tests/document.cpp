// The wave document without views: open a sox-made file, edit through the entry points, undo,
// save with the loop chunk (read back by libsndfile and sox), and the loop record following
// edits.
#include <afxext.h>

#include "support.h"
#include "tempfile.h"

namespace kmtest {
namespace {

// Fixture for whole-document tests. Sounds are real files, made by sox or built byte by byte, and
// results are checked on the saved bytes, so a fault in the document's own reader cannot hide one
// in its writer. The playback filters are registered before each test.
class Document : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(RegisterPlaybackFilters());
    }
    // A sox-made stereo 16-bit tone of `frames` frames.
    static CString SoxTone(const char* name, int frames) {
        CString path = CString("C:\\Sounds\\") + name;
        // The "s" after the count makes sox take the length as samples, so the size is exact: 2000
        // frames of two 16-bit channels give 8000 bytes of sound.
        std::string command = "sox -r 22050 -n -r 22050 -b 16 -c 2 " + Host(path).string() +
                              " synth " + std::to_string(frames) + "s sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    // Expected bytes after deleting frames first..last, with last excluded. With align 4, frames
    // 100 to 300 drop bytes 400 to 1199, so 8000 bytes become 7200.
    static Bytes Without(const Bytes& samples, DWORD align, DWORD first, DWORD last) {
        Bytes out(samples.begin(), samples.begin() + first * align);
        out.insert(out.end(), samples.begin() + last * align, samples.end());
        return out;
    }
    // The chunks of a RIFF WAVE file: identifier and body.
    static std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& file) {
        std::vector<std::pair<std::string, Bytes>> chunks;
        // The first chunk starts after the 12 bytes of "RIFF", size and "WAVE". Fewer than 8 bytes
        // left cannot hold a chunk header, which ends the walk.
        for (size_t at = 12; at + 8 <= file.size();) {
            uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                            uint32_t(file[at + 7]) << 24;
            // A size running past the end of the file is cut to what is there, which also ends the
            // loop.
            size_t end = std::min(file.size(), at + 8 + size);
            chunks.emplace_back(std::string(file.begin() + at, file.begin() + at + 4),
                                Bytes(file.begin() + at + 8, file.begin() + end));
            // Chunks start on even offsets: a body of 5 bytes is followed by one pad byte that its
            // size does not count.
            at = end + (size & 1);
        }
        return chunks;
    }
    // Reads a little-endian 32-bit value. There is no bounds check, so offset + 4 must lie within
    // b. The top byte is widened first because shifting it as an int could reach the sign bit.
    static uint32_t At(const Bytes& b, size_t offset) {
        return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t(b[offset + 3]) << 24;
    }
};

TEST_F(Document, EditUndoAndSaveWriteTheSoundAndTheLoopBesideTheOriginal) {
    CString user = SoxTone("tone.wav", 2000);
    const Bytes userBytes = ReadAll(Host(user));
    const Bytes original = SamplesOf(user);
    ASSERT_EQ(original.size(), 2000u * 4);

    CWavorin32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(user));
    doc.SetPathName(user, FALSE);
    DWORD start = 0, end = 0;
    // A file without "smpl" loops over its whole sound, ending at its last sample.
    ASSERT_TRUE(doc.GetLoopPoints(start, end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1999u);

    // 2000 frames less 200 leave 1800, and less 50 leave 1750.
    ASSERT_EQ(doc.DeleteRange(100, 300), S_OK);
    ASSERT_EQ(doc.DeleteRange(0, 50), S_OK);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetStream()->GetLength(), 1750u);
    // One undo still leaves the first deletion in place, so the document stays modified. Only the
    // second returns to the sound on disk, and the redo then brings back the first deletion alone:
    // 1800 frames, loop end 1799.
    doc.UndoEdit();
    EXPECT_TRUE(doc.IsModified());
    doc.UndoEdit();
    EXPECT_FALSE(doc.IsModified());
    doc.RedoEdit();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.CanRedo());
    ASSERT_TRUE(doc.GetLoopPoints(start, end));
    EXPECT_EQ(end, 1799u);
    doc.GetLoopRecord()->Set(kLoopRootNote, 67);

    CString saved = "C:\\Sounds\\saved.wav";
    ASSERT_TRUE(doc.OnSaveDocument(saved));
    EXPECT_FALSE(doc.IsModified());
    // A save empties the history in both directions, including the second deletion that was still
    // waiting to be redone.
    EXPECT_EQ(doc.GetUndoCount(), 0);
    EXPECT_FALSE(doc.CanRedo());

    EXPECT_EQ(SamplesOf(saved), Without(original, 4, 100, 300));
    SF_INFO info{};
    SNDFILE* sf = sf_open(Host(saved).c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(sf, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    sf_close(sf);
    EXPECT_EQ(instrument.basenote, 67);
    ASSERT_EQ(instrument.loop_count, 1);
    EXPECT_EQ(instrument.loops[0].start, 0u);
    // libsndfile gives the loop's end one past the chunk's inclusive last sample.
    EXPECT_EQ(instrument.loops[0].end, 1800u);

    // Without a "smpl" chunk this gives an empty buffer, so the size assertion below stops the
    // test before At reads out of range.
    const Bytes smpl = [&] {
        for (auto& [id, body] : Chunks(ReadAll(Host(saved))))
            if (id == "smpl") return body;
        return Bytes{};
    }();
    // 36 bytes of fixed fields plus one loop of 24. Offset 8 holds the sample period in
    // nanoseconds, 45351 at 22050 Hz, and offset 28 the number of loops.
    ASSERT_EQ(smpl.size(), 60u);
    EXPECT_EQ(At(smpl, 8), 1000000000u / 22050);
    EXPECT_EQ(At(smpl, 28), 1u);

    // The user's file is untouched and no work file is left beside the saved one.
    EXPECT_EQ(ReadAll(Host(user)), userBytes);
    // A set, because the directory is listed in no fixed order.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Host("C:\\Sounds")))
        names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"saved.wav", "tone.wav"}));
}

TEST_F(Document, SavingOverItsOwnFileReplacesAShortSamplerChunkAndKeepsTheNextChunk) {
    // A 36-byte "smpl" (no loop) with root note 64, followed by a chunk of the user's own.
    Bytes data(400 * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
    Bytes file = PcmFile(8000, 16, 1, data);
    Bytes smpl = {'s', 'm', 'p', 'l'};
    Put(smpl, 36, 4);
    // Nine 32-bit fields make the 36 bytes. The third is the period, 1000000000 / 8000 = 125000,
    // the fourth the root note at offset 12, and the eighth, the loop count, is 0.
    for (uint32_t v : {0u, 0u, 125000u, 64u, 0u, 0u, 0u, 0u, 0u}) Put(smpl, v, 4);
    Bytes note = {'n', 'o', 't', 'e'};
    Put(note, 5, 4);
    for (char c : std::string("hello")) note.push_back(BYTE(c));
    note.push_back(0);
    file.insert(file.end(), smpl.begin(), smpl.end());
    file.insert(file.end(), note.begin(), note.end());
    // The RIFF size at offset 4 leaves out the first 8 bytes. It has to be written again because
    // two chunks were added after PcmFile built the file.
    uint32_t riff = uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = BYTE(riff >> (8 * i));
    CString user = UserFile("looped.wav", file);

    {
        // The document lives only in this block, so it is gone before the file is read back.
        CWavorin32Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(user));
        EXPECT_EQ(doc.GetLoopRecord()->Get(kLoopRootNote), 64u);
        ASSERT_TRUE(doc.OnSaveDocument(user));
    }

    auto chunks = Chunks(ReadAll(Host(user)));
    std::vector<std::string> ids;
    for (auto& c : chunks) ids.push_back(c.first);
    // The old "smpl" is not overwritten in place, since 60 bytes would run into "note". It is
    // dropped and the new one goes last.
    EXPECT_EQ(ids, (std::vector<std::string>{"fmt ", "data", "note", "smpl"}));
    EXPECT_EQ(chunks[1].second, data);
    EXPECT_EQ(chunks[2].second, (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(chunks[3].second.size(), 60u);
    EXPECT_EQ(At(chunks[3].second, 12), 64u);
}

TEST_F(Document, AFailedSaveReportsThePathAndKeepsTheHistory) {
    CString user = SoxTone("tone.wav", 500);
    CWavorin32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(user));
    ASSERT_EQ(doc.DeleteRange(10, 20), S_OK);
    // The reply must be set before the save, which shows its box while it runs.
    Answer({IDOK});
    EXPECT_FALSE(doc.OnSaveDocument("C:\\Nowhere\\x.wav"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error - could not write to file C:\\Nowhere\\x.wav.");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.CanUndo());
    // The failed save must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(zel::machine().DriveC() / "Nowhere"));
}

TEST_F(Document, DroppingTheOldestRecordKeepsTheDocumentModifiedAtTheHead) {
    VSectionDefault().SetUndoSize(2);
    CString user = SoxTone("tone.wav", 500);
    CWavorin32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(user));
    // Three deletions take 500 frames to 470. With room for two records the first is dropped, so
    // two undos reach only 490.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(doc.DeleteRange(0, 10), S_OK);
    EXPECT_EQ(doc.GetUndoCount(), 2);
    doc.UndoEdit();
    doc.UndoEdit();
    EXPECT_FALSE(doc.CanUndo());
    // The sound still lacks the first edit, so it differs from the file on disk.
    EXPECT_EQ(doc.GetStream()->GetLength(), 490u);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(Document, EditsMoveTheLoopPoints) {
    enum Op { Delete, Insert, Crop };
    struct Row {
        const char* what;
        Op op;
        // The range edited, with last excluded: deleting 10..20 moves the loop back by 10.
        DWORD first, last;
        // The loop expected after the edit, starting from 100..200. A start that is cut away goes
        // to 0, and an end that is cut away goes to the last sample: deleting 150..300 of 1000
        // leaves 850, so 849. Deleting the loop exactly leaves 100..101.
        DWORD start, end;
    } rows[] = {
        {"delete before", Delete, 10, 20, 90, 190},
        {"insert before", Insert, 10, 20, 110, 210},
        {"delete after", Delete, 500, 600, 100, 200},
        {"delete the whole loop", Delete, 100, 200, 100, 101},
        {"delete inside", Delete, 120, 150, 100, 170},
        {"delete across the start", Delete, 50, 150, 0, 100},
        {"delete across the end", Delete, 150, 300, 100, 849},
        {"crop around", Crop, 50, 300, 50, 150},
        {"crop into the loop", Crop, 150, 300, 0, 50},
    };
    Bytes data(1000 * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CString user = UserFile("ramp.wav", PcmFile(8000, 16, 1, data));
        CWavorin32Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(user));
        // Set before the edit and anew for each row, as every row opens a fresh document.
        doc.NewLoopRecord(100, 200);
        switch (row.op) {
            case Delete:
                ASSERT_EQ(doc.DeleteRange(row.first, row.last), S_OK);
                break;
            case Insert:
                ASSERT_EQ(doc.InsertSilence(row.first, row.last), S_OK);
                break;
            case Crop:
                ASSERT_EQ(doc.CropRange(row.first, row.last), S_OK);
                break;
        }
        DWORD start = 0, end = 0;
        ASSERT_TRUE(doc.GetLoopPoints(start, end));
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
    }
}

TEST_F(Document, ASelectionEndingAtTheLastSampleReachesIt) {
    Bytes data(100 * 2, 0x11);
    CString user = UserFile("short.wav", PcmFile(8000, 16, 1, data));
    CWavorin32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(user));
    // Select All selects 0..L - 1; deleting it leaves nothing.
    ASSERT_EQ(doc.DeleteRange(0, 99), S_OK);
    EXPECT_EQ(doc.GetStream()->GetLength(), 0u);
    doc.UndoEdit();
    EXPECT_EQ(doc.GetStream()->GetLength(), 100u);
    // An empty selection at the last sample is still empty.
    ASSERT_EQ(doc.DeleteRange(99, 99), S_OK);
    EXPECT_EQ(doc.GetStream()->GetLength(), 100u);
}

TEST_F(Document, WithoutAWaveOutDevicePlayShowsOneBox) {
    CString user = SoxTone("tone.wav", 500);
    CWavorin32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(user));
    // Makes sure the graph really lacks a device, or the box checked below would prove nothing.
    ASSERT_EQ(doc.GetPlayGraphResult(), KM_E_NO_WAVE_OUT);
    Answer({IDOK});
    doc.OnPlay();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not access audio output device.");
    EXPECT_EQ(doc.GetTransportState(), Stopped);
    // The user's file stays where it was.
    EXPECT_TRUE(std::filesystem::exists(Host(user)));
}

}  // namespace
}  // namespace kmtest
