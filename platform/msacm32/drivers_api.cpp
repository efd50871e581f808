// Version, metrics and the driver functions: enumeration, details, adding, removing, priority,
// opening and private messages.
#include <cstring>

#include "manager.h"
#include "text.h"

using namespace zel::msacm;

namespace {

// Implements the driver management entry points: each checks its arguments, turns a handle into a
// DriverId or Driver object, and works on the shared driver list. acmDriverAddA and acmDriverAddW
// give a driver id handle, acmDriverOpen turns such an id into a driver handle, and
// acmDriverMessage and acmDriverClose take that second kind. The enabled flag set by
// acmDriverPriority decides what enumeration, metrics and opening see, and opens counts the open
// handles of a driver. Both are changed under Lock(). An exception inside Guard comes back as
// MMSYSERR_NOMEM, so it does not cross the API boundary.
MMRESULT Guard(auto&& body) {
    try {
        return body();
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
}

// The disabled bit is worked out on each request from enabled and is not stored in details, so the
// two cannot drift apart.
DWORD SupportOf(const DriverId& id) {
    return id.details.fdwSupport | (id.enabled ? 0 : ACMDRIVERDETAILS_SUPPORTF_DISABLED);
}

DWORD LargestFormat(DriverId& id) {
    ACMFORMATTAGDETAILSW t{};
    t.cbStruct = sizeof t;
    // WAVE_FORMAT_UNKNOWN puts no limit on the tag, so the driver answers with the largest size
    // over all its formats. A driver that fails the query counts as 0 and cannot raise a maximum.
    t.dwFormatTag = WAVE_FORMAT_UNKNOWN;
    if (id.Send(ACMDM_FORMATTAG_DETAILS, reinterpret_cast<LPARAM>(&t),
                ACM_FORMATTAGDETAILSF_LARGESTSIZE))
        return 0;
    return t.cbFormatSize;
}

}  // namespace

DWORD WINAPI acmGetVersion(void) {
    return 0x04000000;
}

MMRESULT WINAPI acmMetrics(HACMOBJ hao, UINT uMetric, LPVOID pMetric) {
    return Guard([&]() -> MMRESULT {
        if (!pMetric) return MMSYSERR_INVALPARAM;
        std::shared_ptr<DriverId> only;
        // A null hao leaves only empty, which from here on means all drivers. A handle that cannot
        // be resolved is an error and does not fall back to all of them.
        if (hao && !(only = IdOf(hao))) return MMSYSERR_INVALHANDLE;
        auto drivers = only ? std::vector{only} : Drivers();
        auto* out = static_cast<DWORD*>(pMetric);
        // Counts the drivers that satisfy pred, and with local set just those marked local. When a
        // handle was given the list has one entry, so the result is 0 or 1.
        auto count = [&](bool local, auto pred) {
            DWORD n = 0;
            for (auto& d : drivers)
                if ((!local || d->local) && pred(*d)) ++n;
            return n;
        };
        // Disabled drivers are left out of the codec, converter, filter and hardware counts,
        // whatever their support bits say.
        auto enabledWith = [](DWORD bit) {
            return [bit](const DriverId& d) { return d.enabled && (d.details.fdwSupport & bit); };
        };
        auto enabled = [](const DriverId& d) { return d.enabled; };
        auto disabled = [](const DriverId& d) { return !d.enabled; };
        switch (uMetric) {
            case ACM_METRIC_COUNT_DRIVERS:
            case ACM_METRIC_COUNT_LOCAL_DRIVERS:
                *out = count(uMetric == ACM_METRIC_COUNT_LOCAL_DRIVERS, enabled);
                return MMSYSERR_NOERROR;
            case ACM_METRIC_COUNT_CODECS:
            case ACM_METRIC_COUNT_LOCAL_CODECS:
                *out = count(uMetric == ACM_METRIC_COUNT_LOCAL_CODECS,
                             enabledWith(ACMDRIVERDETAILS_SUPPORTF_CODEC));
                return MMSYSERR_NOERROR;
            case ACM_METRIC_COUNT_CONVERTERS:
            case ACM_METRIC_COUNT_LOCAL_CONVERTERS:
                *out = count(uMetric == ACM_METRIC_COUNT_LOCAL_CONVERTERS,
                             enabledWith(ACMDRIVERDETAILS_SUPPORTF_CONVERTER));
                return MMSYSERR_NOERROR;
            case ACM_METRIC_COUNT_FILTERS:
            case ACM_METRIC_COUNT_LOCAL_FILTERS:
                *out = count(uMetric == ACM_METRIC_COUNT_LOCAL_FILTERS,
                             enabledWith(ACMDRIVERDETAILS_SUPPORTF_FILTER));
                return MMSYSERR_NOERROR;
            case ACM_METRIC_COUNT_DISABLED:
            case ACM_METRIC_COUNT_LOCAL_DISABLED:
                *out = count(uMetric == ACM_METRIC_COUNT_LOCAL_DISABLED, disabled);
                return MMSYSERR_NOERROR;
            case ACM_METRIC_COUNT_HARDWARE:
                *out = count(false, enabledWith(ACMDRIVERDETAILS_SUPPORTF_HARDWARE));
                return MMSYSERR_NOERROR;
            case ACM_METRIC_MAX_SIZE_FORMAT: {
                DWORD largest = 0;
                // A disabled driver is skipped in the overall maximum, but is still asked when the
                // caller named it by handle.
                for (auto& d : drivers)
                    if (d->enabled || only) largest = std::max(largest, LargestFormat(*d));
                *out = largest;
                return MMSYSERR_NOERROR;
            }
            case ACM_METRIC_MAX_SIZE_FILTER:
                *out = 0;  // no driver here filters
                return MMSYSERR_NOERROR;
            case ACM_METRIC_DRIVER_SUPPORT:
                // Support and priority belong to one driver, so a null hao is refused here
                // although the counts accept it.
                if (!only) return MMSYSERR_INVALHANDLE;
                *out = SupportOf(*only);
                return MMSYSERR_NOERROR;
            case ACM_METRIC_DRIVER_PRIORITY:
                if (!only) return MMSYSERR_INVALHANDLE;
                *out = PriorityOf(only);
                return MMSYSERR_NOERROR;
            case ACM_METRIC_HARDWARE_WAVE_INPUT:
            case ACM_METRIC_HARDWARE_WAVE_OUTPUT:
                return MMSYSERR_NOTSUPPORTED;
            default:
                return MMSYSERR_NOTSUPPORTED;
        }
    });
}

MMRESULT WINAPI acmDriverEnum(ACMDRIVERENUMCB fnCallback, DWORD_PTR dwInstance, DWORD fdwEnum) {
    return Guard([&]() -> MMRESULT {
        if (!fnCallback) return MMSYSERR_INVALPARAM;
        // Unknown flag bits are refused before the first callback.
        if (fdwEnum & ~(ACM_DRIVERENUMF_NOLOCAL | ACM_DRIVERENUMF_DISABLED))
            return MMSYSERR_INVALFLAG;
        for (auto& d : Drivers()) {
            // Disabled drivers appear only on request, and SupportOf then marks them with the
            // disabled bit so that the callback can tell them apart.
            if (!d->enabled && !(fdwEnum & ACM_DRIVERENUMF_DISABLED)) continue;
            if (d->local && (fdwEnum & ACM_DRIVERENUMF_NOLOCAL)) continue;
            // A callback that returns FALSE ends the enumeration early, which still counts as
            // success. This function does not hold Lock() while the callback runs.
            if (!fnCallback(reinterpret_cast<HACMDRIVERID>(d->handle), dwInstance, SupportOf(*d)))
                break;
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmDriverID(HACMOBJ hao, LPHACMDRIVERID phadid, DWORD fdwDriverID) {
    if (!phadid) return MMSYSERR_INVALPARAM;
    // No flags are defined for this call, so any bit is an error.
    if (fdwDriverID) return MMSYSERR_INVALFLAG;
    auto id = IdOf(hao);
    if (!id) return MMSYSERR_INVALHANDLE;
    *phadid = reinterpret_cast<HACMDRIVERID>(id->handle);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmDriverDetailsW(HACMDRIVERID hadid, LPACMDRIVERDETAILSW padd, DWORD fdwDetails) {
    return Guard([&]() -> MMRESULT {
        // The record must at least hold its own cbStruct field, which is 4 bytes.
        if (!padd || padd->cbStruct < 4) return MMSYSERR_INVALPARAM;
        if (fdwDetails) return MMSYSERR_INVALFLAG;
        auto id = LookupAs<DriverId>(hadid, Kind::DriverId);
        if (!id) return MMSYSERR_INVALHANDLE;
        // Works on a copy, so the stored details keep their own fdwSupport and cbStruct.
        ACMDRIVERDETAILSW d = id->details;
        d.fdwSupport = SupportOf(*id);
        // Callers may pass a shorter record. One with cbStruct 20 receives the first 20 bytes, and
        // its cbStruct reads 20 afterwards; one larger than the structure gets the structure's
        // size.
        d.cbStruct = std::min<DWORD>(padd->cbStruct, sizeof d);
        memcpy(padd, &d, d.cbStruct);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmDriverDetailsA(HACMDRIVERID hadid, LPACMDRIVERDETAILSA padd, DWORD fdwDetails) {
    return Guard([&]() -> MMRESULT {
        if (!padd || padd->cbStruct < 4) return MMSYSERR_INVALPARAM;
        // Asks for the complete wide record whatever size the caller gave; the cut to that size
        // comes at the end, on the ANSI layout.
        ACMDRIVERDETAILSW w{};
        w.cbStruct = sizeof w;
        if (MMRESULT rc = acmDriverDetailsW(hadid, &w, fdwDetails)) return rc;
        ACMDRIVERDETAILSA a{};
        // Up to szShortName both layouts are the same, so these fields can be copied as raw bytes.
        // The strings differ in width and are converted one by one.
        memcpy(&a, &w, offsetof(ACMDRIVERDETAILSA, szShortName));
        ToAnsi(w.szShortName, a.szShortName, sizeof a.szShortName);
        ToAnsi(w.szLongName, a.szLongName, sizeof a.szLongName);
        ToAnsi(w.szCopyright, a.szCopyright, sizeof a.szCopyright);
        ToAnsi(w.szLicensing, a.szLicensing, sizeof a.szLicensing);
        ToAnsi(w.szFeatures, a.szFeatures, sizeof a.szFeatures);
        // Set after the block copy, which brought in the size of the wide record.
        a.cbStruct = std::min<DWORD>(padd->cbStruct, sizeof a);
        memcpy(padd, &a, a.cbStruct);
        return MMSYSERR_NOERROR;
    });
}

namespace {

// Common part of acmDriverAddA and acmDriverAddW. The type bits in flags decide what lParam is: a
// driver procedure or a pointer to a driver name. Only for a name does wide matter, since it gives
// the character width.
MMRESULT Add(LPHACMDRIVERID phadid, HINSTANCE module, LPARAM lParam, DWORD priority, DWORD flags,
             bool wide) {
    return Guard([&]() -> MMRESULT {
        if (!phadid) return MMSYSERR_INVALPARAM;
        if (flags & ~(ACM_DRIVERADDF_TYPEMASK | ACM_DRIVERADDF_GLOBAL)) return MMSYSERR_INVALFLAG;
        // The type is a value within the mask, not a set of independent bits, so exactly one case
        // applies and an unknown value ends in the default.
        switch (flags & ACM_DRIVERADDF_TYPEMASK) {
            case ACM_DRIVERADDF_FUNCTION:
                // A function driver needs both the module and the procedure; the name case below
                // does not look at module.
                if (!module || !lParam) return MMSYSERR_INVALPARAM;
                if (flags & ACM_DRIVERADDF_GLOBAL)
                    return MMSYSERR_INVALFLAG;  // functions are local
                return AddFunctionDriver(phadid, module, reinterpret_cast<ACMDRIVERPROC>(lParam),
                                         priority);
            case ACM_DRIVERADDF_NAME: {
                if (!lParam) return MMSYSERR_INVALPARAM;
                std::u16string alias = wide ? std::u16string(reinterpret_cast<LPCWSTR>(lParam))
                                            : FromAnsi(reinterpret_cast<LPCSTR>(lParam));
                return AddNamedDriver(phadid, alias, priority);
            }
            case ACM_DRIVERADDF_NOTIFYHWND:
                return MMSYSERR_NOTSUPPORTED;  // no notification windows
            default:
                return MMSYSERR_INVALFLAG;
        }
    });
}

}  // namespace

MMRESULT WINAPI acmDriverAddA(LPHACMDRIVERID phadid, HINSTANCE hinstModule, LPARAM lParam,
                              DWORD dwPriority, DWORD fdwAdd) {
    return Add(phadid, hinstModule, lParam, dwPriority, fdwAdd, false);
}

MMRESULT WINAPI acmDriverAddW(LPHACMDRIVERID phadid, HINSTANCE hinstModule, LPARAM lParam,
                              DWORD dwPriority, DWORD fdwAdd) {
    return Add(phadid, hinstModule, lParam, dwPriority, fdwAdd, true);
}

MMRESULT WINAPI acmDriverRemove(HACMDRIVERID hadid, DWORD fdwRemove) {
    return Guard([&]() -> MMRESULT {
        if (fdwRemove) return MMSYSERR_INVALFLAG;
        // The lookup asks for Kind::DriverId, so the handle must come from adding or enumerating,
        // not from acmDriverOpen.
        auto id = LookupAs<DriverId>(hadid, Kind::DriverId);
        if (!id) return MMSYSERR_INVALHANDLE;
        return RemoveDriver(id);
    });
}

MMRESULT WINAPI acmDriverPriority(HACMDRIVERID hadid, DWORD dwPriority, DWORD fdwPriority) {
    return Guard([&]() -> MMRESULT {
        DWORD able = fdwPriority & ACM_DRIVERPRIORITYF_ABLEMASK;
        DWORD defer = fdwPriority & ACM_DRIVERPRIORITYF_DEFERMASK;
        // Each mask covers two opposite bits, enable with disable and begin with end. A value
        // equal to the whole mask asks for both at once and is refused.
        if (fdwPriority & ~(ACM_DRIVERPRIORITYF_ABLEMASK | ACM_DRIVERPRIORITYF_DEFERMASK) ||
            able == ACM_DRIVERPRIORITYF_ABLEMASK || defer == ACM_DRIVERPRIORITYF_DEFERMASK)
            return MMSYSERR_INVALFLAG;
        if (defer) {  // changes take effect at once, so the brackets have nothing to hold back
            // Begin and end calls must carry nothing else. A request that mixes them with a
            // driver, a priority or an enable bit fails rather than being half carried out.
            if (hadid || dwPriority || able) return MMSYSERR_INVALPARAM;
            return MMSYSERR_NOERROR;
        }
        auto id = LookupAs<DriverId>(hadid, Kind::DriverId);
        if (!id) return MMSYSERR_INVALHANDLE;
        // Local drivers keep their place in the order but may still be enabled or disabled, with
        // dwPriority 0.
        if (id->local && dwPriority) return MMSYSERR_NOTSUPPORTED;
        // Covers both the flag and the new position, so code that also takes Lock() does not see
        // one without the other.
        std::lock_guard lock(Lock());
        if (able == ACM_DRIVERPRIORITYF_ENABLE) id->enabled = true;
        if (able == ACM_DRIVERPRIORITYF_DISABLE) id->enabled = false;
        // 0 means leave the position alone.
        if (dwPriority) Reorder(id, dwPriority);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmDriverOpen(LPHACMDRIVER phad, HACMDRIVERID hadid, DWORD fdwOpen) {
    return Guard([&]() -> MMRESULT {
        if (!phad) return MMSYSERR_INVALPARAM;
        if (fdwOpen) return MMSYSERR_INVALFLAG;
        auto id = LookupAs<DriverId>(hadid, Kind::DriverId);
        if (!id) return MMSYSERR_INVALHANDLE;
        // Checked when opening; acmDriverMessage does not repeat the test.
        if (!id->enabled) return MMSYSERR_NOTENABLED;
        auto d = std::make_shared<Driver>();
        d->kind = Kind::Driver;
        // The open handle holds its own shared reference, so the DriverId object lives at least as
        // long as the handle's Driver.
        d->id = id;
        std::lock_guard lock(Lock());
        // Paired with the decrement in acmDriverClose; a new path that opens or closes handles has
        // to keep the two in balance.
        ++id->opens;
        *phad = reinterpret_cast<HACMDRIVER>(Insert(d));
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmDriverClose(HACMDRIVER had, DWORD fdwClose) {
    if (fdwClose) return MMSYSERR_INVALFLAG;
    // Taken before the lookup, so that lookup, count and removal form one step. Otherwise two
    // threads closing the same handle could both find it and lower opens twice.
    std::lock_guard lock(Lock());
    auto d = LookupAs<Driver>(had, Kind::Driver);
    if (!d) return MMSYSERR_INVALHANDLE;
    --d->id->opens;
    // d is a shared reference, so the object can still be used here while its handle is being
    // withdrawn.
    Remove(d->handle);
    return MMSYSERR_NOERROR;
}

LRESULT WINAPI acmDriverMessage(HACMDRIVER had, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
    // Has its own try block because Guard returns an MMRESULT, which is 32 bits wide and would cut
    // off a 64-bit LRESULT. Errors found here share the return value with the driver's own reply.
    try {
        auto d = LookupAs<Driver>(had, Kind::Driver);
        if (!d) return MMSYSERR_INVALHANDLE;
        // Programs may send only their own messages and the configuration ones.
        if (uMsg < ACMDM_USER && uMsg != DRV_QUERYCONFIGURE && uMsg != DRV_CONFIGURE)
            return MMSYSERR_INVALPARAM;
        // This block of 0x2000 numbers holds the messages the manager itself sends, such as
        // ACMDM_FORMATTAG_DETAILS. Numbers from ACMDM_USER up to the block, and those above it, go
        // through to the driver.
        if (uMsg >= ACMDM_RESERVED_LOW && uMsg < ACMDM_RESERVED_LOW + 0x2000)
            return MMSYSERR_INVALPARAM;
        return d->id->Send(uMsg, lParam1, lParam2);
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
}
