// Filters. The drivers installed here only convert formats, so there are no filter tags:
// enumerations list nothing, details find nothing and the chooser has nothing to offer.
#include "manager.h"

using namespace zel::msacm;

namespace {

// Answers every filter call without asking a driver, after the checks that a caller would expect
// to fail. Detail calls go through NoFilter and end in ACMERR_NOTPOSSIBLE, while enumerations go
// through NoFilters and succeed without calling back. A null driver handle is accepted, but one
// that is given must be valid. The A and W entry points differ only in the record type.
template <class D>
MMRESULT NoFilter(HACMDRIVER had, D* d, DWORD minSize) {
    if (!d || d->cbStruct < minSize) return MMSYSERR_INVALPARAM;
    if (had && !LookupAs<Driver>(had, Kind::Driver)) return MMSYSERR_INVALHANDLE;
    return ACMERR_NOTPOSSIBLE;
}

// The callback is passed as a plain pointer because it is only tested for null. Parameters are
// checked first, then flags, then the handle, and that order decides which error a call with
// several faults gets.
template <class D>
MMRESULT NoFilters(HACMDRIVER had, D* d, const void* cb, DWORD flags, DWORD allowed) {
    if (!d || d->cbStruct < sizeof *d || !cb) return MMSYSERR_INVALPARAM;
    if (flags & ~allowed) return MMSYSERR_INVALFLAG;
    if (had && !LookupAs<Driver>(had, Kind::Driver)) return MMSYSERR_INVALHANDLE;
    return MMSYSERR_NOERROR;
}

// Together 0x00030000; an enumeration with another bit, such as 0x00040000, fails with
// MMSYSERR_INVALFLAG.
const DWORD kFilterEnumFlags = 0x00010000L /* DWFILTERTAG */ | 0x00020000L /* CONVERT */;

}  // namespace

MMRESULT WINAPI acmFilterTagDetailsA(HACMDRIVER had, LPACMFILTERTAGDETAILSA d, DWORD) {
    // sizeof does not evaluate its operand, so a null d gets as far as the check in NoFilter.
    return NoFilter(had, d, sizeof *d);
}
MMRESULT WINAPI acmFilterTagDetailsW(HACMDRIVER had, LPACMFILTERTAGDETAILSW d, DWORD) {
    return NoFilter(had, d, sizeof *d);
}
MMRESULT WINAPI acmFilterDetailsA(HACMDRIVER had, LPACMFILTERDETAILSA d, DWORD) {
    return NoFilter(had, d, sizeof *d);
}
MMRESULT WINAPI acmFilterDetailsW(HACMDRIVER had, LPACMFILTERDETAILSW d, DWORD) {
    return NoFilter(had, d, sizeof *d);
}
MMRESULT WINAPI acmFilterTagEnumA(HACMDRIVER had, LPACMFILTERTAGDETAILSA d, ACMFILTERTAGENUMCBA cb,
                                  DWORD_PTR, DWORD flags) {
    // Tag enumeration allows no flags, hence the 0.
    return NoFilters(had, d, reinterpret_cast<const void*>(cb), flags, 0);
}
MMRESULT WINAPI acmFilterTagEnumW(HACMDRIVER had, LPACMFILTERTAGDETAILSW d, ACMFILTERTAGENUMCBW cb,
                                  DWORD_PTR, DWORD flags) {
    return NoFilters(had, d, reinterpret_cast<const void*>(cb), flags, 0);
}
MMRESULT WINAPI acmFilterEnumA(HACMDRIVER had, LPACMFILTERDETAILSA d, ACMFILTERENUMCBA cb,
                               DWORD_PTR, DWORD flags) {
    return NoFilters(had, d, reinterpret_cast<const void*>(cb), flags, kFilterEnumFlags);
}
MMRESULT WINAPI acmFilterEnumW(HACMDRIVER had, LPACMFILTERDETAILSW d, ACMFILTERENUMCBW cb,
                               DWORD_PTR, DWORD flags) {
    return NoFilters(had, d, reinterpret_cast<const void*>(cb), flags, kFilterEnumFlags);
}
MMRESULT WINAPI acmFilterChooseA(LPACMFILTERCHOOSEA p) {
    // Returns at once without showing a dialog or reading the structure.
    return p ? ACMERR_NOTPOSSIBLE : MMSYSERR_INVALPARAM;
}
MMRESULT WINAPI acmFilterChooseW(LPACMFILTERCHOOSEW p) {
    return p ? ACMERR_NOTPOSSIBLE : MMSYSERR_INVALPARAM;
}
