// Metafile DCs: a DC kind of its own that accepts drawing calls; closing it produces a
// metafile (header and end record) in memory or in the named file.
#include <cstring>
#include <fstream>

#include "internal.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace zel::gdi {
namespace {

std::vector<uint8_t> EmptyMetafile(bool disk) {
    // The header (9 words) and the end-of-file record (3 words).
    const WORD words[] = {WORD(disk ? 2 : 1), 9, 0x0300, 12, 0, 0, 3, 0, 0, 3, 0, 0x0000};
    std::vector<uint8_t> out(sizeof(words));
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

}  // namespace
}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API HDC WINAPI CreateMetaFileW(LPCWSTR pszFile) {
    StockObject(0);
    std::string path;
    if (pszFile) {
        DWORD_PTR err = 0;
        auto host = zel::paths::Resolve(zel::text::WideToUtf8(pszFile), &err);
        if (!host) {
            SetLastError(DWORD(err ? err : ERROR_PATH_NOT_FOUND));
            return nullptr;
        }
        std::ofstream probe(*host, std::ios::binary | std::ios::trunc);
        if (!probe) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        path = host->string();
    }
    auto dc = std::make_shared<DC>(DC::Kind::Meta);
    dc->metaPath = path;
    HDC h = static_cast<HDC>(GdiTable::Get().Insert(dc));
    ResetDCState(h);
    return h;
}

ZEL_API HDC WINAPI CreateMetaFileA(LPCSTR pszFile) {
    if (!pszFile) return CreateMetaFileW(nullptr);
    std::u16string w = zel::text::AnsiToWide(pszFile);
    return CreateMetaFileW(w.c_str());
}

ZEL_API HMETAFILE WINAPI CloseMetaFile(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc || dc->kind != DC::Kind::Meta) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto mf = std::make_shared<MetaFile>();
    mf->data = EmptyMetafile(!dc->metaPath.empty());
    if (!dc->metaPath.empty()) {
        std::ofstream out(dc->metaPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mf->data.data()), std::streamsize(mf->data.size()));
    }
    DeleteDC(hdc);
    return static_cast<HMETAFILE>(GdiTable::Get().Insert(mf));
}

ZEL_API BOOL WINAPI DeleteMetaFile(HMETAFILE hmf) {
    auto mf = GdiTable::Get().LookupAs<MetaFile>(hmf, OBJ_METAFILE);
    if (!mf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    GdiTable::Get().Remove(hmf);
    return TRUE;
}

}  // extern "C"
