/*
 * Reading and writing bank files. The reader trusts nothing in the file: every count, offset
 * and size is checked against the file's length in 32-bit (or wider) arithmetic, and a block or
 * record that cannot be taken whole and within its bounds is left out while the reading goes
 * on. The writer builds the whole file in memory, writes it into a temporary file in the
 * target's folder and only then replaces the target.
 */
#include "bankfile.h"

#include <afxres.h>
#include <afxwin.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace {

/* The library's message for a file operation that was cancelled. */
const UINT kCancelledString = 702;

WORD Word(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}
DWORD Dword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

bool MagicMatches(const char* magic) {
    return memcmp(magic, "ZELVANOR", 9) == 0 || memcmp(magic, "Zelvanor", 9) == 0;
}

/* A count that is nonzero while its section's offset is 0. */
bool CountWithoutOffset(WORD count, DWORD offset) {
    return count != 0 && offset == 0;
}

void Append(std::vector<BYTE>& out, const void* bytes, size_t count) {
    const BYTE* p = static_cast<const BYTE*>(bytes);
    out.insert(out.end(), p, p + count);
}

}  // namespace

CZelBankFile::~CZelBankFile() {
    CloseFile();
}

void CZelBankFile::CloseFile() {
    if (file) {
        file->Abort();
        delete file;
        file = NULL;
    }
}

/* The window's size: above the largest block (65,535 bytes), so that a block always lies whole in
   a window read from its first byte. */
const DWORD kWindowSize = 256 * 1024;

/* Bytes read at offset, through the window when they fit in it. A read error of the file
   system counts as a short read. */
DWORD CZelBankFile::ReadAt(ULONGLONG offset, void* dest, DWORD count) {
    if (offset >= length_) return 0;
    count = DWORD(std::min<ULONGLONG>(count, length_ - offset));
    if (const BYTE* view = View(offset, count)) {
        if (count) memcpy(dest, view, count);
        return count;
    }
    return ReadFromFile(offset, dest, count);
}

DWORD CZelBankFile::ReadFromFile(ULONGLONG offset, void* dest, DWORD count) {
    if (file == NULL) return 0;
    DWORD total = 0;
    try {
        file->Seek(LONG(offset), CFile::begin);
        while (total < count) {
            UINT n = file->Read(static_cast<BYTE*>(dest) + total, count - total);
            if (n == 0) break;
            total += n;
        }
    } catch (CFileException* e) {
        e->Delete();
    }
    return total;
}

/* The count bytes at offset, from the window (refilled from offset when they lie outside
   it), or NULL when the file does not give them all. */
const BYTE* CZelBankFile::View(ULONGLONG offset, DWORD count) {
    if (count > kWindowSize || offset >= length_ || count > length_ - offset) return NULL;
    if (window_ && offset >= windowStart_ && offset - windowStart_ <= windowSize_ &&
        count <= windowSize_ - (offset - windowStart_))
        return window_.get() + (offset - windowStart_);
    if (!window_) window_.reset(new (std::nothrow) BYTE[kWindowSize]);
    if (!window_) return NULL;
    windowStart_ = offset;
    windowSize_ = ReadFromFile(offset, window_.get(),
                               DWORD(std::min<ULONGLONG>(kWindowSize, length_ - offset)));
    return count <= windowSize_ ? window_.get() : NULL;
}

WORD CZelBankFile::Read(const char* filePath, BankImage& image, LONG slotLimit) {
    for (auto& b : image.programs) b.clear();
    for (auto& b : image.keymaps) b.clear();
    for (auto& b : image.sampleHdrs) b.clear();
    image.aliases.clear();
    /* The records' storage is taken again for the records read now. */
    std::vector<std::vector<BYTE>> spare = std::move(image.records);
    image.records.clear();
    image.version = BANK_FILE_VERSION;
    memset(&header, 0, sizeof header);
    CloseFile();
    length_ = 0;
    windowSize_ = 0;

    if (filePath == NULL || *filePath == 0) return ZELCOM_ERR_NO_FILE;
    DWORD attributes = GetFileAttributesA(filePath);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ZELCOM_ERR_NO_FILE;
    path = filePath;
    file = new CFile;
    if (file->Open(filePath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
        length_ = file->GetLength();
    } else {
        delete file;
        file = NULL;
    }
    DWORD limit = DWORD(std::clamp<LONG>(slotLimit, 0, BANK_SAMPLE_HDRS));

    /* The header: its version chooses the layout. A file too short to hold a version reads
       as the old layout and fails its length test. */
    BYTE raw[BANK_HEADER_SIZE] = {};
    DWORD got = ReadAt(0, raw, OLD_BANK_HEADER_SIZE);
    bool valid = true;
    if (Word(raw + 64) < BANK_FILE_VERSION) {
        OldBankFileHeader old;
        memcpy(&old, raw, sizeof old);
        if (got < OLD_BANK_HEADER_SIZE || !MagicMatches(old.Magic) ||
            CountWithoutOffset(old.ProgramCount, old.ProgramOffset) ||
            CountWithoutOffset(old.KeymapCount, old.KeymapOffset) ||
            CountWithoutOffset(old.SampleHdrCount, old.SampleHdrOffset))
            valid = false;
        memcpy(header.Magic, old.Magic, sizeof header.Magic);
        memcpy(header.Kind, old.Kind, sizeof header.Kind);
        header.Version = old.Version;
        header.ProgramCount = std::min<WORD>(old.ProgramCount, BANK_PROGRAMS);
        header.KeymapCount = std::min<WORD>(old.KeymapCount, BANK_KEYMAPS);
        header.SampleHdrCount = WORD(std::min<DWORD>(old.SampleHdrCount, limit));
        header.SampleCount = old.SampleCount;
        header.ProgramOffset = old.ProgramOffset;
        header.KeymapOffset = old.KeymapOffset;
        header.SampleHdrOffset = old.SampleHdrOffset;
        header.SampleOffset = old.SampleOffset;
        header.BlockBytes = old.BlockBytes;
        header.SampleBytes = old.SampleBytes;
        memcpy(header.BankName, old.BankName, sizeof header.BankName);
        /* A bank holds at most 1,024 records whatever the old header claims. */
        header.RecordCount = std::min<WORD>(old.RecordCount, BANK_RECORDS);
        header.RecordOffset = old.RecordOffset;
    } else {
        got = ReadAt(0, &header, BANK_HEADER_SIZE);
        if (got < BANK_HEADER_SIZE || !MagicMatches(header.Magic) ||
            CountWithoutOffset(header.ProgramCount, header.ProgramOffset) ||
            CountWithoutOffset(header.KeymapCount, header.KeymapOffset) ||
            CountWithoutOffset(header.SampleHdrCount, header.SampleHdrOffset))
            valid = false;
        header.ProgramCount = std::min<WORD>(header.ProgramCount, BANK_PROGRAMS);
        header.KeymapCount = std::min<WORD>(header.KeymapCount, BANK_KEYMAPS);
        header.SampleHdrCount = WORD(std::min<DWORD>(header.SampleHdrCount, limit));
        header.RecordCount = std::min<WORD>(header.RecordCount, BANK_RECORDS);
        header.AliasCount = std::min<WORD>(header.AliasCount, BANK_ALIASES);
    }
    if (!valid) {
        CloseFile();
        return ZELCOM_ERR_NOT_BANK_FILE;
    }
    image.version = header.Version;

    bool stop = false;
    /* One block section: each block's 22-byte head tells its type, id and length. A block
       that is too large for the bank (over 65,535 bytes) or runs past the end of the file is
       skipped without being allocated. */
    auto section = [&](DWORD start, WORD count, std::vector<BYTE>* table, DWORD ids) {
        ULONGLONG at = start;
        for (WORD i = 0; i < count && !stop; ++i) {
            BYTE copy[BLOCK_HEADER_SIZE];
            const BYTE* head = View(at, BLOCK_HEADER_SIZE);
            if (head == NULL && ReadAt(at, copy, BLOCK_HEADER_SIZE) == BLOCK_HEADER_SIZE)
                head = copy;
            if (head == NULL || head[0] < 1 || head[0] > 4 || Word(head + 2) >= ids) {
                stop = true;
                break;
            }
            DWORD size = DWORD(Word(head + 4)) + BLOCK_HEADER_SIZE;
            if (size <= 0xFFFF && size <= length_ - at) {
                std::vector<BYTE>& slot = table[Word(head + 2)];
                if (const BYTE* view = View(at, size)) {
                    slot.assign(view, view + size);
                } else {
                    std::vector<BYTE> block(size);
                    if (ReadAt(at, block.data(), size) == size) slot = std::move(block);
                }
            }
            at += size;
        }
    };
    section(header.ProgramOffset, header.ProgramCount, image.programs, BANK_PROGRAMS);
    section(header.KeymapOffset, header.KeymapCount, image.keymaps, BANK_KEYMAPS);
    section(header.SampleHdrOffset, header.SampleHdrCount, image.sampleHdrs, limit);

    /* The alias list in one piece when the window holds it, else alias by alias. */
    const BYTE* aliases = View(header.AliasOffset, 6ul * header.AliasCount);
    for (WORD i = 0; i < header.AliasCount && !stop; ++i) {
        AliasRecord alias;
        bool whole = true;
        if (aliases)
            memcpy(&alias, aliases + 6ul * i, sizeof alias);
        else
            whole = ReadAt(ULONGLONG(header.AliasOffset) + 6ull * i, &alias, sizeof alias) ==
                    sizeof alias;
        if (whole && alias.AliasId < BANK_SAMPLE_HDRS && alias.TargetId < BANK_SAMPLE_HDRS)
            image.aliases.push_back(alias);
    }

    if (header.Version >= 0x0101) {
        ULONGLONG at = header.RecordOffset;
        for (WORD i = 0; i < header.RecordCount && !stop; ++i) {
            BYTE copy[6];
            const BYTE* head = View(at, sizeof copy);
            if (head == NULL && ReadAt(at, copy, sizeof copy) == sizeof copy) head = copy;
            if (head == NULL) {
                stop = true;
                break;
            }
            DWORD size = Dword(head);
            WORD id = Word(head + 4);
            if (size == 0 || id > BANK_SAMPLE_HDRS) {
                stop = true;
                break;
            }
            /* A record holds its 16-byte head and a zero-terminated name, fits the bank's
               16-bit size table and names a sample id of the bank. */
            if (size >= 17 && size <= 0xFFFF && id < BANK_SAMPLE_HDRS && size <= length_ - at) {
                std::vector<BYTE> record;
                if (!spare.empty()) {
                    record = std::move(spare.back());
                    spare.pop_back();
                }
                bool whole = false;
                if (const BYTE* view = View(at, size)) {
                    whole = memchr(view + 16, 0, size - 16) != NULL;
                    if (whole) record.assign(view, view + size);
                } else {
                    record.resize(size);
                    whole = ReadAt(at, record.data(), size) == size &&
                            memchr(record.data() + 16, 0, size - 16);
                }
                if (whole) image.records.push_back(std::move(record));
            }
            at += size;
        }
    }

    CloseFile();
    windowSize_ = 0;
    return stop ? ZELCOM_ERR_READ : ZELCOM_OK;
}

void CZelBankFile::MakeFileHeader(const BankImage& image, BankFileHeader& h, BOOL withSamples,
                                  LONG slotLimit) {
    memset(&h, 0, sizeof h);
    memcpy(h.Magic, "ZELVANOR", 8);
    memcpy(h.Kind, "Bank", 4);
    h.Version = BANK_FILE_VERSION;
    DWORD programBytes = 0, keymapBytes = 0, sampleHdrBytes = 0, recordBytes = 0, sampleBytes = 0;
    for (const auto& b : image.programs)
        if (!b.empty()) programBytes += DWORD(b.size()), ++h.ProgramCount;
    for (const auto& b : image.keymaps)
        if (!b.empty()) keymapBytes += DWORD(b.size()), ++h.KeymapCount;
    LONG limit = std::clamp<LONG>(slotLimit, 0, BANK_SAMPLE_HDRS);
    for (LONG id = 0; id < limit; ++id)
        if (!image.sampleHdrs[id].empty())
            sampleHdrBytes += DWORD(image.sampleHdrs[id].size()), ++h.SampleHdrCount;
    for (const auto& r : image.records) {
        recordBytes += DWORD(r.size());
        if (r.size() >= 16) sampleBytes += Dword(r.data() + 12);
    }
    h.RecordCount = WORD(image.records.size());
    h.AliasCount = WORD(image.aliases.size());
    h.SampleCount = withSamples ? h.RecordCount : 0;
    DWORD blocks = programBytes + keymapBytes + sampleHdrBytes;
    DWORD aliasesEnd = BANK_HEADER_SIZE + blocks + 6 * DWORD(h.AliasCount);
    h.ProgramOffset = h.ProgramCount ? BANK_HEADER_SIZE : 0;
    h.KeymapOffset = h.KeymapCount ? BANK_HEADER_SIZE + programBytes : 0;
    h.SampleHdrOffset = h.SampleHdrCount ? BANK_HEADER_SIZE + programBytes + keymapBytes : 0;
    h.SampleOffset = h.SampleCount ? aliasesEnd + recordBytes : 0;
    h.BlockBytes = blocks;
    h.SampleBytes = sampleBytes;
    h.RecordOffset = h.RecordCount ? aliasesEnd : 0;
    h.AliasOffset = h.AliasCount ? BANK_HEADER_SIZE + blocks : 0;
}

UINT BankFileErrorString(int cause) {
    switch (cause) {
        case CFileException::none:
            return kCancelledString;
        case CFileException::generic:
        case CFileException::tooManyOpenFiles:
        case CFileException::invalidFile:
        case CFileException::removeCurrentDir:
        case CFileException::directoryFull:
        case CFileException::badSeek:
            return AFX_IDP_FAILED_IO_ERROR_WRITE;
        case CFileException::fileNotFound:
        case CFileException::badPath:
            return AFX_IDP_FAILED_INVALID_PATH;
        case CFileException::accessDenied:
            return AFX_IDP_FAILED_ACCESS_WRITE;
        case CFileException::diskFull:
            return AFX_IDP_FAILED_DISK_FULL;
        default:
            return 0;
    }
}

BOOL CZelBankFile::Write(const char* filePath, const BankImage& image, BOOL withSamples,
                         LONG slotLimit) {
    if (filePath == NULL || *filePath == 0) return FALSE;
    char full[MAX_PATH];
    char* namePart = NULL;
    DWORD n = GetFullPathNameA(filePath, MAX_PATH, full, &namePart);
    if (n == 0 || n >= MAX_PATH || namePart == NULL) return FALSE;
    CString folder(full, int(namePart - full));

    /* A file that cannot be created (a missing folder, a read-only or locked file) fails the
       save before anything is written, without a message. */
    DWORD attributes = GetFileAttributesA(full);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
        HANDLE h =
            CreateFileA(full, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE) return FALSE;
        CloseHandle(h);
    }
    char temp[MAX_PATH];
    if (GetTempFileNameA(folder, "zbf", 0, temp) == 0) return FALSE;

    MakeFileHeader(image, header, withSamples, slotLimit);
    std::vector<BYTE> bytes;
    bytes.reserve(BANK_HEADER_SIZE + header.BlockBytes + 6 * header.AliasCount);
    Append(bytes, &header, sizeof header);
    for (const auto& b : image.programs) Append(bytes, b.data(), b.size());
    for (const auto& b : image.keymaps) Append(bytes, b.data(), b.size());
    for (LONG id = 0; id < std::clamp<LONG>(slotLimit, 0, BANK_SAMPLE_HDRS); ++id)
        Append(bytes, image.sampleHdrs[id].data(), image.sampleHdrs[id].size());
    for (const auto& a : image.aliases) Append(bytes, &a, sizeof a);
    for (const auto& r : image.records) Append(bytes, r.data(), r.size());

    int cause = -1;
    CFile out;
    CFileException error;
    if (!out.Open(temp,
                  CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary,
                  &error)) {
        DeleteFileA(temp);
        return FALSE;
    }
    try {
        out.Write(bytes.data(), UINT(bytes.size()));
        out.Close();
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    if (cause < 0 && !MoveFileExA(temp, full, MOVEFILE_REPLACE_EXISTING))
        cause = CFileException::OsErrorToException(LONG(GetLastError()));
    if (cause < 0) {
        path = full;
        return TRUE;
    }
    out.Abort();
    DeleteFileA(temp);
    if (UINT id = BankFileErrorString(cause)) {
        CString text;
        AfxFormatString1(text, id, filePath);
        AfxMessageBox(text, MB_OK | MB_ICONSTOP, id);
    }
    return FALSE;
}

BOOL RecordFromSampleHdrName(const BYTE* block, DWORD size, CString& fileName, BYTE& channel) {
    if (block == NULL || size < BLOCK_HEADER_SIZE) return FALSE;
    char name[17] = {};
    memcpy(name, block + 6, 16);
    const char* dot = strrchr(name, '.');
    if (dot == NULL) return FALSE;
    CString ext(dot);
    ext.MakeLower();
    int keep = int(strlen(name));
    if (ext == ".wavl") {
        channel = 1;
        keep -= 1;
    } else if (ext == ".wavr") {
        channel = 2;
        keep -= 1;
    } else if (ext == ".wav") {
        channel = 1;
    } else {
        return FALSE;
    }
    fileName = CString(name, keep);
    return TRUE;
}
