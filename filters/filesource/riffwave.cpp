// The RIFF reader of the file source.
#include "riffwave.h"

#include <algorithm>
#include <new>

// The module whose string table holds the reader's messages.
HINSTANCE RiffStringModule();

namespace {

constexpr DWORD kRiff = RIFF_FOURCC('R', 'I', 'F', 'F');
constexpr DWORD kRifx = RIFF_FOURCC('R', 'I', 'F', 'X');
constexpr DWORD kList = RIFF_FOURCC('L', 'I', 'S', 'T');
constexpr DWORD kWave = RIFF_FOURCC('W', 'A', 'V', 'E');
constexpr DWORD kFmt = RIFF_FOURCC('f', 'm', 't', ' ');
constexpr DWORD kData = RIFF_FOURCC('d', 'a', 't', 'a');
constexpr DWORD kMThd = RIFF_FOURCC('M', 'T', 'h', 'd');
constexpr DWORD kMTrk = RIFF_FOURCC('M', 'T', 'r', 'k');
// The mode in which GetFrameCount reopens a closed file: others may read it meanwhile but not
// write to it.
constexpr UINT kOpenShared = CFile::typeBinary | CFile::shareDenyWrite;  // 0x8020
// A format block never holds more than cbSize + 18 bytes.
constexpr DWORD kLargestFormat = 0xFFFF + sizeof(WAVEFORMATEX);
constexpr LONG kErrorHandleEof = 38;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters: 10
// 00 00 00 in hex gives 16 here, as 00 00 00 10 does in BigEndian.
DWORD LittleEndian(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
DWORD BigEndian(const BYTE* p) {
    return DWORD(p[3]) | (DWORD(p[2]) << 8) | (DWORD(p[1]) << 16) | (DWORD(p[0]) << 24);
}

// Framework exceptions are thrown by pointer, and whoever catches one for good must call Delete on
// it. A reader that was given a CFile may have no name, hence the null.
[[noreturn]] void ThrowEndOfFile(const std::string& name) {
    throw new CFileException(CFileException::endOfFile, kErrorHandleEof,
                             name.empty() ? static_cast<LPCSTR>(nullptr) : name.c_str());
}

}  // namespace

BOOL CWaveFormatException::MessageText(CStringW& text, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    WCHAR buffer[256] = {};
    HINSTANCE module = RiffStringModule();
    if (!module || LoadStringW(module, IDS_NOT_A_WAVE_FILE, buffer, 256) <= 0) return FALSE;
    text = buffer;
    return TRUE;
}

CRiffChunkFile::CRiffChunkFile() {
    ResetStack();
}

CRiffChunkFile::CRiffChunkFile(CFile* file) : m_file(file) {
    ResetStack();
}

// Abort closes the file without throwing, which a destructor needs. A file that is not owned is
// left alone.
CRiffChunkFile::~CRiffChunkFile() {
    if (m_ownsFile && m_file) {
        m_file->Abort();
        delete m_file;
    }
}

// The bottom record stands for the whole file, so the stack is never empty: top-level searches
// take their bounds from it, and Ascend refuses to pop it.
void CRiffChunkFile::ResetStack() {
    m_stack.clear();
    ChunkRecord whole;
    whole.dataSize = m_file ? m_file->GetLength() : 0;
    whole.pad = FALSE;
    m_stack.push_back(whole);
}

void CRiffChunkFile::Open(LPCSTR name, UINT mode) {
    if (m_ownsFile && m_file) Close();
    m_name = name ? name : "";
    auto* file = new CFile;
    CFileException error;
    if (!file->Open(name, mode, &error)) {
        delete file;
        throw new CFileException(error.m_cause, error.m_lOsError, name);
    }
    // Set only after a successful open, so a failed one never leaves a dead file in m_file.
    m_file = file;
    m_ownsFile = TRUE;
    ResetStack();
}

void CRiffChunkFile::Reopen(UINT mode) {
    Open(m_name.c_str(), mode);
}

// An owned file is closed and deleted, while a borrowed one is only rewound and stays attached.
// The name is kept, which is what lets Reopen work afterwards.
void CRiffChunkFile::Close() {
    if (!m_file) return;
    ResetStack();
    if (m_ownsFile) {
        m_file->Abort();
        delete m_file;
        m_file = nullptr;
        m_ownsFile = FALSE;
    } else {
        m_file->SeekToBegin();
    }
}

UINT CRiffChunkFile::Read(void* buffer, UINT count) {
    if (!m_file) return 0;
    // Never past the innermost chunk: its size was cut to the bytes the file holds.
    if (m_stack.size() > 1) {
        const ChunkRecord& c = m_stack.back();
        // With a chunk of 100 bytes at 44, the end is 144; a read of 16 bytes from 140 is cut to
        // 4, and one from 144 gives 0. The sum is made in 64 bits so that it cannot wrap.
        ULONGLONG end = ULONGLONG(c.dataPos) + c.dataSize, pos = m_file->GetPosition();
        count = pos >= end ? 0 : UINT(std::min<ULONGLONG>(count, end - pos));
    }
    return count ? m_file->Read(buffer, count) : 0;
}

DWORD CRiffChunkFile::GetPosition() const {
    return m_file ? m_file->GetPosition() : 0;
}

void CRiffChunkFile::Seek(DWORD offset) {
    if (m_file) m_file->Seek(LONG(offset), CFile::begin);
}

// Searches forward from the current position among the direct children of the innermost chunk,
// without entering lists. With a listType, id is the form to match, as in FindChunk(kWave, kRiff).
// On success the chunk is pushed and the file stands at its data; on failure the stack is
// unchanged but the position may have moved. Framework exceptions while reading also end in FALSE.
BOOL CRiffChunkFile::FindChunk(DWORD id, DWORD listType) {
    if (!m_file) return FALSE;
    const ChunkRecord& parent = m_stack.back();
    const ULONGLONG end = ULONGLONG(parent.dataPos) + parent.dataSize;
    // A RIFX chunk at any outer level makes the sizes of everything inside it big-endian.
    bool inRifx = std::any_of(m_stack.begin(), m_stack.end(),
                              [](const ChunkRecord& c) { return c.listType == kRifx; });
    try {
        ULONGLONG pos = m_file->GetPosition();
        if (pos < parent.dataPos) pos = parent.dataPos;
        while (pos + 8 <= end) {
            BYTE header[12];
            m_file->Seek(LONG(pos), CFile::begin);
            if (m_file->Read(header, 8) != 8) return FALSE;
            DWORD chunkId = LittleEndian(header);
            // MIDI chunks store their size big-endian in any container and have no pad byte.
            bool midi = chunkId == kMThd || chunkId == kMTrk;
            bool bigEndian = midi || inRifx || chunkId == kRifx;
            DWORD size =
                bigEndian && chunkId != kRifx ? BigEndian(header + 4) : LittleEndian(header + 4);
            if (chunkId == kRifx) size = BigEndian(header + 4);
            bool isList = chunkId == kRiff || chunkId == kList || chunkId == kRifx;
            DWORD form = 0;
            ULONGLONG dataPos = pos + 8, dataSize = size;
            if (isList) {
                // The size of a list counts its 4-byte form. A RIFF chunk at 0 with size 36 thus
                // has its data at 12, 32 bytes long, and ends at 44.
                if (size < 4 || pos + 12 > end || m_file->Read(header + 8, 4) != 4) return FALSE;
                form = LittleEndian(header + 8);
                dataPos += 4;
                dataSize -= 4;
            }
            bool match =
                listType ? (chunkId == listType && form == id) : (chunkId == id && !isList);
            if (match) {
                ChunkRecord c;
                c.dataPos = DWORD(dataPos);
                // Cut to what the parent holds: a chunk that claims 1000 bytes where 600 are left
                // gets 600. As each parent was cut the same way, no chunk found here reaches past
                // the file length taken by ResetStack.
                c.dataSize = DWORD(std::min(dataSize, end > dataPos ? end - dataPos : 0));
                c.byteOrder = bigEndian ? 2 : 1;
                c.id = chunkId;
                c.listType = isList ? chunkId : 0;
                c.pad = !midi;
                // This may move the records in memory, so parent must not be used after it.
                m_stack.push_back(c);
                m_file->Seek(LONG(dataPos), CFile::begin);
                return TRUE;
            }
            // An odd size is followed by a pad byte that the size leaves out: 5 bytes of data
            // advance by 14. The 64-bit sum keeps a huge size from wrapping back, and each step is
            // at least 8, so the loop ends.
            pos += 8 + ULONGLONG(size) + ((size & 1) && !midi ? 1 : 0);
        }
    } catch (CException* e) {
        e->Delete();
    }
    return FALSE;
}

void CRiffChunkFile::Write(const void* buffer, UINT count) {
    if (!m_file) return;
    m_file->Write(buffer, count);
    // Every open chunk contains the new bytes, so each must have its size written again when it is
    // left.
    for (ChunkRecord& c : m_stack) c.dirty = TRUE;
}

// Writes the header with a size of 0, which Ascend fills in later. A list takes 12 bytes (list
// type, size, form), a plain chunk 8. The record starts dirty, so even a chunk left empty gets its
// size written.
void CRiffChunkFile::CreateChunk(DWORD id, DWORD listType) {
    if (!m_file) return;
    const bool bigEndian =
        listType == kRifx || std::any_of(m_stack.begin(), m_stack.end(),
                                         [](const ChunkRecord& c) { return c.listType == kRifx; });
    DWORD header[3] = {listType ? listType : id, 0, id};
    m_file->Write(header, listType ? 12 : 8);
    for (ChunkRecord& c : m_stack) c.dirty = TRUE;
    ChunkRecord c;
    c.dataPos = DWORD(m_file->GetPosition());
    c.dirty = TRUE;
    c.byteOrder = bigEndian ? 2 : 1;
    c.id = id;
    c.listType = listType;
    m_stack.push_back(c);
}

// Leaves the innermost chunk in one of two ways: a written chunk gets its size stored, taken from
// the current position, so the file must then stand at the end of the data; an unchanged one is
// skipped over.
void CRiffChunkFile::Ascend() {
    if (m_stack.size() <= 1) return;
    ChunkRecord c = m_stack.back();
    m_stack.pop_back();
    if (c.dirty && m_file) {
        // The data runs from the chunk's start to the end of what was written.
        ULONGLONG end = std::max<ULONGLONG>(m_file->GetPosition(), c.dataPos);
        DWORD size = DWORD(end - c.dataPos);
        DWORD stored = size + (c.listType ? 4 : 0);
        BYTE field[4];
        for (int i = 0; i < 4; ++i) field[c.byteOrder == 2 ? 3 - i : i] = BYTE(stored >> (8 * i));
        // The size field lies 4 bytes before plain data and 8 before a list's, as the form comes
        // between: a RIFF chunk at 0 has data at 12 and its size at 4.
        m_file->Seek(LONG(c.dataPos - (c.listType ? 8 : 4)), CFile::begin);
        m_file->Write(field, 4);
        m_file->Seek(LONG(end), CFile::begin);
        // The pad byte is written after the size is fixed, so it counts in the parent's size but
        // not in this chunk's.
        if ((size & 1) && c.pad) {
            const BYTE zero = 0;
            m_file->Write(&zero, 1);
        }
        // The whole file now reaches at least this far.
        m_stack.front().dataSize =
            std::max<DWORD>(m_stack.front().dataSize, DWORD(m_file->GetPosition()));
        return;
    }
    const ChunkRecord& parent = m_stack.back();
    ULONGLONG next = ULONGLONG(c.dataPos) + c.dataSize + ((c.dataSize & 1) && c.pad ? 1 : 0);
    // A last chunk of odd length may lack its pad byte, so the step stops at the parent's end.
    next = std::min(next, ULONGLONG(parent.dataPos) + parent.dataSize);
    Seek(DWORD(next));
}

CRiffWaveFile::CRiffWaveFile(LPCSTR name, UINT mode) {
    Open(name, mode);
    try {
        Parse();
    } catch (...) {
        Close();
        throw;
    }
}

CRiffWaveFile::CRiffWaveFile(CFile* file) : CRiffChunkFile(file) {
    Parse();
}

// Parsing the header just written fills the format and the chunk records in the same way as for an
// existing file.
CRiffWaveFile::CRiffWaveFile(CFile* file, const WAVEFORMATEX& format) : CRiffChunkFile(file) {
    WriteHeader(format);
    Parse();
}

void CRiffWaveFile::WriteHeader(const WAVEFORMATEX& format) {
    if (!m_file) return;
    ResetStack();
    Seek(0);
    CreateChunk(kWave, kRiff);
    CreateChunk(kFmt);
    // The extra bytes are read from directly behind the structure, so the caller's format must
    // really be followed by cbSize bytes.
    Write(&format, 18 + UINT(format.cbSize));
    Ascend();
    CreateChunk(RIFF_FOURCC('f', 'a', 'c', 't'));
    const DWORD frames = 0;
    Write(&frames, sizeof frames);
    Ascend();
    // The data chunk comes last and empty. With a cbSize of 0 the file is then 58 bytes long, and
    // the outer Ascend stores 50 as the RIFF size.
    CreateChunk(kData);
    Ascend();
    Ascend();
    m_file->Flush();
}

void CRiffWaveFile::Parse() {
    // Running out of memory is the framework's memory exception, like any other failure here.
    try {
        ParseFile();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// Old results are cleared first and m_parsed is set near the end, so a failed parse never passes
// for a good one. As the search only runs forward, the format chunk must come before the data
// chunk; others between them are skipped.
void CRiffWaveFile::ParseFile() {
    m_format.clear();
    m_dataSize = m_frames = 0;
    m_parsed = FALSE;
    ResetStack();
    Seek(0);
    if (!FindChunk(kWave, kRiff)) ThrowEndOfFile(m_name);
    m_riffChunk = Innermost();
    if (!FindChunk(kFmt)) ThrowEndOfFile(m_name);
    DWORD size = Innermost().dataSize;
    if (size < 16) throw new CWaveFormatException;
    // The block is zeroed and holds at least a full WAVEFORMATEX, since a chunk of 16 bytes ends
    // before cbSize. The upper limit keeps a huge chunk size from causing a huge allocation.
    std::vector<BYTE> block(std::max<DWORD>(std::min(size, kLargestFormat), sizeof(WAVEFORMATEX)));
    UINT want = UINT(std::min(size, kLargestFormat));
    if (Read(block.data(), want) != want) ThrowEndOfFile(m_name);
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
    if (size < sizeof(WAVEFORMATEX)) wfx->cbSize = 0;
    // A format whose extra bytes run past its chunk, or that no stream can be timed or
    // framed by, is refused like a short one.
    if (DWORD(wfx->cbSize) + sizeof(WAVEFORMATEX) > std::max<DWORD>(size, sizeof(WAVEFORMATEX)) ||
        wfx->nChannels == 0 || wfx->nSamplesPerSec == 0 || wfx->nBlockAlign == 0)
        throw new CWaveFormatException;
    // Drops whatever follows the declared extra bytes: a chunk of 50 bytes with a cbSize of 22
    // leaves 40.
    block.resize(sizeof(WAVEFORMATEX) + wfx->cbSize);
    Ascend();
    if (!FindChunk(kData)) throw new CWaveFormatException;
    DWORD blockAlign = reinterpret_cast<WAVEFORMATEX*>(block.data())->nBlockAlign;
    // Only the whole frames the file holds count.
    m_dataChunk = Innermost();
    m_dataSize = m_dataChunk.dataSize;
    // A trailing part of a frame is left out here but stays in m_dataSize: 1001 bytes in blocks of
    // 4 give 250 frames.
    m_frames = m_dataSize / blockAlign;
    m_format = std::move(block);
    m_parsed = TRUE;
    Ascend();
    Ascend();
    Seek(0);
}

// A closed file is opened by its name, parsed and closed again on each call; the results outlive
// the closing. On an open file, reparse also resets the chunk stack and moves the position to the
// start.
DWORD CRiffWaveFile::GetFrameCount(BOOL reparse) {
    if (!IsOpen()) {
        Reopen(kOpenShared);
        try {
            Parse();
        } catch (...) {
            Close();
            throw;
        }
        Close();
    } else if (reparse) {
        Parse();
    }
    return m_frames;
}

const std::vector<BYTE>& CRiffWaveFile::GetFormat() {
    if (m_format.empty()) GetFrameCount(IsOpen());
    return m_format;
}

void CRiffWaveFile::SeekDataStart() {
    if (!m_parsed) Parse();
    // Puts back the records that ParseFile kept, without searching again. With the data chunk
    // innermost, Read stops at its end.
    if (Innermost().id != kData) {
        ResetStack();
        m_stack.push_back(m_riffChunk);
        m_stack.push_back(m_dataChunk);
    }
    Seek(Innermost().dataPos);
}

void CRiffWaveFile::SeekDataEnd() {
    SeekDataStart();
    Seek(Innermost().dataPos + Innermost().dataSize);
}

// The offset is in bytes, not frames, and one beyond the data lands at its end: 5000 in a chunk of
// 1000 becomes 1000, where Read gives 0.
void CRiffWaveFile::SeekData(DWORD offset) {
    SeekDataStart();
    Seek(Innermost().dataPos + std::min(offset, Innermost().dataSize));
}
