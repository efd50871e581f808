// The "BMZ" container: a "vcmp" header with the total compressed and the uncompressed size, then
// "vcm0" chunks, each one complete implode stream. Every size is checked against the data.
#include <implode.h>

#include <cstring>

#include "image.h"

namespace {

constexpr DWORD kHeader = 12, kChunkHeader = 16;
constexpr DWORD kSlack = 128;             // spare bytes after the decoded file
constexpr DWORD kWorkSize = 36312;        // the decompressor's work buffer
constexpr DWORD kMaxDecoded = 64u << 20;  // far beyond any bitmap file it holds

DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

struct Context {
    DWORD inSize, outCapacity, inPos, outPos;
    const BYTE* in;
    BYTE* out;
};

unsigned ReadChunk(char* buf, unsigned* size, void* param) {
    auto* c = static_cast<Context*>(param);
    if (c->inPos >= c->inSize) return 0;
    unsigned n = std::min<unsigned>(*size, c->inSize - c->inPos);
    std::memcpy(buf, c->in + c->inPos, n);
    c->inPos += n;
    return n;
}

// Bytes beyond the header's size are dropped.
void WriteDecoded(char* buf, unsigned* size, void* param) {
    auto* c = static_cast<Context*>(param);
    if (c->outPos >= c->outCapacity) return;
    unsigned n = std::min<unsigned>(*size, c->outCapacity - c->outPos);
    std::memcpy(c->out + c->outPos, buf, n);
    c->outPos += n;
}

}  // namespace

HGLOBAL DecompressBmz(const void* data, DWORD size, int* error, DWORD* decodedSize) {
    int dummy;
    if (!error) error = &dummy;
    *error = 0;
    if (decodedSize) *decodedSize = 0;
    auto* p = static_cast<const BYTE*>(data);
    if (!p || size < kHeader || std::memcmp(p, "vcmp", 4) != 0) {
        *error = BMZ_NOT_CONTAINER;
        return nullptr;
    }
    DWORD total = Le32(p + 4), decoded = Le32(p + 8);
    if (total > size - kHeader) {
        *error = BMZ_BAD_CHUNK;
        return nullptr;
    }
    // The size comes from the data: one that cannot be a bitmap file is refused before the
    // slack is added, so the block is never smaller than what is written into it.
    if (decoded > kMaxDecoded) {
        *error = BMZ_NO_MEMORY;
        return nullptr;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, decoded + kSlack);
    HGLOBAL work = GlobalAlloc(GMEM_MOVEABLE, kWorkSize);
    BYTE* out = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    char* workBuf = work ? static_cast<char*>(GlobalLock(work)) : nullptr;
    if (!out || !workBuf) {
        if (out) GlobalUnlock(block);
        if (block) GlobalFree(block);
        if (workBuf) GlobalUnlock(work);
        if (work) GlobalFree(work);
        *error = BMZ_NO_MEMORY;
        return nullptr;
    }
    Context c{0, decoded, 0, 0, nullptr, out};
    DWORD at = kHeader, consumed = 0;
    while (decoded > 0) {
        if (size - at < kChunkHeader || std::memcmp(p + at, "vcm0", 4) != 0) {
            *error = BMZ_BAD_CHUNK;
            break;
        }
        DWORD chunkSize = Le32(p + at + 4);
        if (chunkSize > size - at - kChunkHeader) {
            *error = BMZ_BAD_CHUNK;
            break;
        }
        c.in = p + at + kChunkHeader;
        c.inSize = chunkSize;
        c.inPos = 0;
        unsigned result = explode(ReadChunk, WriteDecoded, workBuf, &c);
        if (result != CMP_NO_ERROR) {
            *error = int(result);
            break;
        }
        consumed += c.inPos;
        at += kChunkHeader + c.inPos;
        if (consumed >= total || c.outPos >= decoded) break;
    }
    GlobalUnlock(work);
    GlobalFree(work);
    GlobalUnlock(block);
    if (c.outPos != decoded) {
        *error = BMZ_SIZE_MISMATCH;
        GlobalFree(block);
        return nullptr;
    }
    if (decodedSize) *decodedSize = decoded;
    return block;
}
