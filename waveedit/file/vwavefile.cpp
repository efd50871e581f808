// The RIFF WAVE file.
#include "vwavefile.h"

#include "resource.h"
#include "tempfile.h"
#include "vutil.h"

DWORD VLoopRecord::Get(size_t offset) const {
    // A field that does not lie wholly inside the image reads as 0, and Set ignores it likewise.
    if (offset + 4 > image.size()) return 0;
    return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
           static_cast<DWORD>(image[offset + 3]) << 24;
}

void VLoopRecord::Set(size_t offset, DWORD value) {
    if (offset + 4 > image.size()) return;
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

// The 60 bytes are the 36 fixed bytes of a "smpl" chunk and one 24-byte loop entry, whose start
// and end lie at 36 + 8 = 44 and at 48. The caller owns the record.
VLoopRecord* NewLoopRecord(DWORD start, DWORD end) {
    auto* record = new VLoopRecord;
    record->image.assign(60, 0);
    record->Set(12, 60);
    record->Set(44, start);
    record->Set(48, end);
    return record;
}

BOOL VNotWaveException::MessageText(CStringW& text, UINT* helpContext) {
    text = CStringW(KmLoadString(IDS_NOT_A_WAVE_FILE));
    if (helpContext) *helpContext = 0;
    return !text.IsEmpty();
}

void ThrowNotWave() {
    throw new VNotWaveException;
}

// ---- VAudioFile ---------------------------------------------------------------------------

VAudioFile::VAudioFile(LPCSTR path, UINT mode) : VFile(path, mode), m_path(path) {}

BOOL VAudioFile::Open(LPCSTR path, UINT mode, CFileException* error) {
    // The path is stored even when opening fails, so Reopen can try the same file again.
    m_path = path;
    return VFile::Open(path, mode, error);
}

BOOL VAudioFile::Reopen(UINT mode) {
    // Open assigns to m_path, so it is given a copy rather than m_path's own buffer.
    CString path = m_path;
    return Open(path, mode, nullptr);
}

// Leaves the file as it found it: one that was open stays open, one opened here is closed again,
// also when Parse throws.
void VAudioFile::ParseClosed() {
    bool openedHere = false;
    if (!IsOpen()) {
        CString path = m_path;
        CFileException error;
        if (!Open(path, CFile::typeBinary | CFile::shareDenyWrite, &error))
            AfxThrowFileException(error.m_cause, error.m_lOsError, path);
        openedHere = true;
    }
    try {
        Parse();
    } catch (CException*) {
        // After Abort there is no handle to seek with, so the chunks that Parse left open are
        // dropped, not ascended.
        if (openedHere) m_file->Abort(), ResetStack();
        throw;
    }
    if (openedHere) Close();
}

LONG VAudioFile::GetFrameCount(BOOL force) {
    // -1 marks a count not yet known; otherwise the last result stands, even if the file has
    // changed since, until force is set.
    if (m_frames == -1 || force) ParseClosed();
    return m_frames;
}

VWaveFormat& VAudioFile::GetFormat(VWaveFormat& holder) {
    if (m_format.IsEmpty() && !m_path.IsEmpty()) ParseClosed();
    holder = m_format;
    return holder;
}

// ---- VWaveFile ----------------------------------------------------------------------------

VWaveFile::VWaveFile(const VWaveFormat& format) {
    m_path = MakeTempFileName();
    m_file->Open(m_path, CFile::typeBinary | CFile::modeCreate | CFile::modeReadWrite |
                             CFile::shareExclusive);
    m_format = format;
    // A file that could not be created fails at the first write with the file exception.
    if (!IsOpen()) AfxThrowFileException(CFileException::badPath, -1, m_path);
    WriteHeader();
    // The file stays on disk under m_path, and later access goes through Reopen.
    Close();
}

VWaveFile::VWaveFile(LPCSTR path, UINT mode) : VAudioFile(path, mode) {
    try {
        Parse();
    } catch (CException*) {
        // Parse can throw from inside an open chunk, so the handle is closed and the stack emptied
        // before the exception goes on.
        m_file->Abort();
        ResetStack();
        throw;
    }
    Close();
}

// Each Ascend patches the size of the innermost open chunk, so the order of these calls is the
// file's layout. The last two close "data" and then the RIFF chunk.
void VWaveFile::WriteHeader() {
    CreateChunk(kWave, kRiff);
    CreateChunk(kFmt, 0);
    Write(m_format.Get(), m_format.Size());
    Ascend();
    CreateChunk(kFact, 0);
    WriteDword(0);
    Ascend();
    CreateChunk(kData, 0);
    Ascend();
    Ascend();
}

void VWaveFile::Parse() {
    Rewind();
    if (!FindChunk(kWave, kRiff)) ThrowNotWave();
    if (!FindChunk(kFmt, 0)) ThrowNotWave();
    DWORD size = Current().dataSize;
    if (size < 16) ThrowNotWave();
    // The chunk lies inside the file, so the block is never larger than the file.
    std::vector<BYTE> block(std::max<DWORD>(size, sizeof(WAVEFORMATEX)), 0);
    ReadExactly(block.data(), size);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(block.data());
    // A 16-byte format has no cbSize field; the block is still 18 bytes long, so the field exists
    // in memory and is set to 0.
    if (size < sizeof(WAVEFORMATEX)) format->cbSize = 0;
    // Extra bytes the chunk does not hold, and a block alignment of 0, make no usable format.
    if (sizeof(WAVEFORMATEX) + format->cbSize > block.size() || format->nBlockAlign == 0)
        ThrowNotWave();
    // Back in the RIFF chunk, the next search starts again at its first child, so "data" may also
    // stand before "fmt ".
    Ascend();
    if (!FindChunk(kData, 0)) ThrowNotWave();
    // The members change only after every check has passed, so a refused file leaves the earlier
    // values in place.
    m_format = format;
    m_dataSize = static_cast<LONG>(Current().dataSize);
    // The division drops an incomplete last frame: 10 bytes at alignment 4 are 2 frames.
    m_frames = static_cast<LONG>(Current().dataSize / format->nBlockAlign);
    Ascend();
    Ascend();
    Seek(0, CFile::begin);
}

void VWaveFile::SeekDataStart() {
    // If "data" is already the open chunk, it is used as it stands. Otherwise all open chunks are
    // left and the search starts from the top of the file.
    if (Current().identifier != kData || Current().kind != 0) {
        Rewind();
        if (!FindChunk(kWave, kRiff) || !FindChunk(kData, 0)) ThrowNotWave();
    }
    Seek(static_cast<LONG>(Current().dataPosition), CFile::begin);
}

void VWaveFile::SeekDataEnd() {
    SeekDataStart();
    Seek(static_cast<LONG>(Current().dataSize), CFile::current);
}

void VWaveFile::SeekData(DWORD offset) {
    SeekDataStart();
    // The pad byte is within reach: 9 data bytes allow offsets up to 10, and larger ones are cut
    // to that.
    DWORD limit = Current().dataSize + (Current().dataSize & 1);
    Seek(static_cast<LONG>(std::min(offset, limit)), CFile::current);
}

VLoopRecord* VWaveFile::ReadLoopChunk() {
    bool openedHere = false;
    VLoopRecord* record = nullptr;
    try {
        if (!IsOpen()) {
            if (!Reopen(CFile::shareDenyWrite))
                AfxThrowFileException(CFileException::fileNotFound, -1, m_path);
            openedHere = true;
        }
        Rewind();
        if (FindChunkDeep(kSmpl)) {
            DWORD size = Current().dataSize;
            record = NewLoopRecord(0, 0);
            // A shorter chunk is filled with zeros to 60 bytes, so the loop fields at 44 and 48
            // exist; a longer one is kept whole.
            record->image.assign(std::max<DWORD>(size, 60), 0);
            ReadExactly(record->image.data(), size);
            Rewind();
        }
    } catch (CException* e) {
        // The user sees the error here. The caller gets null both for a failed read and for a file
        // without a loop.
        e->ReportError(MB_OK);
        e->Delete();
        delete record;
        record = nullptr;
    }
    // A file that was open on entry stays open; an error while closing does not cost the caller
    // the record already read.
    if (openedHere) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
    return record;
}
