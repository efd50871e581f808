/*
 * Saves and loads a filter's state as a version number followed by the filter's own record. Save
 * and Load handle the version through WriteInt and ReadInt, then call WriteToStream or
 * ReadFromStream, which a derived class overrides together with SizeMax and GetSoftwareVersion.
 */
#include "pstream.h"

#include <stdio.h>

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

STDMETHODIMP CPersistStream::Load(LPSTREAM pStm) {
    CheckPointer(pStm, E_POINTER);
    HRESULT hr = S_OK;
    mPS_dwFileVersion = DWORD(ReadInt(pStm, hr));
    if (FAILED(hr)) return hr;
    // A record from a newer version cannot be read.
    if (mPS_dwFileVersion > GetSoftwareVersion()) return E_UNEXPECTED;
    hr = ReadFromStream(pStm);
    // The state now equals the stored one. After a failed read the flag keeps its old value.
    if (SUCCEEDED(hr)) mPS_fDirty = FALSE;
    return hr;
}

STDMETHODIMP CPersistStream::Save(LPSTREAM pStm, BOOL fClearDirty) {
    CheckPointer(pStm, E_POINTER);
    HRESULT hr = WriteInt(pStm, int(GetSoftwareVersion()));
    if (FAILED(hr)) return hr;
    hr = WriteToStream(pStm);
    if (FAILED(hr)) return hr;
    // A caller that saves a copy passes FALSE, and the object stays dirty.
    if (fClearDirty) mPS_fDirty = FALSE;
    return S_OK;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize) {
    CheckPointer(pcbSize, E_POINTER);
    int record = SizeMax();
    if (record < 0) return E_UNEXPECTED;
    // The version field takes 12 wide characters of 2 bytes, so a record of 100 bytes gives 124.
    pcbSize->QuadPart = 12 * sizeof(WCHAR) + ULONGLONG(record);
    return S_OK;
}

STDAPI WriteInt(IStream* pIStream, int n) {
    CheckPointer(pIStream, E_POINTER);
    char text[16];
    // The width includes the sign: 5 becomes "00000000005 " and -5 becomes "-0000000005 ". Even
    // the smallest 32-bit integer fits its eleven places.
    snprintf(text, sizeof text, "%011d ", n);
    WCHAR wide[12];
    for (int i = 0; i < 12; i++) wide[i] = WCHAR(text[i]);
    ULONG written = 0;
    HRESULT hr = pIStream->Write(wide, sizeof wide, &written);
    // A stream may accept fewer bytes and still report success, so the count is checked too.
    return FAILED(hr) ? hr : written == sizeof wide ? S_OK : STG_E_MEDIUMFULL;
}

int WINAPI ReadInt(IStream* pIStream, HRESULT& hr) {
    WCHAR wide[12];
    ULONG read = 0;
    hr = pIStream ? pIStream->Read(wide, sizeof wide, &read) : E_POINTER;
    if (FAILED(hr)) return 0;
    if (read != sizeof wide) {
        hr = STG_E_READFAULT;
        return 0;
    }
    // Wider than int, because eleven digits can exceed 32 bits while they are added up.
    long long value = 0;
    bool negative = false;
    for (int i = 0; i < 11; i++) {
        WCHAR c = wide[i];
        // A minus sign is accepted only in the first place; spaces are skipped, and any other
        // character fails the read.
        if (c == u'-' && i == 0) {
            negative = true;
        } else if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
        } else if (c != u' ') {
            hr = E_UNEXPECTED;
            return 0;
        }
    }
    hr = S_OK;
    return int(negative ? -value : value);
}
