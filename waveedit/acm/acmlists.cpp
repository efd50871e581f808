// Binding the ACM and listing its tags and formats.
#include <afxwin.h>

#include "acmlists.h"

namespace {

// Slots of the entry-point table, in the ACM's own order.
const char* const kEntryNames[41] = {"acmGetVersion",           "acmMetrics",
                                     "acmDriverEnum",           "acmDriverDetailsW",
                                     "acmDriverDetailsA",       "acmDriverAddW",
                                     "acmDriverAddA",           "acmDriverRemove",
                                     "acmDriverOpen",           "acmDriverClose",
                                     "acmDriverMessage",        "acmDriverID",
                                     "acmDriverPriority",       "acmFormatTagDetailsW",
                                     "acmFormatTagDetailsA",    "acmFormatTagEnumW",
                                     "acmFormatTagEnumA",       "acmFormatChooseW",
                                     "acmFormatChooseA",        "acmFormatDetailsW",
                                     "acmFormatDetailsA",       "acmFormatEnumW",
                                     "acmFormatEnumA",          "acmFormatSuggest",
                                     "acmFilterTagDetailsW",    "acmFilterTagDetailsA",
                                     "acmFilterTagEnumW",       "acmFilterTagEnumA",
                                     "acmFilterChooseW",        "acmFilterChooseA",
                                     "acmFilterDetailsW",       "acmFilterDetailsA",
                                     "acmFilterEnumW",          "acmFilterEnumA",
                                     "acmStreamOpen",           "acmStreamClose",
                                     "acmStreamSize",           "acmStreamConvert",
                                     "acmStreamReset",          "acmStreamPrepareHeader",
                                     "acmStreamUnprepareHeader"};
// These values index both kEntryNames and g_table, so they must keep step with the name list.
// Counting from zero, acmFormatEnumA is entry 22. Reordering the names without changing these
// values would make a wrapper call a function with another signature.
enum Slot {
    kGetVersion = 0,
    kMetrics = 1,
    kDriverEnum = 2,
    kDriverDetailsA = 4,
    kDriverOpen = 8,
    kDriverClose = 9,
    kFormatTagDetailsA = 14,
    kFormatChooseA = 18,
    kFormatEnumA = 22
};

// Three states: -1 means no attempt has been made since the last unbind, null means an attempt
// failed, and another value is the loaded module.
HMODULE g_library = reinterpret_cast<HMODULE>(-1);
// Non-null only while the ACM is bound; the wrappers test this rather than g_library.
FARPROC* g_table = nullptr;

// Gives null both when nothing is bound and when the slot was not resolved. The cast is unchecked,
// so F must repeat the exact signature and the WINAPI convention of the function in that slot.
template <class F>
F Entry(Slot slot) {
    return g_table ? reinterpret_cast<F>(g_table[slot]) : nullptr;
}

// Like the wrappers below, turns a null entry into MMSYSERR_ERROR, so callers handle a missing ACM
// as an ordinary failed call and need no separate check.
MMRESULT Metrics(HACMOBJ object, UINT metric, LPVOID value) {
    auto f = Entry<MMRESULT(WINAPI*)(HACMOBJ, UINT, LPVOID)>(kMetrics);
    return f ? f(object, metric, value) : MMSYSERR_ERROR;
}
MMRESULT DriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags) {
    auto f = Entry<MMRESULT(WINAPI*)(ACMDRIVERENUMCB, DWORD_PTR, DWORD)>(kDriverEnum);
    return f ? f(callback, instance, flags) : MMSYSERR_ERROR;
}
MMRESULT DriverDetails(HACMDRIVERID id, LPACMDRIVERDETAILSA details, DWORD flags) {
    auto f = Entry<MMRESULT(WINAPI*)(HACMDRIVERID, LPACMDRIVERDETAILSA, DWORD)>(kDriverDetailsA);
    return f ? f(id, details, flags) : MMSYSERR_ERROR;
}
MMRESULT DriverOpen(LPHACMDRIVER driver, HACMDRIVERID id, DWORD flags) {
    auto f = Entry<MMRESULT(WINAPI*)(LPHACMDRIVER, HACMDRIVERID, DWORD)>(kDriverOpen);
    return f ? f(driver, id, flags) : MMSYSERR_ERROR;
}
MMRESULT DriverClose(HACMDRIVER driver, DWORD flags) {
    auto f = Entry<MMRESULT(WINAPI*)(HACMDRIVER, DWORD)>(kDriverClose);
    return f ? f(driver, flags) : MMSYSERR_ERROR;
}
MMRESULT FormatTagDetails(HACMDRIVER driver, LPACMFORMATTAGDETAILSA details, DWORD flags) {
    auto f =
        Entry<MMRESULT(WINAPI*)(HACMDRIVER, LPACMFORMATTAGDETAILSA, DWORD)>(kFormatTagDetailsA);
    return f ? f(driver, details, flags) : MMSYSERR_ERROR;
}
MMRESULT FormatChoose(LPACMFORMATCHOOSEA choose) {
    auto f = Entry<MMRESULT(WINAPI*)(LPACMFORMATCHOOSEA)>(kFormatChooseA);
    return f ? f(choose) : MMSYSERR_ERROR;
}
MMRESULT FormatEnum(HACMDRIVER driver, LPACMFORMATDETAILSA details, ACMFORMATENUMCBA callback,
                    DWORD_PTR instance, DWORD flags) {
    auto f = Entry<MMRESULT(WINAPI*)(HACMDRIVER, LPACMFORMATDETAILSA, ACMFORMATENUMCBA, DWORD_PTR,
                                     DWORD)>(kFormatEnumA);
    return f ? f(driver, details, callback, instance, flags) : MMSYSERR_ERROR;
}

// The instance value is the address of the list that started the enumeration. It was stored from a
// derived pointer and is read back as a base pointer, which works while the interface is the
// list's sole base. Adding another base in front would call for an explicit conversion before the
// cast.
BOOL CALLBACK OnDriverCallback(HACMDRIVERID id, DWORD_PTR instance, DWORD support) {
    return reinterpret_cast<VAcmDriverEnum*>(instance)->OnDriver(id, support);
}

BOOL CALLBACK OnFormatCallback(HACMDRIVERID id, LPACMFORMATDETAILSA details, DWORD_PTR instance,
                               DWORD support) {
    return reinterpret_cast<VAcmFormatEnum*>(instance)->OnFormat(id, details, support);
}

}  // namespace

// Repeated calls after a success return TRUE at once and take no further reference, so one
// UnbindAcm undoes any number of binds. While a failure is remembered, even a different library
// name is refused.
BOOL BindAcm(LPCSTR library) {
    if (g_table) return TRUE;
    if (g_library != reinterpret_cast<HMODULE>(-1)) return FALSE;
    // Keeps Windows from showing its own message box for a file it can't find. The error mode
    // belongs to the whole process, so it is put back straight after the load.
    UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(library);
    SetErrorMode(mode);
    // Values below 32 are treated as load errors; null falls in that range too.
    if (reinterpret_cast<UINT_PTR>(module) < 32) {
        g_library = nullptr;
        return FALSE;
    }
    FARPROC version = GetProcAddress(module, kEntryNames[kGetVersion]);
    if (!version) {
        FreeLibrary(module);
        g_library = nullptr;
        return FALSE;
    }
    // LPTR zeroes the table, so a slot that is never filled stays null and its wrapper reports an
    // error.
    g_table = static_cast<FARPROC*>(LocalAlloc(LPTR, sizeof(FARPROC) * 41));
    if (!g_table) {
        FreeLibrary(module);
        g_library = nullptr;
        return FALSE;
    }
    // Stored only once nothing more can fail. The earlier exits free the module themselves and
    // leave null here, which is what blocks a retry.
    g_library = module;
    g_table[kGetVersion] = version;
    // An ACM older than 2.00 is bound with its version only: every other call fails.
    if (HIWORD(reinterpret_cast<DWORD(WINAPI*)()>(version)()) < 0x0200) return TRUE;
    // A name that the module doesn't export leaves its slot null, so only that call fails and the
    // binding still succeeds. Slot 0 is already filled.
    for (int i = 1; i < 41; ++i) g_table[i] = GetProcAddress(module, kEntryNames[i]);
    return TRUE;
}

// Also clears a remembered failure: setting the handle back to -1 is what lets BindAcm try again.
// Function pointers taken from the table must not be used after this.
BOOL UnbindAcm() {
    if (g_table) {
        LocalFree(g_table);
        g_table = nullptr;
        if (g_library) FreeLibrary(g_library);
    }
    g_library = reinterpret_cast<HMODULE>(-1);
    return TRUE;
}

// The null object asks for the metric over the whole ACM rather than one driver.
DWORD GetMaxFormatSize() {
    DWORD size = 0;
    return Metrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) == MMSYSERR_NOERROR ? size : 0;
}

// The format is both input and output: the style flag makes the chooser start from its contents,
// and the result is written over it. The size is therefore the room in bytes behind the pointer,
// not the length of the format now in it.
MMRESULT ChooseFormat(HWND owner, LPWAVEFORMATEX format, DWORD size) {
    ACMFORMATCHOOSEA choose = {};
    choose.cbStruct = sizeof choose;
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    choose.hwndOwner = owner;
    choose.pwfx = format;
    choose.cbwfx = size;
    return FormatChoose(&choose);
}

// The enumeration calls back into OnDriver before the constructor returns, so the list is complete
// from then on. Because this runs during construction, an override in a further derived class
// would not be reached.
VAcmFormatTagList::VAcmFormatTagList() {
    DriverEnum(OnDriverCallback, reinterpret_cast<DWORD_PTR>(this), 0);
}

BOOL VAcmFormatTagList::OnDriver(HACMDRIVERID id, DWORD) {
    ACMDRIVERDETAILSA details = {};
    details.cbStruct = sizeof details;
    // Returning TRUE continues the enumeration, so a driver that can't be queried or opened is
    // skipped without losing the others.
    if (DriverDetails(id, &details, 0) != MMSYSERR_NOERROR) return TRUE;
    HACMDRIVER driver = nullptr;
    if (DriverOpen(&driver, id, 0) != MMSYSERR_NOERROR) return TRUE;
    for (DWORD i = 0; i < details.cFormatTags; ++i) {
        ACMFORMATTAGDETAILSA tag = {};
        tag.cbStruct = sizeof tag;
        tag.dwFormatTagIndex = i;
        if (FormatTagDetails(driver, &tag, ACM_FORMATTAGDETAILSF_INDEX) != MMSYSERR_NOERROR)
            continue;
        bool listed = false;
        // Compares tag numbers, not names. If two drivers both report tag 1, the second is dropped
        // and the first one's name stays.
        for (const auto& item : items_) listed = listed || item->tag == tag.dwFormatTag;
        if (listed) continue;
        auto item = std::make_unique<VAcmFormatTag>();
        item->name = tag.szFormatTag;
        item->tag = tag.dwFormatTag;
        items_.push_back(std::move(item));
    }
    DriverClose(driver, 0);
    return TRUE;
}

VAcmFormatList::VAcmFormatList(DWORD tag) : tag_(tag) {
    DWORD size = GetMaxFormatSize();
    // Without the ACM there is no size, and no room for even the tag: the list stays empty.
    if (size < sizeof(WAVEFORMATEX)) return;
    std::vector<BYTE> buffer(size, 0);
    auto* format = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    // ACM_FORMATENUMF_WFORMATTAG takes the wanted tag from this header, so it must be set before
    // the enumeration starts.
    format->wFormatTag = static_cast<WORD>(tag);
    ACMFORMATDETAILSA details = {};
    details.cbStruct = sizeof details;
    details.dwFormatTag = tag;
    details.pwfx = format;
    // Tells the ACM how much room each reported format has; the size is its own maximum, so the
    // largest format fits.
    details.cbwfx = size;
    FormatEnum(nullptr, &details, OnFormatCallback, reinterpret_cast<DWORD_PTR>(this),
               ACM_FORMATENUMF_WFORMATTAG);
}

// Called once for each format found. Names are compared because callers later find a format again
// by its text; with duplicates, the first one reported is kept.
BOOL VAcmFormatList::OnFormat(HACMDRIVERID, LPACMFORMATDETAILSA details, DWORD) {
    for (const auto& item : items_)
        if (item->name == details->szFormat) return TRUE;
    auto item = std::make_unique<VAcmFormat>();
    item->format = details->pwfx;
    item->name = details->szFormat;
    items_.push_back(std::move(item));
    return TRUE;
}

int VAcmFormatChooser::Choose() {
    // Without the ACM the maximum is 0, and the lower bound still leaves room for the fixed header
    // copied next.
    DWORD size = std::max<DWORD>(GetMaxFormatSize(), sizeof(WAVEFORMATEX));
    std::vector<BYTE> buffer(size, 0);
    memcpy(buffer.data(), holder_.Get(), sizeof(WAVEFORMATEX));
    auto* format = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    // Only the fixed fields: extra bytes the holder carries do not describe the start.
    if (sizeof(WAVEFORMATEX) + format->cbSize > size) format->cbSize = 0;
    MMRESULT result = ChooseFormat(owner_ ? owner_->GetSafeHwnd() : nullptr, format, size);
    // The holder is assigned only in the success case, so cancelling or failing leaves the
    // caller's format as it was.
    switch (result) {
        case MMSYSERR_NOERROR:
            if (sizeof(WAVEFORMATEX) + format->cbSize <= size) holder_ = format;
            return 0;
        case ACMERR_NOTPOSSIBLE:
            return 2;
        case ACMERR_CANCELED:
            return 1;
        default:
            return 3;
    }
}

// A match scores at least 10 and anything else at most 4, so a match can't lose to a near miss.
// For a holder of 44100 Hz, 6 channels and 16 bits, a listed 44100 Hz stereo 16-bit format scores
// 1 + 1 + 0 + 1 = 3.
int PreferredFormat(const VAcmFormatList& list, const VWaveFormat& holder) {
    int best = -1, bestScore = 0;
    for (size_t i = 0; i < list.Items().size(); ++i) {
        const VWaveFormat& f = list.Items()[i]->format;
        int score = f == holder ? 10 : 1;
        score += f->nSamplesPerSec == holder->nSamplesPerSec;
        score += f->nChannels == holder->nChannels;
        score += f->wBitsPerSample == holder->wBitsPerSample;
        // The strict comparison keeps the earliest of equal scores. Since the lowest score is 1
        // and the start is 0, a list with items gives a valid index.
        if (score > bestScore) best = static_cast<int>(i), bestScore = score;
    }
    return best;
}
