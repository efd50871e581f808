// Run-time library: counted strings, status to Win32 error mapping and DbgPrint.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel.h"
#include "zel/debug.h"
#include "zel/text.h"

namespace zel::ntos {

// Builds, copies, compares and converts counted strings whose Length and MaximumLength are bytes
// held in 16 bits, and whose text need not end in a zero. Most writers check capacity before
// writing and add a terminator only if it fits, so readers go by Length. Conversions either fill
// the caller's buffer or allocate one from pool, which the matching free routine releases. The
// same helpers feed DbgPrint, which gathers a message as UTF-8 and hands it to the debug output in
// one piece. Status mapping stands apart and rests on a fixed table.
std::u16string WideOf(const UNICODE_STRING* s) {
    if (!s || !s->Buffer) return {};
    return std::u16string(s->Buffer, s->Length / sizeof(WCHAR));
}
std::string Utf8Of(const UNICODE_STRING* s) {
    return text::WideToUtf8(WideOf(s));
}
std::string Utf8Of(PCWSTR s) {
    return s ? text::WideToUtf8(s) : std::string();
}

}  // namespace zel::ntos

using namespace zel;
using namespace zel::ntos;

namespace {

// Statuses with a Win32 code of their own, as NT's mapping gives them.
struct StatusError {
    NTSTATUS status;
    ULONG error;
};
// Searched from the top before the general rules in RtlNtStatusToDosError, so a row here overrides
// them.
constexpr StatusError kStatusErrors[] = {
    {STATUS_SUCCESS, ERROR_SUCCESS},
    {STATUS_TIMEOUT, ERROR_TIMEOUT},
    {STATUS_PENDING, ERROR_IO_PENDING},
    {STATUS_BUFFER_OVERFLOW, ERROR_MORE_DATA},
    {STATUS_NO_MORE_FILES, ERROR_NO_MORE_FILES},
    {STATUS_DEVICE_OFF_LINE, ERROR_NOT_READY},
    {STATUS_DEVICE_BUSY, ERROR_BUSY},
    {STATUS_NO_MORE_ENTRIES, ERROR_NO_MORE_ITEMS},
    {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
    {STATUS_NOT_IMPLEMENTED, ERROR_INVALID_FUNCTION},
    {STATUS_INVALID_INFO_CLASS, ERROR_INVALID_PARAMETER},
    {STATUS_INFO_LENGTH_MISMATCH, ERROR_BAD_LENGTH},
    {STATUS_ACCESS_VIOLATION, ERROR_NOACCESS},
    {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {STATUS_NO_SUCH_DEVICE, ERROR_FILE_NOT_FOUND},
    {STATUS_NO_SUCH_FILE, ERROR_FILE_NOT_FOUND},
    {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
    {STATUS_END_OF_FILE, ERROR_HANDLE_EOF},
    {STATUS_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {STATUS_CONFLICTING_ADDRESSES, ERROR_INVALID_ADDRESS},
    {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
    {STATUS_OBJECT_TYPE_MISMATCH, ERROR_INVALID_HANDLE},
    {STATUS_INVALID_PARAMETER_MIX, ERROR_INVALID_PARAMETER},
    {STATUS_OBJECT_NAME_INVALID, ERROR_INVALID_NAME},
    {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {STATUS_OBJECT_NAME_COLLISION, ERROR_ALREADY_EXISTS},
    {STATUS_OBJECT_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
    {STATUS_DATA_OVERRUN, ERROR_IO_DEVICE},
    {STATUS_DATA_ERROR, ERROR_CRC},
    {STATUS_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
    {STATUS_MUTANT_NOT_OWNED, ERROR_NOT_OWNER},
    {STATUS_SEMAPHORE_LIMIT_EXCEEDED, ERROR_TOO_MANY_POSTS},
    {STATUS_DELETE_PENDING, ERROR_ACCESS_DENIED},
    {STATUS_PROCEDURE_NOT_FOUND, ERROR_PROC_NOT_FOUND},
    {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
    {STATUS_DEVICE_DATA_ERROR, ERROR_CRC},
    {STATUS_DEVICE_NOT_CONNECTED, ERROR_NOT_READY},
    {STATUS_DEVICE_NOT_READY, ERROR_NOT_READY},
    {STATUS_IO_TIMEOUT, ERROR_SEM_TIMEOUT},
    {STATUS_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
    {STATUS_DEVICE_DOES_NOT_EXIST, ERROR_DEV_NOT_EXIST},
    {STATUS_INTERNAL_ERROR, 1359 /* ERROR_INTERNAL_ERROR */},
    {STATUS_INVALID_USER_BUFFER, ERROR_INVALID_USER_BUFFER},
    {STATUS_IMAGE_ALREADY_LOADED, ERROR_SERVICE_ALREADY_RUNNING},
    {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
    {STATUS_CANNOT_DELETE, ERROR_ACCESS_DENIED},
    {STATUS_FILE_CLOSED, ERROR_INVALID_HANDLE},
    {STATUS_INVALID_ADDRESS, ERROR_INVALID_ADDRESS},
    {STATUS_DLL_NOT_FOUND, ERROR_MOD_NOT_FOUND},
    {STATUS_KEY_DELETED, ERROR_KEY_DELETED},
    {STATUS_CHILD_MUST_BE_VOLATILE, ERROR_CHILD_MUST_BE_VOLATILE},
    {STATUS_DEVICE_CONFIGURATION_ERROR, ERROR_INVALID_PARAMETER},
    {STATUS_INVALID_DEVICE_STATE, ERROR_BAD_COMMAND},
    {STATUS_IO_DEVICE_ERROR, ERROR_IO_DEVICE},
    {STATUS_INVALID_BUFFER_SIZE, ERROR_INVALID_USER_BUFFER},
    {STATUS_NOT_FOUND, ERROR_NOT_FOUND},
    {STATUS_DRIVER_UNABLE_TO_LOAD, 2001 /* ERROR_BAD_DRIVER */},
};

// Counts WCHARs without the terminator; callers multiply by sizeof(WCHAR) to get bytes. Null
// counts as empty.
ULONG Length16(PCWSTR s) {
    return s ? static_cast<ULONG>(text::WideLength(s)) : 0;
}

// Shared by both append routines. With Length 4, MaximumLength 10 and 4 new bytes, Length becomes
// 8 and the terminator goes to index 4, using the last two bytes. If the text does not fit, the
// destination is left untouched.
NTSTATUS Append(PUNICODE_STRING destination, const WCHAR* source, ULONG bytes) {
    // The sum is made in ULONG because two 16-bit lengths can add up to more than 0xFFFF.
    if (ULONG(destination->Length) + bytes > destination->MaximumLength)
        return STATUS_BUFFER_TOO_SMALL;
    // memmove lets a string be appended to itself, where source and destination share a buffer.
    memmove(reinterpret_cast<char*>(destination->Buffer) + destination->Length, source, bytes);
    destination->Length = static_cast<USHORT>(destination->Length + bytes);
    if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength)
        destination->Buffer[destination->Length / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

}  // namespace

extern "C" {

// Tries the table, then embedded Win32 codes, then small wait results. For example 0x80070005
// masks to facility 7 and gives 5.
ULONG RtlNtStatusToDosError(NTSTATUS Status) {
    for (const auto& e : kStatusErrors)
        if (e.status == Status) return e.error;
    // Win32 errors carried in a status (facility 7) come back unchanged.
    if ((static_cast<ULONG>(Status) & 0x0FFF0000) == 0x00070000)
        return static_cast<ULONG>(Status) & 0xFFFF;
    // Covers wait results such as 3 for the fourth object. Success and the timeout and pending
    // statuses were already answered by the table.
    if (Status >= 0 && Status < 0x80) return static_cast<ULONG>(Status);  // waits
    // The fallback for a status that no rule covers, so callers get this code rather than success.
    return ERROR_MR_MID_NOT_FOUND;
}

// Copies no text: Buffer points at the caller's string, which must outlive the counted string and
// must not be passed to RtlFreeUnicodeString unless it came from pool. A null source gives a null
// Buffer and zero lengths.
VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
    ULONG length = Length16(SourceString) * sizeof(WCHAR);
    // Capped before narrowing to 16 bits. 40000 characters make 80000 bytes, which become 65532,
    // and MaximumLength with its terminator is then 65534, still even and in range.
    if (length > 0xFFFC) length = 0xFFFC;
    DestinationString->Buffer = const_cast<PWSTR>(SourceString);
    DestinationString->Length = static_cast<USHORT>(length);
    DestinationString->MaximumLength =
        SourceString ? static_cast<USHORT>(length + sizeof(WCHAR)) : 0;
}

VOID RtlInitAnsiString(PANSI_STRING DestinationString, PCSTR SourceString) {
    size_t length = SourceString ? strlen(SourceString) : 0;
    // One byte below the 16-bit limit, so that length + 1 for the terminator still fits in
    // MaximumLength.
    if (length > 0xFFFE) length = 0xFFFE;
    DestinationString->Buffer = const_cast<PCHAR>(SourceString);
    DestinationString->Length = static_cast<USHORT>(length);
    DestinationString->MaximumLength = SourceString ? static_cast<USHORT>(length + 1) : 0;
}

VOID RtlInitString(PSTRING DestinationString, PCSTR SourceString) {
    RtlInitAnsiString(DestinationString, SourceString);
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source) {
    if (!Source) return STATUS_SUCCESS;
    return Append(Destination, Source, Length16(Source) * sizeof(WCHAR));
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source) {
    // Returns before Source->Buffer is used, as an empty counted string may have a null one.
    if (!Source->Length) return STATUS_SUCCESS;
    return Append(Destination, Source->Buffer, Source->Length);
}

// Truncates silently when the destination is too small, so callers that care must compare the
// lengths. A null source empties the string but keeps its buffer and capacity.
VOID RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString) {
    if (!SourceString) {
        DestinationString->Length = 0;
        return;
    }
    USHORT n = std::min(SourceString->Length, DestinationString->MaximumLength);
    // An odd MaximumLength must not leave half a character: with 10 source bytes and a capacity of
    // 7, n goes from 7 to 6 and no terminator fits.
    n &= ~USHORT(1);
    memmove(DestinationString->Buffer, SourceString->Buffer, n);
    DestinationString->Length = n;
    if (n + sizeof(WCHAR) <= DestinationString->MaximumLength)
        DestinationString->Buffer[n / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String) {
    if (Base == 0) Base = 10;
    if (Base != 2 && Base != 8 && Base != 10 && Base != 16) return STATUS_INVALID_PARAMETER;
    // Base 2 needs the most room, 32 digits for a ULONG.
    char digits[40];
    int n = 0;
    // Digits come out lowest first: 26 in base 16 gives 'A' then '1', and the copy below reverses
    // them to "1A". Testing at the end makes zero produce "0".
    do {
        ULONG d = Value % Base;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        Value /= Base;
    } while (Value);
    // Tested before any write, so a short buffer keeps its old contents. Only the digits must fit;
    // the terminator is optional.
    if (ULONG(n) * sizeof(WCHAR) > String->MaximumLength) return STATUS_BUFFER_OVERFLOW;
    for (int i = 0; i < n; ++i) String->Buffer[i] = static_cast<WCHAR>(digits[n - 1 - i]);
    String->Length = static_cast<USHORT>(n * sizeof(WCHAR));
    if (String->Length + sizeof(WCHAR) <= String->MaximumLength) String->Buffer[n] = 0;
    return STATUS_SUCCESS;
}

// Parses as far as the digits go and succeeds even if there are none, giving 0. Thus "12abc" in
// base 10 gives 12, and success does not prove that the whole string was a number.
NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING String, ULONG Base, PULONG Value) {
    const WCHAR* p = String->Buffer;
    // The end comes from Length, so the text needs no terminator.
    const WCHAR* end = p + String->Length / sizeof(WCHAR);
    while (p < end && *p <= ' ') ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    // A prefix is recognised only when the base is 0. "0x1F" then gives 31, but with Base 16
    // passed in, parsing stops at 'x' and gives 0. A plain leading zero does not mean octal: "010"
    // is ten.
    if (Base == 0) {
        Base = 10;
        if (end - p >= 2 && p[0] == '0') {
            if (p[1] == 'x' || p[1] == 'X')
                Base = 16, p += 2;
            else if (p[1] == 'o' || p[1] == 'O')
                Base = 8, p += 2;
            else if (p[1] == 'b' || p[1] == 'B')
                Base = 2, p += 2;
        }
    } else if (Base != 2 && Base != 8 && Base != 10 && Base != 16) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!Value) return STATUS_ACCESS_VIOLATION;
    ULONG result = 0;
    for (; p < end; ++p) {
        WCHAR c = *p;
        ULONG d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Ends the number at a digit too large for the base, such as '8' in base 8.
        if (d >= Base) break;
        // Unsigned arithmetic wraps modulo 2^32 without an error. The sign is applied afterwards
        // the same way, so "-5" is stored as 0xFFFFFFFB.
        result = result * Base + d;
    }
    *Value = negative ? 0u - result : result;
    return STATUS_SUCCESS;
}

// Orders by code unit value, not by language rules. The first difference decides; if one string is
// a prefix of the other, the shorter sorts first, so "ab" against "abc" gives -1.
LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2,
                             BOOLEAN CaseInSensitive) {
    size_t n1 = String1->Length / sizeof(WCHAR), n2 = String2->Length / sizeof(WCHAR);
    for (size_t i = 0; i < std::min(n1, n2); ++i) {
        WCHAR a = String1->Buffer[i], b = String2->Buffer[i];
        if (CaseInSensitive) a = text::FoldUpper(a), b = text::FoldUpper(b);
        if (a != b) return LONG(a) - LONG(b);
    }
    return LONG(n1) - LONG(n2);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2,
                              BOOLEAN CaseInSensitive) {
    // Unequal lengths settle the answer without reading the text. This holds with case ignored
    // too, because folding replaces one unit by one unit.
    return String1->Length == String2->Length &&
           RtlCompareUnicodeString(String1, String2, CaseInSensitive) == 0;
}

// Adds no terminator, even when it allocates, so the result must be read by Length. Source and
// destination may be the same string, as each unit is read before its place is written.
NTSTATUS RtlUpcaseUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString,
                                BOOLEAN AllocateDestinationString) {
    if (AllocateDestinationString) {
        DestinationString->MaximumLength = SourceString->Length;
        // An empty source still asks for one byte, so the request is never for zero bytes.
        DestinationString->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(
            PagedPool, SourceString->Length ? SourceString->Length : 1, 'rtsU'));
        if (!DestinationString->Buffer) return STATUS_NO_MEMORY;
    } else if (SourceString->Length > DestinationString->MaximumLength) {
        return STATUS_BUFFER_OVERFLOW;
    }
    for (size_t i = 0; i < SourceString->Length / sizeof(WCHAR); ++i)
        DestinationString->Buffer[i] = text::FoldUpper(SourceString->Buffer[i]);
    DestinationString->Length = SourceString->Length;
    return STATUS_SUCCESS;
}

// For buffers that came from pool, such as those the conversions allocate. Clearing the fields
// makes a second call on the same string harmless.
VOID RtlFreeUnicodeString(PUNICODE_STRING UnicodeString) {
    if (UnicodeString->Buffer) ExFreePool(UnicodeString->Buffer);
    UnicodeString->Buffer = nullptr;
    UnicodeString->Length = UnicodeString->MaximumLength = 0;
}

VOID RtlFreeAnsiString(PANSI_STRING AnsiString) {
    if (AnsiString->Buffer) ExFreePool(AnsiString->Buffer);
    AnsiString->Buffer = nullptr;
    AnsiString->Length = AnsiString->MaximumLength = 0;
}

// Converts into a temporary first, since the size needed is known only from the converted text.
// Three ASCII characters need 6 bytes, and an allocated buffer gets 8 to hold the terminator.
NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString, PCANSI_STRING SourceString,
                                      BOOLEAN AllocateDestinationString) {
    std::u16string wide =
        text::AnsiToWide(std::string_view(SourceString->Buffer, SourceString->Length));
    size_t bytes = wide.size() * sizeof(WCHAR);
    // Keeps the text plus terminator within 16 bits, before the casts below could cut the size
    // short.
    if (bytes + sizeof(WCHAR) > 0xFFFE) return STATUS_INVALID_PARAMETER_2;
    if (AllocateDestinationString) {
        DestinationString->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
        DestinationString->Buffer = static_cast<PWSTR>(
            ExAllocatePoolWithTag(PagedPool, DestinationString->MaximumLength, 'rtsU'));
        if (!DestinationString->Buffer) return STATUS_NO_MEMORY;
    } else if (bytes > DestinationString->MaximumLength) {
        return STATUS_BUFFER_OVERFLOW;
    }
    memcpy(DestinationString->Buffer, wide.data(), bytes);
    DestinationString->Length = static_cast<USHORT>(bytes);
    if (bytes + sizeof(WCHAR) <= DestinationString->MaximumLength)
        DestinationString->Buffer[wide.size()] = 0;
    return STATUS_SUCCESS;
}

// The ANSI size is taken from the converted string because one wide character may need more than
// one byte. A null source converts as empty text through WideOf.
NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING DestinationString, PCUNICODE_STRING SourceString,
                                      BOOLEAN AllocateDestinationString) {
    std::string ansi = text::WideToAnsi(WideOf(SourceString));
    if (AllocateDestinationString) {
        DestinationString->MaximumLength = static_cast<USHORT>(ansi.size() + 1);
        DestinationString->Buffer = static_cast<PCHAR>(
            ExAllocatePoolWithTag(PagedPool, DestinationString->MaximumLength, 'rtsA'));
        if (!DestinationString->Buffer) return STATUS_NO_MEMORY;
    } else if (ansi.size() > DestinationString->MaximumLength) {
        return STATUS_BUFFER_OVERFLOW;
    }
    memcpy(DestinationString->Buffer, ansi.data(), ansi.size());
    DestinationString->Length = static_cast<USHORT>(ansi.size());
    // Strictly less leaves one byte for the terminator; text that fills the buffer exactly goes
    // without.
    if (ansi.size() < DestinationString->MaximumLength) DestinationString->Buffer[ansi.size()] = 0;
    return STATUS_SUCCESS;
}

// The C formats, plus the kernel's %ws/%ls (wide string) and %wZ (UNICODE_STRING*).
ULONG DbgPrint(PCSTR Format, ...) {
    // Walks the format once, splitting each conversion into flags and width, size letters and a
    // final letter. Each argument must be fetched with the type the format names, or the later
    // ones are read wrongly.
    va_list args;
    va_start(args, Format);
    std::string out;
    for (const char* p = Format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* start = p++;
        while (*p && strchr("-+ #0", *p)) ++p;
        while (*p && (isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '*')) ++p;
        // Both wide string forms are handled before the size letters are consumed, since the loop
        // below would swallow the 'l' of %ls. Flags and width have no effect on them.
        if (*p == 'w' && p[1] == 'Z') {
            out += Utf8Of(va_arg(args, PUNICODE_STRING));
            ++p;
            continue;
        }
        if ((*p == 'w' || *p == 'l') && p[1] == 's') {
            out += Utf8Of(va_arg(args, PCWSTR));
            ++p;
            continue;
        }
        // Holds the '%', flags, width and precision but no size letters, which are put back in
        // standard form later: "%08lx" becomes "%08x" and "%I64x" becomes "%llx".
        std::string conversion(start, p - start);
        bool isLong = false, isLongLong = false;
        while (*p == 'l' || *p == 'h' || *p == 'I' || *p == 'z') {
            // The first 'l' only sets isLong; a second one finds it set and makes the value
            // 64-bit.
            if (*p == 'l') isLongLong = isLong, isLong = true;
            // Skips "I6" here and the '4' with the increment below.
            if (*p == 'I' && p[1] == '6' && p[2] == '4') isLongLong = true, p += 2;
            if (*p == 'z') isLongLong = true;
            ++p;
        }
        // The format ended inside a conversion; the text gathered so far is still printed.
        if (!*p) break;
        char buffer[128];
        char conv = *p;
        if (conversion.find('*') != std::string::npos) {
            out += conversion;  // widths from arguments are not used by drivers here
            continue;
        }
        if (conv == '%') {
            out += '%';
        } else if (strchr("diouxXc", conv)) {
            std::string f = conversion + (isLongLong ? "ll" : "") + conv;
            if (isLongLong)
                snprintf(buffer, sizeof buffer, f.c_str(), va_arg(args, long long));
            else
                snprintf(buffer, sizeof buffer, f.c_str(), va_arg(args, int));  // LONG is 32-bit
            out += buffer;
        } else if (conv == 'p') {
            snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*));
            out += buffer;
        } else if (conv == 's') {
            const char* s = va_arg(args, const char*);
            std::string f = conversion + "s";
            std::string text = text::AnsiToUtf8(s ? s : "(null)");
            // The extra 256 bytes leave room for padding when the width exceeds the text. snprintf
            // cuts off anything longer.
            std::vector<char> wide(text.size() + 256);
            snprintf(wide.data(), wide.size(), f.c_str(), text.c_str());
            out += wide.data();
        } else if (strchr("eEfgG", conv)) {
            // A float argument arrives as double through the variable list, so one type serves all
            // these letters. Output beyond the 128-byte buffer is cut off.
            snprintf(buffer, sizeof buffer, (conversion + conv).c_str(), va_arg(args, double));
            out += buffer;
        }
    }
    va_end(args);
    debug::Output(out);
    return STATUS_SUCCESS;
}

}  // extern "C"
