// The RIFF reader of the file source: a stack of open chunks over a framework file, and the
// WAVE file on top of it, which finds the "fmt " and "data" chunks and maps sample frames to
// file offsets. Chunks can also be created and written: their sizes are filled in when they
// are closed. Errors leave as the framework's exceptions, as the editor expects from Load.
#pragma once
#include <afx.h>
#include <mmreg.h>

#include <string>
#include <vector>

#define RIFF_FOURCC(a, b, c, d) \
    (DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24))

#include "resource.h"

// A file the reader refuses: a not-supported exception whose message is the library's string
// "File is not a wave file or contains an error.\nUnable to open."
class CWaveFormatException : public CNotSupportedException {
  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

struct ChunkRecord {
    DWORD dataPos = 0;   // file offset of the data (after the header and a list's form type)
    DWORD dataSize = 0;  // bytes of data present in the file
    BOOL dirty = FALSE;
    int byteOrder = 1;  // 1 little-endian, 2 big-endian
    DWORD id = 0;
    DWORD listType = 0;  // RIFF, LIST, RIFX or 0
    BOOL pad = TRUE;     // an odd size is followed by a pad byte
};

class CRiffChunkFile {
  public:
    // Over a file the object opens itself (Open), or over one the caller owns.
    CRiffChunkFile();
    explicit CRiffChunkFile(CFile* file);
    virtual ~CRiffChunkFile();
    CRiffChunkFile(const CRiffChunkFile&) = delete;
    CRiffChunkFile& operator=(const CRiffChunkFile&) = delete;

    // Leaves the innermost chunk. A chunk written since it was created gets its size (a list's
    // with its form type) in its header, in its byte order, and a pad byte after odd data.
    virtual void Ascend();
    virtual void Write(const void* buffer, UINT count);
    // Starts a chunk at the current position: a plain chunk `id`, or a list of kind listType
    // ("RIFF", "LIST", "RIFX") with form type `id`; the file then stands at its data.
    void CreateChunk(DWORD id, DWORD listType = 0);
    virtual void Open(LPCSTR name, UINT mode);
    virtual void Close();
    virtual void Reopen(UINT mode);
    BOOL IsOpen() const { return m_file != nullptr; }

    // Searches the current level for a chunk (a list when listType is set); on success the
    // file stands at its data and the chunk is the innermost open one.
    BOOL FindChunk(DWORD id, DWORD listType = 0);
    UINT Read(void* buffer, UINT count);
    DWORD GetPosition() const;
    void Seek(DWORD offset);
    const ChunkRecord& Innermost() const { return m_stack.back(); }
    size_t Depth() const { return m_stack.size() - 1; }
    const std::string& Name() const { return m_name; }

  protected:
    void ResetStack();
    std::string m_name;
    CFile* m_file = nullptr;
    BOOL m_ownsFile = FALSE;
    std::vector<ChunkRecord> m_stack;  // [0] is the whole file
};

class CRiffWaveFile : public CRiffChunkFile {
  public:
    // Opens the file (shared for reading, binary) and parses it.
    CRiffWaveFile(LPCSTR name, UINT mode);
    // Parses a file the caller owns.
    explicit CRiffWaveFile(CFile* file);
    // Writes an empty WAVE file of the format into a file the caller owns (WriteHeader), then
    // parses it.
    CRiffWaveFile(CFile* file, const WAVEFORMATEX& format);

    // An empty WAVE file: a "RIFF" list of form "WAVE" with a "fmt " chunk of cbSize + 18
    // bytes, a "fact" chunk holding a 32-bit 0 and an empty "data" chunk.
    void WriteHeader(const WAVEFORMATEX& format);

    void Parse();
    DWORD GetFrameCount(BOOL reparse);
    // The format block, cbSize + 18 bytes (empty until parsed).
    const std::vector<BYTE>& GetFormat();
    const WAVEFORMATEX* Format() const {
        return m_format.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    }
    DWORD DataSize() const { return m_dataSize; }
    void SeekDataStart();
    void SeekDataEnd();
    void SeekData(DWORD offset);

  private:
    void ParseFile();
    std::vector<BYTE> m_format;
    // The chunks the parse found: the data is read from this "data" chunk, never another.
    ChunkRecord m_riffChunk, m_dataChunk;
    BOOL m_parsed = FALSE;
    DWORD m_dataSize = 0;
    DWORD m_frames = 0;
};
