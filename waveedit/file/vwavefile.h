// Audio files on the chunk stack: the path, the format, the data size and the length in
// sample frames; the RIFF WAVE file with its header, parse, data positioning and "smpl" chunk.
#pragma once
#include "vfile.h"
#include "vwaveformat.h"

// The document's loop: the body of a "smpl" chunk with one loop, at least 60 bytes.
struct KM_API VLoopRecord {
    std::vector<BYTE> image;
    DWORD Get(size_t offset) const;
    void Set(size_t offset, DWORD value);
};
// A 60-byte record: unity note 60, loop start and end as given.
KM_API VLoopRecord* NewLoopRecord(DWORD start, DWORD end);

// The exception of a file that is not a wave file this editor can read; its message is
// "File is not a wave file or contains an error.\nUnable to open.".
class KM_API VNotWaveException : public CNotSupportedException {
  public:
    VNotWaveException() = default;

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};
[[noreturn]] KM_API void ThrowNotWave();

class KM_API VAudioFile : public VFile {
  public:
    VAudioFile() = default;
    VAudioFile(LPCSTR path, UINT mode);

    BOOL Open(LPCSTR path, UINT mode, CFileException* error = nullptr) override;
    virtual BOOL Reopen(UINT mode);
    virtual void Parse() = 0;
    // The length in sample frames, parsed again when not known yet or when forced.
    virtual LONG GetFrameCount(BOOL force);
    virtual VWaveFormat& GetFormat(VWaveFormat& holder);
    virtual void SeekDataStart() = 0;
    virtual void SeekDataEnd() = 0;
    virtual void SeekData(DWORD offset) = 0;
    virtual VLoopRecord* ReadLoopChunk() = 0;
    virtual void WriteHeader() = 0;

    CString GetPath() const { return m_path; }
    LONG GetDataSize() const { return m_dataSize; }

  protected:
    // Opens a closed file for reading, parses it and closes it again.
    void ParseClosed();

    CString m_path;
    VWaveFormat m_format;
    LONG m_dataSize = -1;
    LONG m_frames = -1;
};

class KM_API VWaveFile : public VAudioFile {
  public:
    // A new, empty temporary file in this format.
    explicit VWaveFile(const VWaveFormat& format);
    // An existing file: opened, parsed and closed again.
    VWaveFile(LPCSTR path, UINT mode);

    void Parse() override;
    void SeekDataStart() override;
    void SeekDataEnd() override;
    void SeekData(DWORD offset) override;
    VLoopRecord* ReadLoopChunk() override;
    void WriteHeader() override;
};
