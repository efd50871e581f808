// RIFF files as a stack of open chunks: create a chunk, find one at the current level or
// anywhere below it, leave it (patching its size when it was written), read or overwrite one
// chunk's data as a whole. Sizes read from a file are trusted only as far as they fit inside
// the enclosing chunk, so a damaged file is "not found", never a read outside it.
#pragma once
#include <afx.h>

#include <vector>

#include "kmapi.h"

constexpr DWORD MakeFourCC(const char (&id)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(id[0])) |
           static_cast<DWORD>(static_cast<BYTE>(id[1])) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(id[2])) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(id[3])) << 24;
}
constexpr DWORD kRiff = MakeFourCC("RIFF"), kList = MakeFourCC("LIST"), kWave = MakeFourCC("WAVE"),
                kFmt = MakeFourCC("fmt "), kFact = MakeFourCC("fact"), kData = MakeFourCC("data"),
                kSmpl = MakeFourCC("smpl");

struct ChunkRecord {
    DWORD dataPosition = 0;
    DWORD dataSize = 0;
    BOOL dirty = FALSE;
    DWORD identifier = 0;  // for a container, its form type
    DWORD kind = 0;        // "RIFF" or "LIST" for a container, 0 for a plain chunk
    BOOL padded = TRUE;

    ULONGLONG End() const { return static_cast<ULONGLONG>(dataPosition) + dataSize; }
};

class KM_API VFile {
  public:
    VFile();
    // Opens the path; a failed open raises the framework's file exception.
    VFile(LPCSTR path, UINT mode);
    virtual ~VFile();
    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;

    virtual void Ascend();
    virtual void Write(const void* buffer, UINT count);
    virtual BOOL Open(LPCSTR path, UINT mode, CFileException* error = nullptr);
    virtual void Close();

    void Rewind();
    void CreateChunk(DWORD identifier, DWORD kind);
    BOOL FindChunk(DWORD identifier, DWORD kind);
    BOOL FindChunkDeep(DWORD identifier);
    BOOL DescendFirst(DWORD& identifier, DWORD& kind);
    BOOL DescendNext(DWORD& identifier, DWORD& kind);
    // The chunk's data in a new block the caller frees with delete[]; 0 when not found.
    BOOL ReadChunkData(DWORD identifier, BYTE*& buffer, DWORD& size);
    // Overwrites a chunk of exactly `size` bytes; 0 when there is none or on a file error.
    BOOL WriteChunkData(DWORD identifier, const BYTE* buffer, DWORD size);

    DWORD ReadDword();
    void WriteDword(DWORD value);
    void WriteByte(BYTE value);
    // Reads exactly `count` bytes or raises the end-of-file exception.
    void ReadExactly(void* buffer, UINT count);
    LONG Seek(LONG offset, UINT from);
    DWORD GetPosition() const;
    DWORD GetLength() const;
    BOOL IsOpen() const;

    const ChunkRecord& Current() const { return m_stack.back(); }
    size_t Depth() const { return m_stack.size(); }
    CFile* GetCFile() const { return m_file; }

  protected:
    // Reads a child's header at the current position and pushes it; 0 when it does not fit in
    // the current chunk. Container kinds are "RIFF" and "LIST" for a walk, or just `kind`.
    BOOL ReadChildHeader(DWORD& identifier, DWORD& kind, BOOL anyContainer, DWORD wanted);
    void ResetStack();

    CFile* m_file;
    BOOL m_owner = TRUE;
    std::vector<ChunkRecord> m_stack;
};
