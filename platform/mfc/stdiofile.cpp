// Text files: lines end in "\r\n" on disk and in "\n" in memory (unless opened as binary).
// Reads go through a buffer of their own; the logical position accounts for what it holds.
#include <afx.h>

// Adds line-end translation and a read buffer on top of CFile. Reads pass through NextChar, which
// refills pending_ from the file, so the file's own position runs ahead of the caller's by the
// unread bytes. Write, Seek, GetPosition and Flush correct for that difference, and new code that
// touches the file position must do the same.
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
// Marks m_pStream as open and must not be dereferenced or passed to C stream functions.
FILE* const kOpenStream = reinterpret_cast<FILE*>(static_cast<uintptr_t>(1));
constexpr size_t kChunk = 4096;
}  // namespace

CStdioFile::CStdioFile() : m_pStream(nullptr), text_(TRUE), pendingAt_(0) {}

CStdioFile::CStdioFile(LPCSTR fileName, UINT flags) : CStdioFile() {
    CFileException e;
    if (!Open(fileName, flags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.GetString());
}

CStdioFile::CStdioFile(LPCWSTR fileName, UINT flags) : CStdioFile() {
    CFileException e;
    if (!Open(fileName, flags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.GetString());
}

CStdioFile::~CStdioFile() {
    if (m_pStream && m_bCloseOnDelete) Abort();
}

BOOL CStdioFile::Open(LPCSTR fileName, UINT flags, CFileException* error) {
    return CStdioFile::Open(CStringW(fileName).GetString(), flags, error);
}

BOOL CStdioFile::Open(LPCWSTR fileName, UINT flags, CFileException* error) {
    // Text mode is the default: only typeBinary turns it off.
    text_ = (flags & typeBinary) == 0;
    pending_.clear();
    pendingAt_ = 0;
    if (!CFile::Open(fileName, flags & ~static_cast<UINT>(typeText | typeBinary), error)) return FALSE;
    m_pStream = kOpenStream;
    return TRUE;
}

int CStdioFile::NextChar() {
    if (pendingAt_ >= pending_.size()) {
        pending_.resize(kChunk);
        UINT n = CFile::Read(pending_.data(), static_cast<UINT>(kChunk));
        pending_.resize(n);
        pendingAt_ = 0;
        if (n == 0) return -1;
    }
    // Going through unsigned char keeps a 0xFF byte at 255, distinct from the -1 for end of file.
    return static_cast<unsigned char>(pending_[pendingAt_++]);
}

UINT CStdioFile::Read(void* buffer, UINT count) {
    auto* out = static_cast<char*>(buffer);
    UINT n = 0;
    while (n < count) {
        int c = NextChar();
        if (c < 0) break;
        if (text_ && c == '\r') {
            int next = NextChar();
            if (next == '\n') {
                c = '\n';
            } else if (next >= 0) {
                // Puts back the byte after a lone '\r'. NextChar has just advanced pendingAt_, so
                // this works even when the byte came from a fresh chunk.
                --pendingAt_;
            }
        }
        out[n++] = static_cast<char>(c);
    }
    return n;
}

void CStdioFile::Write(const void* buffer, UINT count) {
    // Moves back over bytes read ahead but not consumed: with 100 buffered and 10 used, it seeks
    // by -90, so the data lands where the caller stopped.
    if (pendingAt_ < pending_.size()) CFile::Seek(-static_cast<LONG>(pending_.size() - pendingAt_), current);
    pending_.clear();
    pendingAt_ = 0;
    if (!text_) {
        CFile::Write(buffer, count);
        return;
    }
    std::string out;
    out.reserve(count + count / 16);
    auto* in = static_cast<const char*>(buffer);
    for (UINT i = 0; i < count; ++i) {
        if (in[i] == '\n') out += '\r';
        out += in[i];
    }
    CFile::Write(out.data(), static_cast<UINT>(out.size()));
}

// Keeps the '\n', stores at most maxChars - 1 characters and ends them with a zero. Null means
// nothing was read.
LPSTR CStdioFile::ReadString(LPSTR buffer, UINT maxChars) {
    if (!buffer || maxChars == 0) return nullptr;
    UINT n = 0;
    while (n + 1 < maxChars) {
        char c;
        if (Read(&c, 1) != 1) break;
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n ? buffer : nullptr;
}

BOOL CStdioFile::ReadString(CStringA& line) {
    std::string text;
    // Tells an empty line, which returns TRUE, from the end of the file.
    bool any = false;
    char c;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        text += c;
    }
    // In binary mode Read leaves "\r\n" as it is, so the '\r' is removed here.
    if (!text_ && !text.empty() && text.back() == '\r') text.pop_back();
    line = CStringA(text.c_str(), static_cast<int>(text.size()));
    return any;
}

BOOL CStdioFile::ReadString(CStringW& line) {
    CStringA narrow;
    BOOL any = ReadString(narrow);
    line = narrow;
    return any;
}

// Adds no line end of its own; a null text throws.
void CStdioFile::WriteString(LPCSTR text) {
    if (!text) AfxThrowFileException(CFileException::badSeek, -1, m_strFileName.GetString());
    Write(text, static_cast<UINT>(strlen(text)));
}

void CStdioFile::WriteString(LPCWSTR text) {
    if (!text) AfxThrowFileException(CFileException::badSeek, -1, m_strFileName.GetString());
    CStringA narrow(text);
    Write(narrow.GetString(), static_cast<UINT>(narrow.GetLength()));
}

DWORD CStdioFile::GetPosition() const {
    return CFile::GetPosition() - static_cast<DWORD>(pending_.size() - pendingAt_);
}

LONG CStdioFile::Seek(LONG offset, UINT from) {
    // The caller's offset counts from the logical position, so the unread bytes are subtracted
    // before the buffer is dropped.
    if (from == current) offset -= static_cast<LONG>(pending_.size() - pendingAt_);
    pending_.clear();
    pendingAt_ = 0;
    return CFile::Seek(offset, from);
}

void CStdioFile::Flush() {
    // A seek to the logical position discards the read-ahead and puts the file where the caller
    // believes it is.
    if (pendingAt_ < pending_.size()) Seek(0, current);
    CFile::Flush();
}

void CStdioFile::Close() {
    pending_.clear();
    pendingAt_ = 0;
    // With the marker cleared, the destructor will not abort a file that was closed.
    m_pStream = nullptr;
    CFile::Close();
}

void CStdioFile::Abort() {
    pending_.clear();
    pendingAt_ = 0;
    m_pStream = nullptr;
    CFile::Abort();
}
