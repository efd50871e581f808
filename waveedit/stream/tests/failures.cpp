// Pastes that need a conversion (asked, answered Yes and No), pastes without anything to paste,
// and edits whose filters are missing or whose run fails: nothing changes, nothing is left
// behind, and the user hears of it once at most.
#include "support.h"
#include "vsilence.h"

namespace kmtest {
namespace {

Bytes Ramp16Stereo(DWORD frames) {
    Bytes b;
    for (DWORD i = 0; i < frames; ++i) Put(b, uint16_t(i * 40), 2), Put(b, uint16_t(0 - i * 40), 2);
    return b;
}

class StreamFailures : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        user = UserFile("doc.wav", PcmFile(22050, 16, 2, Ramp16Stereo(L)));
        stream = new VAudioStream(&doc, user);
        doc.SetStream(stream);
    }
    void TearDown() override {
        doc.SetStream(nullptr);
        delete stream;
        delete other;
        StreamTest::TearDown();
    }
    // Puts 300 frames of an 8-bit mono file at 11025 samples per second on the clipboard.
    void CopyForeignSound() {
        Bytes mono;
        for (int i = 0; i < 300; ++i) mono.push_back(BYTE(128 + (i % 50) - 25));
        other = new VAudioStream(&otherDoc, UserFile("other.wav", PcmFile(11025, 8, 1, mono)));
        ASSERT_EQ(other->CopySelection(0, 300), 0);
    }
    // The stream's file, its undo list (none) and the temporary folder as they are.
    void ExpectUnchanged(const std::set<std::string>& before) {
        EXPECT_STREQ(stream->GetPath(), user);
        EXPECT_EQ(stream->GetLength(), L);
        EXPECT_EQ(TempFiles(TempFolder()), before);
    }

    static constexpr DWORD L = 500;
    CString user;
    CWavorin32Doc doc, otherDoc;
    VAudioStream* stream = nullptr;
    VAudioStream* other = nullptr;
};

TEST_F(StreamFailures, AnotherFormatIsConvertedWhenTheUserAgrees) {
    CopyForeignSound();
    Answer({IDYES});
    DWORD first = 100, last = 100;
    std::unique_ptr<CUndoStreamEdit> record(stream->PasteSelection(first, last));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "The audio data are of two different formats. Would you like to convert to the "
              "destination format?");
    DWORD pasted = stream->GetLength() - L;
    // Twice the rate: about twice the frames; last follows the converted length.
    EXPECT_NEAR(double(pasted), 600.0, 2.0);
    EXPECT_EQ(last, first + pasted);
    Bytes result = SamplesOf(stream->GetPath()), original = Ramp16Stereo(L);
    EXPECT_TRUE(Bytes(result.begin(), result.begin() + 400) ==
                Bytes(original.begin(), original.begin() + 400));
    EXPECT_TRUE(Bytes(result.end() - 1600, result.end()) ==
                Bytes(original.end() - 1600, original.end()));
}

TEST_F(StreamFailures, AnotherFormatRefusedChangesNothing) {
    CopyForeignSound();
    std::set<std::string> before = TempFiles(TempFolder());
    Answer({IDNO});
    DWORD first = 100, last = 120;
    EXPECT_EQ(stream->PasteSelection(first, last), nullptr);
    EXPECT_EQ(messages.size(), 1u);
    ExpectUnchanged(before);
}

TEST_F(StreamFailures, NothingToPasteIsSilent) {
    OleSetClipboard(nullptr);
    std::set<std::string> before = TempFiles(TempFolder());
    DWORD first = 0, last = 0;
    EXPECT_EQ(stream->PasteSelection(first, last), nullptr);
    EXPECT_EQ(stream->MixPasteSelection(0, 10), nullptr);
    EXPECT_TRUE(messages.empty());
    ExpectUnchanged(before);
    VAudioStream empty(&otherDoc);
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.PasteSelection(first, last), nullptr);
}

TEST_F(StreamFailures, AMixerThatCannotBeMadeFailsTheMixPaste) {
    ASSERT_EQ(stream->CopySelection(0, 50), 0);
    std::set<std::string> before = TempFiles(TempFolder());
    EXPECT_EQ(stream->MixPasteSelection(100, 150), nullptr);
    EXPECT_TRUE(messages.empty());
    ExpectUnchanged(before);
}

TEST_F(StreamFailures, AnUnregisteredWriterReachesTheCommandAndTheStreamKeepsItsFile) {
    ASSERT_EQ(S_OK, zeltest::RegisterServer("wavewrt.ax", true));
    std::set<std::string> before = TempFiles(TempFolder());
    for (int pass = 0; pass < 2; ++pass) {
        try {
            delete (pass ? stream->SilenceSelection(10, 20) : stream->DeleteSelection(10, 20));
            ADD_FAILURE() << "no exception";
        } catch (COleException* e) {
            EXPECT_EQ(e->m_sc, REGDB_E_CLASSNOTREG);
            e->Delete();
        }
    }
    ExpectUnchanged(before);
    EXPECT_TRUE(FileExists(user));
}

TEST_F(StreamFailures, AGraphThatCannotRunLeavesEverythingAsItWas) {
    // The writer's folder is gone: the graph cannot start, and the OLE exception of the run
    // reaches the command, which reports it.
    VSectionDefault().SetTempPath("C:\\Gone");
    std::set<std::string> before = TempFiles(TempFolder());
    for (int pass = 0; pass < 2; ++pass) {
        try {
            delete (pass ? stream->ApplyEffectDirect(10, 20, CLSID_SilenceGenerator)
                         : stream->DeleteSelection(10, 20));
            ADD_FAILURE() << "no exception";
        } catch (COleException* e) {
            EXPECT_TRUE(FAILED(e->m_sc));
            e->Delete();
        }
        EXPECT_TRUE(messages.empty());
        ExpectUnchanged(before);
        EXPECT_EQ(GetFileAttributesA("C:\\Gone"), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(StreamFailures, AFileThatIsNotAWaveFileIsReportedOnce) {
    // The stream's file is damaged under it: the file source refuses it.
    std::ofstream(Host(user), std::ios::binary) << "RIFF\x04\0\0\0WAVE";
    std::set<std::string> before = TempFiles(TempFolder());
    Answer({});
    EXPECT_EQ(stream->DeleteSelection(10, 20), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "File is not a wave file or contains an error.\nUnable to open.");
    EXPECT_STREQ(stream->GetPath(), user);
    EXPECT_EQ(TempFiles(TempFolder()), before);
}

TEST_F(StreamFailures, DamagedWaveDataFromAnotherProgramIsRefused) {
    // Another program offers CF_WAVE in memory only: a header whose data runs past its end.
    Bytes damaged = PcmFile(22050, 16, 2, Ramp16Stereo(10));
    damaged[40] = 0xFF, damaged[41] = 0xFF, damaged[42] = 0xFF, damaged[43] = 0x7F;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, damaged.size());
    memcpy(GlobalLock(block), damaged.data(), damaged.size());
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_NE(SetClipboardData(CF_WAVE, block), nullptr);
    CloseClipboard();
    std::set<std::string> before = TempFiles(TempFolder());
    Answer({});
    DWORD first = 10, last = 10;
    EXPECT_EQ(stream->PasteSelection(first, last), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "File is not a wave file or contains an error.\nUnable to open.");
    // The copy made of the memory block is gone with the paste.
    ExpectUnchanged(before);
}

TEST_F(StreamFailures, UnsupportedExtensionsAndFileOwnership) {
    Answer({});
    CString aiff = UserFile("song.aiff", PcmFile(22050, 16, 2, Ramp16Stereo(10)));
    try {
        VAudioStream s(&otherDoc, aiff);
        ADD_FAILURE() << "opened";
    } catch (CUserException* e) {
        e->Delete();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "File C:\\Sounds\\song.aiff is an unsupported format.");
    // Upper-case extensions open; a temporary file of the editor is deleted with its stream,
    // unless it is the document's own path.
    CString upper = UserFile("LOUD.WAV", PcmFile(22050, 16, 2, Ramp16Stereo(10)));
    delete new VAudioStream(&otherDoc, upper);
    EXPECT_TRUE(FileExists(upper));
    auto* fresh = new VAudioStream(&otherDoc, VWaveFormat(22050, 2, 16));
    CString temp = fresh->GetPath();
    EXPECT_TRUE(IsEditorTempFile(temp));
    EXPECT_EQ(fresh->GetLength(), 0u);
    otherDoc.SetPathName(temp, FALSE);
    delete fresh;
    EXPECT_TRUE(FileExists(temp));
    otherDoc.SetPathName("C:\\elsewhere.wav", FALSE);
    auto* again = new VAudioStream(&otherDoc, temp);
    delete again;
    EXPECT_FALSE(FileExists(temp));
}

TEST_F(StreamFailures, AnEmbeddedStreamStoredAndLoadedKeepsItsSound) {
    CMemFile memory;
    {
        CArchive ar(&memory, CArchive::store);
        stream->Serialize(ar);
        ar << DWORD(0xC0FFEE);  // what follows belongs to someone else
        ar.Close();
    }
    memory.SeekToBegin();
    CArchive ar(&memory, CArchive::load);
    VAudioStream loaded(&otherDoc);
    loaded.Serialize(ar);
    DWORD tail = 0;
    ar >> tail;
    EXPECT_EQ(tail, 0xC0FFEEu);
    CString path = loaded.GetPath();
    EXPECT_TRUE(IsEditorTempFile(path));
    EXPECT_EQ(GetExtensionOfPath(path), CString("wav"));
    EXPECT_EQ(ReadAll(Host(path)), ReadAll(Host(user)));
}

}  // namespace
}  // namespace kmtest
