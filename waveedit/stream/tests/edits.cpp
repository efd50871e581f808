// Every stream edit on a 16-bit stereo ramp and an 8-bit mono file, through the real file
// source, Wave Writer, Silence Generator and Import Converter: the result's samples (read by
// libsndfile and sox alike), the clipboard's CF_WAVE, undo and redo, and which files exist.
#include "support.h"

namespace kmtest {
namespace {

struct Fixture {
    const char* name;
    WORD bits, channels;
    DWORD frames;
};

// Frame i of a ramp that never repeats within the file and differs per channel.
Bytes Ramp(const Fixture& f) {
    Bytes b;
    for (DWORD i = 0; i < f.frames; ++i)
        for (WORD c = 0; c < f.channels; ++c) {
            if (f.bits == 16)
                Put(b, uint16_t(int16_t(int((i * 37 + i / 60000) % 60000) - 30000 + c * 11)), 2);
            else
                b.push_back(BYTE(16 + (i + c * 5) % 224));
        }
    return b;
}

Bytes Frames(const Bytes& all, size_t align, size_t first, size_t last) {
    first = std::min(first * align, all.size()), last = std::min(last * align, all.size());
    return Bytes(all.begin() + long(first), all.begin() + long(std::max(first, last)));
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// The mixer's sum of two sample streams, each sample saturated; past the end of the shorter one
// the longer one goes on alone.
Bytes Mix(const Fixture& f, const Bytes& a, const Bytes& b) {
    Bytes out = a.size() >= b.size() ? a : b;
    const Bytes& other = a.size() >= b.size() ? b : a;
    if (f.bits == 8) {
        for (size_t i = 0; i < other.size(); ++i)
            out[i] = BYTE(std::clamp(int(out[i]) + int(other[i]) - 128, 0, 255));
        return out;
    }
    for (size_t i = 0; i + 1 < other.size(); i += 2) {
        int x = int16_t(out[i] | out[i + 1] << 8), y = int16_t(other[i] | other[i + 1] << 8);
        int sum = std::clamp(x + y, -32768, 32767);
        out[i] = BYTE(sum), out[i + 1] = BYTE(sum >> 8);
    }
    return out;
}
Bytes Silence(const Fixture& f, size_t frames) {
    return Bytes(frames * f.channels * f.bits / 8, f.bits == 8 ? 0x80 : 0);
}

enum class Op { Delete, Cut, Crop, PasteAt, PasteOver, Insert, Erase, MixPaste };

struct Edit {
    const char* what;
    Op op;
    DWORD first, last;  // with L meaning the file's length plus `beyond`
    bool toEnd;
    DWORD beyond;
};

class StreamEdits : public StreamTest, public ::testing::WithParamInterface<Fixture> {};

TEST_P(StreamEdits, ResultsClipboardUndoAndFiles) {
    ASSERT_EQ(S_OK, zeltest::RegisterServer("qfxmixer.ax"));
    const Fixture fx = GetParam();
    const size_t align = fx.channels * fx.bits / 8;
    const Bytes original = Ramp(fx);
    const DWORD L = fx.frames;
    const Edit edits[] = {
        {"delete all", Op::Delete, 0, 0, true, 0},
        {"delete head", Op::Delete, 0, 100, false, 0},
        {"delete past the end", Op::Delete, 200, 0, true, 50},
        {"cut", Op::Cut, 100, 300, false, 0},
        {"crop", Op::Crop, 10, 20, false, 0},
        {"paste at a point", Op::PasteAt, 50, 50, false, 0},
        {"paste over a range", Op::PasteOver, 50, 80, false, 0},
        {"insert silence", Op::Insert, 100, 150, false, 0},
        {"erase", Op::Erase, 100, 150, false, 0},
        // Both ramps are near their negative end here: the 16-bit sums saturate.
        {"mix paste", Op::MixPaste, 50, 50, false, 0},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(std::string(fx.name) + ": " + e.what);
        CString user = UserFile(fx.name, PcmFile(22050, fx.bits, fx.channels, original));
        const Bytes userBytes = ReadAll(Host(user));
        CWavorin32Doc doc;
        auto* stream = new VAudioStream(&doc, user);
        doc.SetStream(stream);
        ASSERT_EQ(stream->GetLength(), L);
        DWORD first = e.first, last = e.toEnd ? L + e.beyond : e.last;
        // Pastes take what the user copied before: frames 0..30.
        const Bytes clip = Frames(original, align, 0, 30);
        if (e.op == Op::PasteAt || e.op == Op::PasteOver || e.op == Op::MixPaste) {
            EXPECT_EQ(stream->CopySelection(0, 30), 0);
        }

        CUndoStreamEdit* record = nullptr;
        Bytes expected, onClipboard;
        switch (e.op) {
            case Op::Delete:
                record = stream->DeleteSelection(first, last);
                expected = Cat({Frames(original, align, 0, first),
                                last <= L ? Frames(original, align, last, L) : Bytes{}});
                break;
            case Op::Cut:
                record = stream->CutSelection(first, last);
                expected =
                    Cat({Frames(original, align, 0, first), Frames(original, align, last, L)});
                onClipboard = Frames(original, align, first, last);
                break;
            case Op::Crop:
                record = stream->CropSelection(first, last);
                expected = onClipboard = Frames(original, align, first, last);
                break;
            case Op::PasteAt:
            case Op::PasteOver: {
                DWORD f = first, l = last;
                record = stream->PasteSelection(f, l);
                expected = Cat(
                    {Frames(original, align, 0, first), clip, Frames(original, align, last, L)});
                EXPECT_EQ(f, first);
                EXPECT_EQ(l, first + 30);  // last = first + the pasted length
                onClipboard = clip;
                break;
            }
            case Op::Insert:
                record = stream->InsertSilenceSelection(first, last);
                expected = Cat({Frames(original, align, 0, first), Silence(fx, last - first),
                                Frames(original, align, first, L)});
                break;
            case Op::Erase:
                record = stream->SilenceSelection(first, last);
                expected = Cat({Frames(original, align, 0, first), Silence(fx, last - first),
                                Frames(original, align, last, L)});
                break;
            case Op::MixPaste:
                record = stream->MixPasteSelection(first, last);
                expected = Cat({Frames(original, align, 0, first),
                                Mix(fx, Frames(original, align, first, L), clip)});
                onClipboard = clip;
                break;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(messages.empty());
        const CString edited = stream->GetPath();
        EXPECT_TRUE(IsEditorTempFile(edited));
        Bytes result = SamplesOf(edited);
        EXPECT_EQ(result.size(), expected.size());
        EXPECT_TRUE(result == expected);
        EXPECT_EQ(stream->GetLength(), expected.size() / align);
        EXPECT_FALSE(stream->OverviewPeaksValid());

        // CF_WAVE holds exactly the range, in memory and as a file.
        CString clipFile;
        if (!onClipboard.empty()) {
            COleDataObject data;
            ASSERT_TRUE(data.AttachClipboard());
            HGLOBAL block = data.GetGlobalData(CF_WAVE);
            ASSERT_NE(block, nullptr);
            Bytes wav(static_cast<BYTE*>(GlobalLock(block)),
                      static_cast<BYTE*>(GlobalLock(block)) + GlobalSize(block));
            GlobalUnlock(block), GlobalUnlock(block);
            GlobalFree(block);
            std::ofstream(Host("C:\\clip.wav"), std::ios::binary)
                .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
            EXPECT_TRUE(SamplesOf("C:\\clip.wav") == onClipboard);
            FORMATETC asFile = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
            STGMEDIUM medium = {};
            ASSERT_TRUE(data.GetData(CF_WAVE, &medium, &asFile));
            clipFile = CString(CStringW(medium.lpszFileName));
            ReleaseStgMedium(&medium);
            EXPECT_TRUE(FileExists(clipFile));  // releasing the medium leaves the file
        }

        // Only the stream's, the record's and the clipboard's files exist.
        std::set<std::string> files = TempFiles(TempFolder());
        std::set<std::string> owned = {std::string(GetFileNameOfPath(edited))};
        if (!clipFile.IsEmpty()) owned.insert(std::string(GetFileNameOfPath(clipFile)));
        EXPECT_EQ(files, owned);

        // Undo gives back the user's file; redo the edit; undo twice returns to the edit.
        record->Undo(&doc);
        EXPECT_STREQ(stream->GetPath(), user);
        EXPECT_TRUE(SamplesOf(stream->GetPath()) == original);
        record->Redo(&doc);
        EXPECT_STREQ(stream->GetPath(), edited);
        EXPECT_TRUE(SamplesOf(stream->GetPath()) == expected);
        EXPECT_GT(record->GetSize(), 0u);

        delete record;  // holds the user's file: never deleted
        EXPECT_TRUE(FileExists(user));
        doc.SetStream(nullptr);
        delete stream;  // holds the edit's temporary file: deleted
        EXPECT_FALSE(FileExists(edited));
        EXPECT_EQ(ReadAll(Host(user)), userBytes);
        if (OpenClipboard(nullptr)) EmptyClipboard(), CloseClipboard();
        OleSetClipboard(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StreamEdits,
                         // The long file spans several of the pieces an edit copies at a
                         // time, so the kept runs cross piece boundaries.
                         ::testing::Values(Fixture{"stereo16.wav", 16, 2, 1000},
                                           Fixture{"mono8.wav", 8, 1, 999},
                                           Fixture{"long16.wav", 16, 2, 300001}),
                         [](const auto& info) {
                             if (info.param.frames > 100000) return std::string("LongStereo16");
                             return std::string(info.param.bits == 16 ? "Stereo16" : "Mono8");
                         });

}  // namespace
}  // namespace kmtest
