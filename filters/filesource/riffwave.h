// The RIFF reader of the file source: a stack of open chunks over a framework file, and the
// WAVE file on top of it, which finds the "fmt " and "data" chunks and maps sample frames to
// file offsets. Errors leave as the framework's exceptions, as the editor expects from Load.
#pragma once
#include <afx.h>
#include <mmreg.h>

#include <string>
#include <vector>

#define RIFF_FOURCC(a, b, c, d) \
    (DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24))

// The message string of a file that is not a usable wave file.
#define IDS_NOT_A_WAVE_FILE 1028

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

    virtual void Ascend();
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
    std::vector<BYTE> m_format;
    DWORD m_dataSize = 0;
    DWORD m_frames = 0;
};
