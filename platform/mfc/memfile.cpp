// Files in memory: a buffer that grows by a step as it is written past its end, either owned
// (allocated here) or attached by the caller (fixed unless a growth step is given).
#include <afx.h>
#include <stdlib.h>
#include <string.h>

// Presents a block of memory as a file with a position, a length and a capacity, where the length
// never exceeds the capacity. Write and SetLength call GrowFile before they touch bytes past the
// capacity, while Seek can move past the end without growing anything. m_bAutoDelete records
// whether Close frees the buffer.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT growBytes)
    : m_nGrowBytes(growBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr), m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) : CMemFile(growBytes) { Attach(buffer, size, growBytes); }

CMemFile::~CMemFile() {
    if (m_lpBuffer) Close();
}

// With a 100-byte buffer and no growth step, all 100 bytes can be read at once; with a step, the
// length is 0 and the 100 bytes are just room to write.
void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes) {
    m_lpBuffer = buffer;
    m_nGrowBytes = growBytes;
    m_nBufferSize = size;
    m_nFileSize = growBytes == 0 ? size : 0;  // a growable buffer starts empty
    m_nPosition = 0;
    m_bAutoDelete = FALSE;
}

// The caller now holds the buffer, and neither Close nor the destructor will free it.
BYTE* CMemFile::Detach() {
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = m_nBufferSize = m_nPosition = 0;
    return buffer;
}

BYTE* CMemFile::Alloc(DWORD bytes) { return static_cast<BYTE*>(malloc(bytes)); }
BYTE* CMemFile::Realloc(BYTE* memory, DWORD bytes) { return static_cast<BYTE*>(realloc(memory, bytes)); }
void CMemFile::Free(BYTE* memory) { free(memory); }

// With a step of 1024 and no buffer yet, a length of 1500 gives 2048 bytes. Members change only
// after the allocation has succeeded, so a throw leaves the old contents in place.
void CMemFile::GrowFile(DWORD newLength) {
    if (newLength <= m_nBufferSize) return;
    if (m_nGrowBytes == 0) AfxThrowMemoryException();  // an attached fixed buffer cannot grow
    DWORD size = m_nBufferSize;
    while (size < newLength) {
        DWORD next = size + m_nGrowBytes;
        // A smaller sum means the 32-bit size has wrapped around.
        if (next < size) AfxThrowMemoryException();
        size = next;
    }
    BYTE* grown;
    if (!m_bAutoDelete) {
        // The caller's buffer is not ours to reallocate: copy it into one of our own.
        grown = Alloc(size);
        if (grown && m_lpBuffer) memcpy(grown, m_lpBuffer, m_nFileSize);
    } else {
        grown = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
    }
    if (!grown) AfxThrowMemoryException();
    m_lpBuffer = grown;
    m_nBufferSize = size;
    m_bAutoDelete = TRUE;
}

DWORD CMemFile::GetPosition() const { return m_nPosition; }
DWORD CMemFile::GetLength() const { return m_nFileSize; }

// The result must fit a LONG, hence the upper limit; the sum is done in 64 bits so that it cannot
// overflow first.
LONG CMemFile::Seek(LONG offset, UINT from) {
    long long base = from == begin ? 0 : from == current ? m_nPosition : m_nFileSize;
    long long target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF) AfxThrowFileException(CFileException::badSeek);
    m_nPosition = static_cast<DWORD>(target);
    return static_cast<LONG>(m_nPosition);
}

void CMemFile::SetLength(DWORD newLength) {
    if (newLength > m_nBufferSize) GrowFile(newLength);
    if (newLength > m_nFileSize) memset(m_lpBuffer + m_nFileSize, 0, newLength - m_nFileSize);
    if (newLength < m_nPosition) m_nPosition = newLength;
    m_nFileSize = newLength;
}

// A read near the end is cut short: 5 bytes asked for at position 8 of 10 give 2.
UINT CMemFile::Read(void* buffer, UINT count) {
    if (m_nPosition >= m_nFileSize || count == 0) return 0;
    UINT n = std::min<UINT>(count, m_nFileSize - m_nPosition);
    memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    DWORD end = m_nPosition + count;
    if (end < m_nPosition) AfxThrowFileException(CFileException::diskFull);
    if (end > m_nBufferSize) GrowFile(end);
    // Fills the gap left by a Seek past the end: with length 10, position 15 and 4 bytes to write,
    // bytes 10 to 14 become zero and the length 19.
    if (m_nPosition > m_nFileSize) memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    if (end > m_nFileSize) m_nFileSize = end;
}

void CMemFile::LockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }
void CMemFile::UnlockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }
void CMemFile::Flush() {}
void CMemFile::Abort() { Close(); }

// A buffer still belonging to the caller is let go without being freed.
void CMemFile::Close() {
    m_nGrowBytes = m_nPosition = m_nBufferSize = m_nFileSize = 0;
    if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
    m_lpBuffer = nullptr;
}

CFile* CMemFile::Duplicate() const {
    AfxThrowNotSupportedException();
}
