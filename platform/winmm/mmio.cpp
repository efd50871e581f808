// Multimedia file I/O: buffered reads, writes and seeks on kernel32 files, and the RIFF chunk
// functions. Buffer state lives in the file's MMIOINFO, as applications that use mmioGetInfo
// and mmioAdvance expect: the buffer holds the file's bytes from lBufOffset on, pchEndRead marks
// the end of the valid bytes and MMIO_DIRTY says they must be written back.
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handles.h"

using namespace zel::winmm;

namespace {

// Keeps one logical position for each open file and serves it either from a window of the file in
// memory or straight from the disk. The mmio functions find the MmioFile behind a handle with
// Lookup and work through its methods: reads and writes copy at pchNext, and Fill moves the window
// once Flush has saved it. Pos gives the position in both modes and has to be taken before pchNext
// is reset. The chunk functions sit on top and move through the file with mmioSeek, mmioRead and
// mmioWrite, so they work with or without a buffer.
struct MmioFile : Object {
    MMIOINFO info{};
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD mode = MMIO_READ;
    // Storage for a buffer allocated here; empty when the application supplied one. info.pchBuffer
    // points into it, so it must not be resized while in use.
    std::vector<char> ownBuffer;

    bool Buffered() const { return info.cchBuffer > 0 && info.pchBuffer; }
    bool CanRead() const { return mode != MMIO_WRITE; }
    bool CanWrite() const { return mode != MMIO_READ; }
    LONG ValidEnd() const { return static_cast<LONG>(info.pchEndRead - info.pchBuffer); }
    // With a buffer the position follows from pchNext: lBufOffset 100 and pchNext 20 bytes in give
    // 120. lDiskOffset then only tells where the last disk access ended.
    LONG Pos() const {
        return Buffered() ? info.lBufOffset + static_cast<LONG>(info.pchNext - info.pchBuffer)
                          : info.lDiskOffset;
    }

    bool DiskSeek(LONG pos) {
        // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error
        // decides. It is cleared first, or a stale error would look like a failed seek.
        SetLastError(NO_ERROR);
        if (SetFilePointer(file, pos, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR)
            return false;
        info.lDiskOffset = pos;
        return true;
    }
    LONG DiskRead(char* p, LONG n) {
        DWORD done = 0;
        // At the end of the file ReadFile succeeds with fewer bytes or none, so a short count is
        // passed on and is no error.
        if (!ReadFile(file, p, static_cast<DWORD>(n), &done, nullptr)) return -1;
        info.lDiskOffset += static_cast<LONG>(done);
        return static_cast<LONG>(done);
    }
    LONG DiskWrite(const char* p, LONG n) {
        DWORD done = 0;
        // Unlike a short read, a short write counts as a failure.
        if (!WriteFile(file, p, static_cast<DWORD>(n), &done, nullptr) || done != DWORD(n))
            return -1;
        info.lDiskOffset += static_cast<LONG>(done);
        return static_cast<LONG>(done);
    }

    // Writes the buffer's bytes back when they changed.
    bool Flush() {
        if (!Buffered() || !(info.dwFlags & MMIO_DIRTY)) return true;
        // An application that stores bytes through pchNext itself may leave pchEndRead behind;
        // without this step those bytes would not be written.
        info.pchEndRead = std::max(info.pchEndRead, info.pchNext);
        // Writes the valid bytes and not the whole buffer, so a partly filled one does not
        // lengthen the file. On failure MMIO_DIRTY stays set and the next Flush tries again.
        if (!DiskSeek(info.lBufOffset) || DiskWrite(info.pchBuffer, ValidEnd()) < 0) return false;
        info.dwFlags &= ~MMIO_DIRTY;
        return true;
    }
    // Starts the buffer at `pos`, reading the file's bytes there when the file is readable.
    bool Fill(LONG pos) {
        // Flush needs the old lBufOffset and the old bytes, so it comes before anything is
        // changed.
        if (!Flush()) return false;
        info.lBufOffset = pos;
        info.pchNext = info.pchEndRead = info.pchBuffer;
        // A write-only file starts with an empty buffer, and ValidEnd grows as bytes are written.
        if (!CanRead()) return true;
        if (!DiskSeek(pos)) return false;
        LONG n = DiskRead(info.pchBuffer, info.cchBuffer);
        if (n < 0) return false;
        info.pchEndRead = info.pchBuffer + n;
        return true;
    }
    // Switches to `buffer`, or to unbuffered access when it is null. It neither flushes the old
    // buffer nor sets lBufOffset; mmioSetBuffer does both around the call.
    void UseBuffer(char* buffer, LONG size) {
        info.pchBuffer = buffer;
        info.cchBuffer = buffer ? size : 0;
        info.pchNext = info.pchEndRead = buffer;
        info.pchEndWrite = buffer ? buffer + size : nullptr;
    }
};

std::shared_ptr<MmioFile> Lookup(HMMIO h) {
    return Handles::Get().LookupAs<MmioFile>(Kind::Mmio, h);
}

UINT MapOpenError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return MMIOERR_FILENOTFOUND;
        case ERROR_PATH_NOT_FOUND:
            return MMIOERR_PATHNOTFOUND;
        case ERROR_ACCESS_DENIED:
            return MMIOERR_ACCESSDENIED;
        case ERROR_SHARING_VIOLATION:
            return MMIOERR_SHARINGVIOLATION;
        case ERROR_TOO_MANY_OPEN_FILES:
            return MMIOERR_TOOMANYOPENFILES;
        default:
            return MMIOERR_CANNOTOPEN;
    }
}

HMMIO Fail(LPMMIOINFO info, UINT error) {
    if (info) info->wErrorRet = error;
    return nullptr;
}

// The file operations, on an already converted name.
template <class Char, class Create, class Attributes, class Delete>
HMMIO Open(const Char* name, LPMMIOINFO info, DWORD flags, Create create, Attributes attributes,
           Delete remove) {
    if (info) info->wErrorRet = 0;
    if (info && (info->pIOProc || (info->fccIOProc && info->fccIOProc != FOURCC_DOS)))
        return Fail(info, MMIOERR_INVALIDFILE);  // only plain files are served
    if (!name) return Fail(info, MMIOERR_CANNOTOPEN);
    // MMIO_EXIST and MMIO_DELETE open nothing. Success is TRUE in the shape of a handle, with no
    // MmioFile behind it.
    if (flags & MMIO_EXIST) {
        if (attributes(name) == INVALID_FILE_ATTRIBUTES)
            return Fail(info, MapOpenError(GetLastError()));
        return reinterpret_cast<HMMIO>(TRUE);
    }
    if (flags & MMIO_DELETE) {
        if (!remove(name)) return Fail(info, MapOpenError(GetLastError()));
        return reinterpret_cast<HMMIO>(TRUE);
    }
    auto f = std::make_shared<MmioFile>();
    f->mode = flags & MMIO_RWMODE;
    // The mode field has two bits, and the value 3 is no access mode.
    if (f->mode > MMIO_READWRITE) return Fail(info, MMIOERR_CANNOTOPEN);
    DWORD access = f->mode == MMIO_READ    ? GENERIC_READ
                   : f->mode == MMIO_WRITE ? GENERIC_WRITE
                                           : GENERIC_READ | GENERIC_WRITE;
    DWORD share;
    switch (flags & MMIO_SHAREMODE) {
        case MMIO_EXCLUSIVE:
            share = 0;
            break;
        case MMIO_DENYWRITE:
            share = FILE_SHARE_READ;
            break;
        case MMIO_DENYREAD:
            share = FILE_SHARE_WRITE;
            break;
        default:
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
    }
    DWORD disposition = (flags & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE file = create(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(info, MapOpenError(GetLastError()));
    f->file = file;
    f->info.dwFlags = flags & ~(MMIO_CREATE | MMIO_ALLOCBUF);
    f->info.fccIOProc = FOURCC_DOS;
    // A buffer from the caller stays the caller's and must live until the file is closed or gets
    // another one, since Flush writes from it. A cchBuffer without pchBuffer asks for an
    // allocation of that size; MMIO_ALLOCBUF alone gives MMIO_DEFAULTBUFFER bytes.
    if (info && info->pchBuffer && info->cchBuffer > 0) {
        f->UseBuffer(info->pchBuffer, info->cchBuffer);
    } else if ((flags & MMIO_ALLOCBUF) || (info && info->cchBuffer > 0)) {
        LONG size = info && info->cchBuffer > 0 ? info->cchBuffer : MMIO_DEFAULTBUFFER;
        f->ownBuffer.assign(static_cast<size_t>(size), 0);
        f->UseBuffer(f->ownBuffer.data(), size);
        f->info.dwFlags |= MMIO_ALLOCBUF;
    }
    auto h = reinterpret_cast<HMMIO>(Handles::Get().Insert(Kind::Mmio, f));
    // MmioFile has no destructor that closes the file, so this path closes it by hand.
    if (!h) {
        CloseHandle(file);
        return Fail(info, MMIOERR_OUTOFMEMORY);
    }
    f->info.hmmio = h;
    if (info) *info = f->info;
    return h;
}

}  // namespace

// Pads short strings with spaces: "fmt" gives 'f', 'm', 't', ' ', and a null string gives four
// spaces. Only a to z change under MMIO_TOUPPER.
FOURCC WINAPI mmioStringToFOURCCA(LPCSTR sz, UINT uFlags) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; sz && i < 4 && sz[i]; ++i) {
        c[i] = sz[i];
        if ((uFlags & MMIO_TOUPPER) && c[i] >= 'a' && c[i] <= 'z') c[i] = char(c[i] - 'a' + 'A');
    }
    return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

FOURCC WINAPI mmioStringToFOURCCW(LPCWSTR sz, UINT uFlags) {
    char narrow[5] = {};
    for (int i = 0; sz && i < 4 && sz[i]; ++i) narrow[i] = static_cast<char>(sz[i]);
    return mmioStringToFOURCCA(narrow, uFlags);
}

HMMIO WINAPI mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags) {
    return Open<CHAR>(name, info, flags, CreateFileA, GetFileAttributesA, DeleteFileA);
}

HMMIO WINAPI mmioOpenW(LPWSTR name, LPMMIOINFO info, DWORD flags) {
    return Open<WCHAR>(name, info, flags, CreateFileW, GetFileAttributesW, DeleteFileW);
}

MMRESULT WINAPI mmioClose(HMMIO h, UINT flags) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    // Flushes while the file is still open. The handle is removed even when the flush or the close
    // fails, and the first error is returned. With MMIO_FHOPEN the kernel handle stays open for
    // the application.
    MMRESULT rc = f->Flush() ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
    if (!(flags & MMIO_FHOPEN) && !CloseHandle(f->file) && rc == MMSYSERR_NOERROR)
        rc = MMIOERR_CANNOTCLOSE;
    Handles::Get().Remove(Kind::Mmio, reinterpret_cast<uintptr_t>(h));
    return rc;
}

// Copies what the buffer holds and refills it as often as needed. With an 8-byte buffer starting
// at the position, a read of 10 takes 8 bytes, fills from 8 bytes further on and takes 2. Fewer
// bytes than asked for mean the end of the file.
LONG WINAPI mmioRead(HMMIO h, HPSTR pch, LONG cch) {
    auto f = Lookup(h);
    if (!f || cch < 0 || (cch && !pch) || !f->CanRead()) return -1;
    if (!f->Buffered()) {
        // An unbuffered mmioSeek only records lDiskOffset; the file pointer moves here, before the
        // transfer.
        if (!f->DiskSeek(f->info.lDiskOffset)) return -1;
        return f->DiskRead(pch, cch);
    }
    LONG total = 0;
    while (cch > 0) {
        LONG avail = static_cast<LONG>(f->info.pchEndRead - f->info.pchNext);
        if (avail <= 0) {
            if (!f->Fill(f->Pos())) return -1;
            avail = static_cast<LONG>(f->info.pchEndRead - f->info.pchNext);
            if (avail <= 0) break;  // end of file
        }
        LONG n = std::min(avail, cch);
        std::memcpy(pch + total, f->info.pchNext, static_cast<size_t>(n));
        f->info.pchNext += n;
        total += n;
        cch -= n;
    }
    return total;
}

LONG WINAPI mmioWrite(HMMIO h, const char* pch, LONG cch) {
    auto f = Lookup(h);
    if (!f || cch < 0 || (cch && !pch) || !f->CanWrite()) return -1;
    if (!f->Buffered()) {
        if (!f->DiskSeek(f->info.lDiskOffset)) return -1;
        return f->DiskWrite(pch, cch);
    }
    LONG total = 0;
    while (cch > 0) {
        LONG space = static_cast<LONG>(f->info.pchEndWrite - f->info.pchNext);
        if (space <= 0) {
            // Fill writes the full buffer back and, on a readable file, loads the bytes already at
            // the new place. Reads and seeks inside the window then still see those that this
            // write does not replace.
            if (!f->Fill(f->Pos())) return -1;
            space = f->info.cchBuffer;
        }
        LONG n = std::min(space, cch);
        std::memcpy(f->info.pchNext, pch + total, static_cast<size_t>(n));
        f->info.pchNext += n;
        // Overwriting bytes in the middle must not shorten the valid range; writing past its end
        // extends it.
        f->info.pchEndRead = std::max(f->info.pchEndRead, f->info.pchNext);
        f->info.dwFlags |= MMIO_DIRTY;
        total += n;
        cch -= n;
    }
    return total;
}

LONG WINAPI mmioSeek(HMMIO h, LONG offset, int origin) {
    auto f = Lookup(h);
    if (!f) return -1;
    int64_t target;
    switch (origin) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = int64_t(f->Pos()) + offset;
            break;
        case SEEK_END: {
            DWORD size = GetFileSize(f->file, nullptr);
            if (size == INVALID_FILE_SIZE) return -1;
            int64_t end = size;
            // Bytes waiting in the buffer may lie past the end on disk: with 100 bytes on disk and
            // 20 more buffered from offset 100, the end is 120.
            if (f->Buffered()) end = std::max<int64_t>(end, f->info.lBufOffset + f->ValidEnd());
            target = end + offset;
            break;
        }
        default:
            return -1;
    }
    // The sum was made in 64 bits so that a position beyond a LONG is refused here and does not
    // wrap.
    if (target < 0 || target > 0x7FFFFFFF) return -1;
    LONG pos = static_cast<LONG>(target);
    if (!f->Buffered()) {
        f->info.lDiskOffset = pos;
        return pos;
    }
    // The position just past the valid bytes counts as inside, so appending goes on in the same
    // buffer without a flush.
    if (pos >= f->info.lBufOffset && pos <= f->info.lBufOffset + f->ValidEnd()) {
        f->info.pchNext = f->info.pchBuffer + (pos - f->info.lBufOffset);
        return pos;
    }
    if (!f->Flush()) return -1;
    // The buffer stays empty after the move. mmioRead finds nothing in it and calls Fill, while
    // mmioWrite can start at once without reading the disk.
    f->info.lBufOffset = pos;
    f->info.pchNext = f->info.pchEndRead = f->info.pchBuffer;
    return pos;
}

MMRESULT WINAPI mmioFlush(HMMIO h, UINT flags) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!f->Flush()) return MMIOERR_CANNOTWRITE;
    if (flags & MMIO_EMPTYBUF && f->Buffered()) {
        // Pos depends on pchNext, so the new lBufOffset is taken before the pointers go back to
        // the start.
        f->info.lBufOffset = f->Pos();
        f->info.pchNext = f->info.pchEndRead = f->info.pchBuffer;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioGetInfo(HMMIO h, LPMMIOINFO info, UINT) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!info) return MMSYSERR_INVALPARAM;
    *info = f->info;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioSetInfo(HMMIO h, LPCMMIOINFO info, UINT) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!info) return MMSYSERR_INVALPARAM;
    if (f->Buffered()) {
        char* begin = f->info.pchBuffer;
        char* end = f->info.pchEndWrite;
        // The pointers come from the application and later bound the copies in mmioRead, mmioWrite
        // and Flush, so they must lie within the buffer.
        if (info->pchNext < begin || info->pchNext > end || info->pchEndRead < begin ||
            info->pchEndRead > end)
            return MMSYSERR_INVALPARAM;
        f->info.pchNext = info->pchNext;
        f->info.pchEndRead = info->pchEndRead;
        // The flag can be set this way but not cleared; only a successful Flush clears it.
        if (info->dwFlags & MMIO_DIRTY) {
            f->info.dwFlags |= MMIO_DIRTY;
            f->info.pchEndRead = std::max(f->info.pchEndRead, f->info.pchNext);
        }
    }
    std::memcpy(f->info.adwInfo, info->adwInfo, sizeof f->info.adwInfo);
    return MMSYSERR_NOERROR;
}

// Moves the buffer on for an application that reads or writes it directly. Its pointers are taken
// over first, so that Pos and Flush see what it consumed or stored, and the new state is copied
// back at the end.
MMRESULT WINAPI mmioAdvance(HMMIO h, LPMMIOINFO info, UINT flags) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!f->Buffered()) return MMIOERR_UNBUFFERED;
    if (info) {
        MMRESULT rc = mmioSetInfo(h, info, 0);
        if (rc != MMSYSERR_NOERROR) return rc;
    }
    LONG pos = f->Pos();
    if (!f->Flush()) return MMIOERR_CANNOTWRITE;
    // For writing, the next buffer starts empty and nothing is read from the file.
    if (flags == MMIO_WRITE) {
        f->info.lBufOffset = pos;
        f->info.pchNext = f->info.pchEndRead = f->info.pchBuffer;
    } else if (!f->Fill(pos)) {
        return MMIOERR_CANNOTREAD;
    }
    if (info) *info = f->info;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioSetBuffer(HMMIO h, LPSTR buffer, LONG size, UINT) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (size < 0) return MMSYSERR_INVALPARAM;
    LONG pos = f->Pos();
    // If the flush fails, the old buffer stays in place with its unsaved bytes.
    if (!f->Flush()) return MMIOERR_CANNOTWRITE;
    std::vector<char> own;
    if (!buffer && size > 0) {
        own.assign(static_cast<size_t>(size), 0);
        buffer = own.data();
    }
    // Swapping vectors keeps their storage, so `buffer` remains valid. The old storage passes to
    // `own` and is freed on return.
    f->ownBuffer.swap(own);
    f->UseBuffer(size > 0 ? buffer : nullptr, size);
    // Both offsets get the position, so it carries over whether the file is now buffered or not.
    f->info.lBufOffset = pos;
    f->info.lDiskOffset = pos;
    return MMSYSERR_NOERROR;
}

// Reads chunk headers from the current position until one matches. On success the position is at
// the chunk's data, or behind the type code of a RIFF or LIST. A container that does not match is
// skipped whole, so its children are not searched.
MMRESULT WINAPI mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT flags) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    const FOURCC wantedId = ck->ckid, wantedType = ck->fccType;
    // A parent with data offset 8 and size 36 ends at 44; a header that would reach past that ends
    // the search.
    const int64_t end = parent ? int64_t(parent->dwDataOffset) + parent->cksize : INT64_MAX;
    for (;;) {
        LONG pos = mmioSeek(h, 0, SEEK_CUR);
        if (pos < 0) return MMIOERR_CANNOTSEEK;
        if (int64_t(pos) + 8 > end) return MMIOERR_CHUNKNOTFOUND;
        DWORD header[2];
        if (mmioRead(h, reinterpret_cast<HPSTR>(header), 8) != 8) return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{header[0], header[1], 0, static_cast<DWORD>(pos) + 8, 0};
        bool container = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (container && mmioRead(h, reinterpret_cast<HPSTR>(&found.fccType), 4) != 4)
            return MMIOERR_CHUNKNOTFOUND;
        bool match;
        if (flags & MMIO_FINDCHUNK)
            match = found.ckid == wantedId;
        else if (flags & MMIO_FINDRIFF)
            match = found.ckid == FOURCC_RIFF && found.fccType == wantedType;
        else if (flags & MMIO_FINDLIST)
            match = found.ckid == FOURCC_LIST && found.fccType == wantedType;
        else
            match = true;
        if (match) {
            *ck = found;
            return MMSYSERR_NOERROR;
        }
        // Chunks start at even offsets: data at 20 with size 5 puts the next header at 26.
        int64_t next = int64_t(found.dwDataOffset) + found.cksize + (found.cksize & 1);
        if (next > 0x7FFFFFFF || mmioSeek(h, static_cast<LONG>(next), SEEK_SET) < 0)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

// Leaves a chunk and, after mmioCreateChunk, completes its size. The position must then be at the
// end of the data, because the size is computed from it. Inner chunks have to be ascended before
// their parent, whose size includes them and their padding.
MMRESULT WINAPI mmioAscend(HMMIO h, LPMMCKINFO ck, UINT) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    if (ck->dwFlags & MMIO_DIRTY) {
        // A chunk being written: its size is what was written; odd sizes get a pad byte.
        LONG pos = mmioSeek(h, 0, SEEK_CUR);
        if (pos < 0) return MMIOERR_CANNOTSEEK;
        DWORD size = static_cast<DWORD>(pos) - ck->dwDataOffset;
        if (size != ck->cksize) {
            // The size field is the four bytes before the data. With data at 20 and the position
            // at 25, size 5 is written at 16; then the position returns to 25 for the pad byte.
            if (mmioSeek(h, static_cast<LONG>(ck->dwDataOffset) - 4, SEEK_SET) < 0)
                return MMIOERR_CANNOTSEEK;
            if (mmioWrite(h, reinterpret_cast<const char*>(&size), 4) != 4)
                return MMIOERR_CANNOTWRITE;
            ck->cksize = size;
        }
        if (mmioSeek(h, pos, SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
        if (size & 1) {
            const char pad = 0;
            if (mmioWrite(h, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
        }
        ck->dwFlags &= ~MMIO_DIRTY;
    }
    int64_t next = int64_t(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
    if (next > 0x7FFFFFFF || mmioSeek(h, static_cast<LONG>(next), SEEK_SET) < 0)
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioCreateChunk(HMMIO h, LPMMCKINFO ck, UINT flags) {
    auto f = Lookup(h);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    LONG pos = mmioSeek(h, 0, SEEK_CUR);
    if (pos < 0) return MMIOERR_CANNOTSEEK;
    if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
    if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
    bool container = flags & (MMIO_CREATERIFF | MMIO_CREATELIST);
    // The data offset is right behind the id and size, so the type code of a RIFF or LIST counts
    // as the first 4 bytes of its data.
    ck->dwDataOffset = static_cast<DWORD>(pos) + 8;
    DWORD header[3] = {ck->ckid, ck->cksize, ck->fccType};
    LONG n = container ? 12 : 8;
    if (mmioWrite(h, reinterpret_cast<const char*>(header), n) != n) return MMIOERR_CANNOTWRITE;
    // Tells mmioAscend that the size in the header may still have to be corrected.
    ck->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}
