// The chunk stack of a RIFF file.
#include "vfile.h"

// The bottom record stands for the file itself and is never popped, so m_stack.back() is valid in
// every method.
VFile::VFile() : m_file(new CFile) {
    m_stack.emplace_back();
}

VFile::VFile(LPCSTR path, UINT mode) : m_file(nullptr) {
    m_file = new CFile(path, mode);  // a failed open throws before anything is kept
    m_stack.emplace_back();
    // The file length bounds the top-level chunks just as a chunk's size bounds its children.
    m_stack.back().dataSize = m_file->GetLength();
}

// Rewind patches the sizes of chunks still open for writing, so it must run before the handle
// goes. Nothing may leave a destructor, hence the catch, and Abort because it closes without
// throwing.
VFile::~VFile() {
    if (m_owner) {
        if (IsOpen()) {
            try {
                Rewind();
            } catch (CException* e) {
                e->Delete();
            }
            m_file->Abort();
        }
        delete m_file;
    }
}

BOOL VFile::IsOpen() const {
    return m_file && m_file->m_hFile != CFile::hFileNull;
}

void VFile::Write(const void* buffer, UINT count) {
    m_file->Write(buffer, count);
}

BOOL VFile::Open(LPCSTR path, UINT mode, CFileException* error) {
    BOOL opened = m_file->Open(path, mode, error);
    // With chunks still open the records are left alone, so only a stack at file level takes the
    // new length.
    if (opened && m_stack.size() == 1) m_stack.back().dataSize = m_file->GetLength();
    return opened;
}

void VFile::Close() {
    if (!IsOpen()) return;
    // Leaving the open chunks may write their sizes, which needs the handle.
    Rewind();
    m_file->Close();
}

// Drops the open chunks without patching any size, for use after a failure.
void VFile::ResetStack() {
    m_stack.resize(1);
    m_stack.back().dataSize = IsOpen() ? m_file->GetLength() : 0;
}

// Ascend pops one record even when its file access fails, so the loop ends. The final seek can
// still throw.
void VFile::Rewind() {
    while (m_stack.size() > 1) Ascend();
    Seek(0, CFile::begin);
}

DWORD VFile::ReadDword() {
    BYTE b[4];
    ReadExactly(b, 4);
    // The top byte is widened first, because shifting it as an int could reach the sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24;
}

void VFile::WriteDword(DWORD v) {
    BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                 static_cast<BYTE>(v >> 24)};
    Write(b, 4);
}

void VFile::WriteByte(BYTE value) {
    Write(&value, 1);
}

void VFile::ReadExactly(void* buffer, UINT count) {
    if (m_file->Read(buffer, count) != count)
        AfxThrowFileException(CFileException::endOfFile, -1, CStringA(m_file->GetFilePath()));
}

LONG VFile::Seek(LONG offset, UINT from) {
    return m_file->Seek(offset, from);
}
DWORD VFile::GetPosition() const {
    return m_file->GetPosition();
}
DWORD VFile::GetLength() const {
    return m_file->GetLength();
}

// A written chunk takes its size from the current position, so the caller must stand at the end of
// its data. A chunk that was only read may be left from any position.
void VFile::Ascend() {
    if (m_stack.size() <= 1) return;
    ChunkRecord top = m_stack.back();
    m_stack.pop_back();
    bool container = top.kind != 0;
    try {
        if (top.dirty) {
            DWORD position = GetPosition();
            top.dataSize = position - top.dataPosition;
            if (top.padded && (top.dataSize & 1)) WriteByte(0);
            // A container's data starts after its form type, so its size field lies 8 bytes back
            // instead of 4, and the stored size counts those 4 bytes. In a new 58-byte file the
            // RIFF data starts at 12: 58 - 12 = 46, and 50 is written at offset 4.
            Seek(static_cast<LONG>(top.dataPosition - (container ? 8 : 4)), CFile::begin);
            WriteDword(top.dataSize + (container ? 4 : 0));
        }
        Seek(
            static_cast<LONG>(top.dataPosition + top.dataSize + (top.padded && (top.dataSize & 1))),
            CFile::begin);
    } catch (CException* e) {
        // The chunk is left all the same, so that Rewind and Close always end; a size that
        // could not be patched shows in the file as its old value.
        e->Delete();
    }
    // Back at file level, the length is read again because writing may have made the file longer.
    if (m_stack.size() == 1 && IsOpen()) {
        try {
            m_stack.back().dataSize = GetLength();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

void VFile::CreateChunk(DWORD identifier, DWORD kind) {
    if (kind) {
        WriteDword(kind);
        // The zero holds the place of the size until Ascend knows it.
        WriteDword(0);
        WriteDword(identifier);
    } else {
        WriteDword(identifier);
        WriteDword(0);
    }
    ChunkRecord r;
    r.dataPosition = GetPosition();
    r.identifier = identifier;
    r.kind = kind;
    m_stack.push_back(r);
    // The enclosing chunks grow with their new child, so their sizes need patching as well.
    for (auto& record : m_stack) record.dirty = TRUE;
}

BOOL VFile::ReadChildHeader(DWORD& identifier, DWORD& kind, BOOL anyContainer, DWORD wanted) {
    const ChunkRecord& parent = m_stack.back();
    ULONGLONG at = GetPosition();
    // The end is computed in 64 bits and copied out here, since the push_back below may move the
    // record that parent refers to.
    ULONGLONG end = parent.End();
    if (at + 8 > end) return FALSE;
    identifier = ReadDword();
    DWORD size = ReadDword();
    kind = 0;
    // A child must lie inside its parent: larger sizes are damage, and would also wrap.
    if (static_cast<ULONGLONG>(size) > end - (at + 8)) return FALSE;
    bool container = anyContainer ? (identifier == kRiff || identifier == kList)
                                  : (wanted && identifier == wanted);
    if (container) {
        // A container must at least hold its form type, which becomes the identifier: a "LIST" of
        // 18 bytes is pushed with 14 bytes of data.
        if (size < 4) return FALSE;
        kind = identifier;
        identifier = ReadDword();
        size -= 4;
    }
    ChunkRecord r;
    r.dataPosition = GetPosition();
    r.dataSize = size;
    r.identifier = identifier;
    r.kind = kind;
    m_stack.push_back(r);
    return TRUE;
}

// Searches only the direct children of the current chunk, from the first one wherever the file
// stands. On failure the stack is as before, but the position is not.
BOOL VFile::FindChunk(DWORD identifier, DWORD kind) {
    size_t depth = m_stack.size();
    try {
        // A copy, because pushing a child can move the records.
        const ChunkRecord parent = m_stack.back();
        Seek(static_cast<LONG>(parent.dataPosition), CFile::begin);
        for (;;) {
            DWORD id = 0, k = 0;
            if (!ReadChildHeader(id, k, FALSE, kind)) break;
            if (id == identifier) return TRUE;
            ChunkRecord child = m_stack.back();
            m_stack.pop_back();
            // Skips the pad byte: 3 bytes of data at 20 end at 23, and the next header is at 24.
            ULONGLONG next = child.End() + (child.dataSize & 1);
            if (next >= parent.End()) break;
            Seek(static_cast<LONG>(next), CFile::begin);
        }
    } catch (CException* e) {
        e->Delete();
    }
    m_stack.resize(depth);
    return FALSE;
}

BOOL VFile::DescendFirst(DWORD& identifier, DWORD& kind) {
    size_t depth = m_stack.size();
    try {
        Seek(static_cast<LONG>(m_stack.back().dataPosition), CFile::begin);
        if (ReadChildHeader(identifier, kind, TRUE, 0)) return TRUE;
    } catch (CException* e) {
        e->Delete();
    }
    m_stack.resize(depth);
    return FALSE;
}

// Leaves the current chunk first, so after a failure the stack is one level lower than before.
// FindChunkDeep climbs by this.
BOOL VFile::DescendNext(DWORD& identifier, DWORD& kind) {
    if (m_stack.size() > 1) Ascend();
    size_t depth = m_stack.size();
    try {
        if (GetPosition() >= m_stack.back().End()) return FALSE;
        if (ReadChildHeader(identifier, kind, TRUE, 0)) return TRUE;
    } catch (CException* e) {
        e->Delete();
    }
    m_stack.resize(depth);
    return FALSE;
}

// Visits chunks in file order, going into each container before moving past it. At file level the
// walk starts at the current position, so Rewind comes first for a search of the whole file.
BOOL VFile::FindChunkDeep(DWORD identifier) {
    DWORD id = 0, kind = 0;
    for (;;) {
        if (m_stack.back().identifier == identifier && m_stack.size() > 1) return TRUE;
        if (m_stack.back().kind && DescendFirst(id, kind)) continue;
        if (DescendNext(id, kind)) continue;
        bool found = false;
        // Each failed DescendNext closes one more level, until a level has a further chunk or only
        // the file is left.
        while (m_stack.size() > 1) {
            if (DescendNext(id, kind)) {
                found = true;
                break;
            }
        }
        if (!found) return FALSE;
    }
}

BOOL VFile::ReadChunkData(DWORD identifier, BYTE*& buffer, DWORD& size) {
    buffer = nullptr;
    size = 0;
    Rewind();
    if (!FindChunkDeep(identifier)) {
        Rewind();
        return FALSE;
    }
    // The size was checked against the file, so the block is never larger than the file.
    size = m_stack.back().dataSize;
    buffer = new BYTE[size ? size : 1];
    try {
        ReadExactly(buffer, size);
    } catch (CException*) {
        // The outputs are cleared before the exception goes on, so the caller has nothing to free.
        delete[] buffer;
        buffer = nullptr;
        size = 0;
        throw;
    }
    Rewind();
    return TRUE;
}

BOOL VFile::WriteChunkData(DWORD identifier, const BYTE* buffer, DWORD size) {
    BOOL written = FALSE;
    try {
        Rewind();
        if (FindChunkDeep(identifier) && m_stack.back().dataSize == size) {
            // Write does not mark the chunk dirty, so Rewind leaves its size field alone.
            Write(buffer, size);
            written = TRUE;
        }
    } catch (CException* e) {
        e->Delete();
        written = FALSE;
    }
    try {
        Rewind();
    } catch (CException* e) {
        e->Delete();
    }
    return written;
}
