/*
 * Manages AM_MEDIA_TYPE values, whose format block lives in COM task memory and whose pUnk holds a
 * reference. CMediaType frees both in its destructor through FreeMediaType and copies them through
 * CopyMediaType, so two objects never share a block. The free functions do the same for bare
 * structures. Throughout, cbFormat tells whether a block is owned: pbFormat is freed only when
 * cbFormat is not zero, so the two fields must change together.
 */
#include "mtype.h"

#include <string.h>

CMediaType::CMediaType() {
    InitMediaType();
}

CMediaType::CMediaType(const GUID* type) {
    InitMediaType();
    majortype = *type;
}

// Starts from an empty type, then makes a deep copy. A failed copy is reported only through phr;
// without it the object just ends up with no format block.
CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr) {
    InitMediaType();
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& rt, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(rt), phr) {}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& rt) {
    Set(rt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt) {
    Set(rt);
    return *this;
}

// pUnk, the sample size and the fixed-size and compression flags take no part in the comparison.
BOOL CMediaType::operator==(const CMediaType& rt) const {
    return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
           IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
           (cbFormat == 0 || memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& rt) {
    return Set(static_cast<const AM_MEDIA_TYPE&>(rt));
}

// Assigning a type to itself must return early, or the block would be freed before it is copied.
// Since the old contents are released first, a failure leaves no format block and no old value to
// go back to.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
    if (&rt == this) return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    return FAILED(hr) ? E_OUTOFMEMORY : S_OK;
}

// Zero stands for samples of variable size.
void CMediaType::SetSampleSize(ULONG sz) {
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

BOOL CMediaType::SetFormat(BYTE* pformat, ULONG length) {
    // The buffer is obtained before anything is changed, so on failure the old format is still in
    // place.
    if (length && !AllocFormatBuffer(length)) return FALSE;
    if (length)
        memcpy(pbFormat, pformat, length);
    else
        ResetFormatBuffer();
    return TRUE;
}

void CMediaType::ResetFormatBuffer() {
    if (cbFormat) CoTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = nullptr;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    // A block of the right length is reused with its old bytes still in it.
    if (cbFormat == length) return pbFormat;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!p) return nullptr;
    // The old block is freed only after the new one is there, so a failed allocation loses
    // nothing.
    if (cbFormat) CoTaskMemFree(pbFormat);
    cbFormat = length;
    pbFormat = p;
    return p;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (cbFormat == length) return pbFormat;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!p) return nullptr;
    if (cbFormat) {
        // Copies the shorter of the two lengths: growing from 18 to 40 bytes keeps 18 and leaves
        // the other 22 for the caller to fill.
        memcpy(p, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    cbFormat = length;
    pbFormat = p;
    return p;
}

// Overwrites the fields without freeing them, so an object that owns a format block must release
// it first.
void CMediaType::InitMediaType() {
    memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

// The subtype is not looked at: a type with a major type and a format type counts as fully
// specified.
BOOL CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// GUID_NULL in p matches anything. For example, a p with only the major type set to video accepts
// any video type. Once p names a format type, the format blocks must match byte for byte too.
BOOL CMediaType::MatchesPartial(const CMediaType* p) const {
    if (!IsEqualGUID(p->majortype, GUID_NULL) && !IsEqualGUID(majortype, p->majortype))
        return FALSE;
    if (!IsEqualGUID(p->subtype, GUID_NULL) && !IsEqualGUID(subtype, p->subtype)) return FALSE;
    if (!IsEqualGUID(p->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, p->formattype) || cbFormat != p->cbFormat) return FALSE;
        if (cbFormat && memcmp(pbFormat, p->pbFormat, cbFormat) != 0) return FALSE;
    }
    return TRUE;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    auto* p = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!p) return nullptr;
    // CopyMediaType leaves nothing to release when it fails, so only the structure itself is
    // freed.
    if (FAILED(CopyMediaType(p, pSrc))) {
        CoTaskMemFree(p);
        return nullptr;
    }
    return p;
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

// The target's old contents are overwritten, not freed, so it must not own anything on entry.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* t, const AM_MEDIA_TYPE* s) {
    *t = *s;
    if (s->cbFormat) {
        t->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(s->cbFormat));
        if (!t->pbFormat) {
            // The plain assignment copied the source's length and pUnk. They are cleared so that a
            // later FreeMediaType neither frees a block nor releases a reference that was never
            // taken.
            t->cbFormat = 0;
            t->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        memcpy(t->pbFormat, s->pbFormat, s->cbFormat);
    } else {
        t->pbFormat = nullptr;
    }
    // Both structures now hold pUnk, so the copy needs its own reference.
    if (t->pUnk) t->pUnk->AddRef();
    return S_OK;
}

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Builds the type from a wave format without freeing what pmt held before. With bSetFormat the
// caller owns the new format block.
HRESULT WINAPI CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat) {
    pmt->majortype = MEDIATYPE_Audio;
    // The format tag becomes the first field of a fixed GUID pattern: tag 1 (PCM) gives
    // 00000001-0000-0010-8000-00AA00389B71.
    pmt->subtype =
        GUID{pwfx->wFormatTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    pmt->formattype = FORMAT_WaveFormatEx;
    pmt->bFixedSizeSamples = TRUE;
    pmt->bTemporalCompression = FALSE;
    pmt->lSampleSize = pwfx->nBlockAlign;
    pmt->pUnk = nullptr;
    if (bSetFormat) {
        // For PCM the extra bytes counted by cbSize are dropped. A PCM format with cbSize 4 is
        // stored as the bare structure with cbSize set to 0, while another tag keeps the 4 bytes.
        ULONG size = pwfx->wFormatTag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX)
                                                         : sizeof(WAVEFORMATEX) + pwfx->cbSize;
        pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
        if (!pmt->pbFormat) return E_OUTOFMEMORY;
        memcpy(pmt->pbFormat, pwfx,
               size < sizeof(WAVEFORMATEX) + pwfx->cbSize ? size
                                                          : sizeof(WAVEFORMATEX) + pwfx->cbSize);
        if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
            reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat)->cbSize = 0;
        pmt->cbFormat = size;
    } else {
        pmt->pbFormat = nullptr;
        pmt->cbFormat = 0;
    }
    return S_OK;
}
