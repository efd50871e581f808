// The kernel's registry functions over the machine's one registry: Zw* key handles, and the
// Rtl* helpers that drivers use to read and write values by path.
#include <cstring>

#include "kernel.h"
#include "zel/object.h"
#include "zel/registry.h"
#include "zel/text.h"

namespace zel::ntos {
namespace {

// Serves the NT registry calls from the machine's registry store. A KeyObject puts a store key id
// into the handle table; Zw* key calls turn a handle back into that id with KeyOf, call the store
// and translate its Win32 error with StatusOf. Query and enumerate calls build the NT record in a
// byte vector and leave size checks and truncation to CopyInfo. The Rtl* calls go through
// OpenRelative, work on key ids and create no handles; RtlQueryRegistryValues walks the driver's
// table, handing stored or default values to Deliver, which converts strings and calls a routine
// or fills a buffer.
class KeyObject : public KObject {
  public:
    explicit KeyObject(reg::KeyId id) : id(id) {}
    const char* TypeName() const override { return "Key"; }
    reg::KeyId id;
};

// The mapping is shared by the store calls here, so ERROR_ACCESS_DENIED comes out as
// STATUS_CANNOT_DELETE whatever the operation was. ERROR_NO_MORE_ITEMS becomes
// STATUS_NO_MORE_ENTRIES, which ends a driver's enumeration loop, and an unlisted error becomes
// STATUS_UNSUCCESSFUL.
NTSTATUS StatusOf(LONG error) {
    switch (error) {
        case ERROR_SUCCESS:
            return STATUS_SUCCESS;
        case ERROR_FILE_NOT_FOUND:
            return STATUS_OBJECT_NAME_NOT_FOUND;
        case ERROR_KEY_DELETED:
            return STATUS_KEY_DELETED;
        case ERROR_ACCESS_DENIED:
            return STATUS_CANNOT_DELETE;
        case ERROR_CHILD_MUST_BE_VOLATILE:
            return STATUS_CHILD_MUST_BE_VOLATILE;
        case ERROR_NO_MORE_ITEMS:
            return STATUS_NO_MORE_ENTRIES;
        case ERROR_BAD_PATHNAME:
            return STATUS_OBJECT_PATH_SYNTAX_BAD;
        case ERROR_INVALID_HANDLE:
            return STATUS_INVALID_HANDLE;
        case ERROR_NOT_ENOUGH_MEMORY:
            return STATUS_INSUFFICIENT_RESOURCES;
        default:
            return STATUS_UNSUCCESSFUL;
    }
}

// Null when the handle does not name an open key, which callers report as STATUS_INVALID_HANDLE.
// The shared pointer keeps the object alive for the call even if the handle is closed meanwhile.
std::shared_ptr<KeyObject> KeyOf(HANDLE handle) {
    return HandleTable::Get().LookupAs<KeyObject>(handle);
}

// Resolves object attributes to a base key and a path below it.
NTSTATUS Split(POBJECT_ATTRIBUTES attributes, reg::KeyId* base, std::string* path) {
    if (!attributes || !attributes->ObjectName) return STATUS_INVALID_PARAMETER;
    std::string name = Utf8Of(attributes->ObjectName);
    if (attributes->RootDirectory) {
        auto root = KeyOf(attributes->RootDirectory);
        if (!root) return STATUS_INVALID_HANDLE;
        // With a root directory the name is relative: a leading backslash is an error, and an
        // empty name is accepted and gives an empty path.
        if (!name.empty() && name[0] == '\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
        *base = root->id;
        *path = name;
        return STATUS_SUCCESS;
    }
    if (name.empty() || name[0] != '\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    if (!reg::SplitFullName(name, base, path)) return STATUS_OBJECT_NAME_NOT_FOUND;
    return STATUS_SUCCESS;
}

HANDLE NewHandle(reg::KeyId id) {
    return HandleTable::Get().Insert(std::make_shared<KeyObject>(id));
}

// Copies an information record: the fixed part must fit, the rest is cut with
// STATUS_BUFFER_OVERFLOW.
NTSTATUS CopyInfo(const std::vector<uint8_t>& record, size_t fixed, PVOID out, ULONG length,
                  PULONG resultLength) {
    // Stored before any check, so that a caller whose buffer was too small learns the size to
    // allocate.
    if (resultLength) *resultLength = static_cast<ULONG>(record.size());
    if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
    if (!out) return STATUS_ACCESS_VIOLATION;
    // For a record of 22 bytes with a fixed part of 16, a length of 10 has already failed, 18
    // copies 18 bytes and returns STATUS_BUFFER_OVERFLOW, and 22 succeeds.
    memcpy(out, record.data(), std::min<size_t>(length, record.size()));
    return length < record.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

// Writes a field by byte offset; memcpy avoids alignment demands on the vector's storage. There is
// no bounds check, so the record must be resized first.
template <class T>
void Put(std::vector<uint8_t>& v, size_t offset, T value) {
    memcpy(v.data() + offset, &value, sizeof value);
}

std::string RelativeRoot(ULONG relativeTo) {
    switch (relativeTo) {
        case RTL_REGISTRY_SERVICES:
            return "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";
        case RTL_REGISTRY_CONTROL:
            return "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\";
        case RTL_REGISTRY_WINDOWS_NT:
            return "\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\";
        case RTL_REGISTRY_DEVICEMAP:
            return "\\Registry\\Machine\\Hardware\\DeviceMap\\";
        case RTL_REGISTRY_USER:
            return std::string("\\Registry\\User\\") + reg::kCurrentUserSid + "\\";
        default:
            return "";
    }
}

// The key an Rtl*Registry* call names.
NTSTATUS OpenRelative(ULONG relativeTo, PCWSTR path, bool create, reg::KeyId* key) {
    ULONG kind = relativeTo & ~RTL_REGISTRY_OPTIONAL;
    // In this mode the path argument carries a key handle instead of a string. It is tested before
    // the range check below, which the flag bit would fail.
    if (kind & RTL_REGISTRY_HANDLE) {
        auto k = KeyOf(const_cast<PWSTR>(path));
        if (!k) return STATUS_INVALID_HANDLE;
        *key = k->id;
        return STATUS_SUCCESS;
    }
    if (kind >= RTL_REGISTRY_MAXIMUM) return STATUS_INVALID_PARAMETER;
    std::string name = Utf8Of(path);
    // RTL_REGISTRY_SERVICES with Foo\Parameters becomes
    // \Registry\Machine\System\CurrentControlSet\Services\Foo\Parameters; an absolute path is used
    // as given.
    if (kind != RTL_REGISTRY_ABSOLUTE) name = RelativeRoot(kind) + name;
    reg::KeyId base;
    std::string below;
    if (!reg::SplitFullName(name, &base, &below)) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (create) {
        bool created;
        return StatusOf(reg::Registry().CreateKey(base, below, false, key, &created));
    }
    return StatusOf(reg::Registry().OpenKey(base, below, key));
}

// Replaces %SystemRoot% and %WinDir%, in any letter case, and leaves other names as they are.
// %SystemRoot%\inf becomes C:\WINDOWS\inf.
std::u16string ExpandEnvironment(const std::u16string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        size_t end;
        if (s[i] == '%' && (end = s.find('%', i + 1)) != std::u16string::npos) {
            std::string var = text::FoldUpperUtf8(text::WideToUtf8(s.substr(i + 1, end - i - 1)));
            if (var == "SYSTEMROOT" || var == "WINDIR") {
                out += u"C:\\WINDOWS";
                i = end;
                continue;
            }
        }
        // After an unknown name just the opening percent sign is copied and scanning goes on
        // behind it, so its closing sign can open the next one: %A%windir% gives %AC:\WINDOWS.
        out += s[i];
    }
    return out;
}

// Stores a value into a DIRECT table entry's EntryContext.
NTSTATUS StoreDirect(PRTL_QUERY_REGISTRY_TABLE entry, ULONG type, const void* data, ULONG length) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        auto* s = static_cast<PUNICODE_STRING>(entry->EntryContext);
        // A null Buffer asks for one to be allocated from paged pool, and it then belongs to the
        // driver. A Buffer that is present must hold the whole value including its terminator,
        // since strings are not cut.
        if (!s->Buffer) {
            s->Buffer =
                static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, length ? length : 2, 'vgeR'));
            if (!s->Buffer) return STATUS_NO_MEMORY;
            s->MaximumLength = static_cast<USHORT>(length);
        } else if (length > s->MaximumLength) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        memcpy(s->Buffer, data, length);
        // Length leaves out trailing nulls while the copied bytes keep them: abc with its
        // terminator copies 8 bytes and sets Length to 6.
        ULONG chars = length / sizeof(WCHAR);
        while (chars && s->Buffer[chars - 1] == 0) --chars;
        s->Length = static_cast<USHORT>(chars * sizeof(WCHAR));
        return STATUS_SUCCESS;
    }
    // Small values such as a REG_DWORD go straight to EntryContext with no size or type; a value
    // shorter than four bytes leaves the remaining ones untouched.
    if (length <= sizeof(ULONG)) {
        memcpy(entry->EntryContext, data, length);
        return STATUS_SUCCESS;
    }
    // Larger data: the first LONG gives the buffer size; negative means data only, else the
    // data follows its length and type.
    auto* head = static_cast<LONG*>(entry->EntryContext);
    LONG size = *head;
    if (size < 0) {
        // A first LONG of -16 allows up to 16 bytes of data. The copy overwrites that LONG, so the
        // driver must set it again before another query.
        if (ULONG(-size) < length) return STATUS_BUFFER_TOO_SMALL;
        memcpy(head, data, length);
    } else {
        if (ULONG(size) < length + 2 * sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
        reinterpret_cast<ULONG*>(head)[0] = length;
        reinterpret_cast<ULONG*>(head)[1] = type;
        memcpy(reinterpret_cast<ULONG*>(head) + 2, data, length);
    }
    return STATUS_SUCCESS;
}

// Hands one value to a table entry: to its routine (strings of a REG_MULTI_SZ one by one and
// REG_EXPAND_SZ expanded, unless NOEXPAND) or into its direct buffer.
NTSTATUS Deliver(PRTL_QUERY_REGISTRY_TABLE entry, std::u16string name, ULONG type,
                 std::vector<uint8_t> data, PVOID context) {
    bool expand = !(entry->Flags & RTL_QUERY_REGISTRY_NOEXPAND);
    if (reg::IsStringType(type)) {
        // Strings are handed over with their terminator.
        if (data.size() % 2) data.push_back(0);
        // Checks both bytes of the last character, after the padding above has made the size even.
        // The bytes 41 00 become 41 00 00 00.
        if (data.size() < 2 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
            data.insert(data.end(), {0, 0});
    }
    if (expand && type == REG_EXPAND_SZ) {
        // c_str() ends the text at its first null, so the old terminator does not end up inside
        // the expanded string; a new one is appended below and the type becomes REG_SZ, which the
        // receiver sees.
        std::u16string s = ExpandEnvironment(reg::BytesToWide(data).c_str());
        data = reg::WideBytes(s);
        data.insert(data.end(), {0, 0});
        type = REG_SZ;
    }
    if (entry->Flags & RTL_QUERY_REGISTRY_DIRECT)
        return StoreDirect(entry, type, data.data(), static_cast<ULONG>(data.size()));
    if (expand && type == REG_MULTI_SZ) {
        std::u16string all = reg::BytesToWide(data);
        // An empty string ends the list. For a, null, bc, null, null the routine is called with 4
        // bytes at position 0 and 6 bytes at position 2; a failing status stops the rest.
        for (size_t pos = 0; pos < all.size() && all[pos];) {
            std::u16string item = all.c_str() + pos;
            std::u16string copy = item;
            NTSTATUS status = entry->QueryRoutine(name.data(), REG_SZ, copy.data(),
                                                  static_cast<ULONG>((item.size() + 1) * 2),
                                                  context, entry->EntryContext);
            if (!NT_SUCCESS(status)) return status;
            pos += item.size() + 1;
        }
        return STATUS_SUCCESS;
    }
    return entry->QueryRoutine(name.empty() ? nullptr : name.data(), type,
                               data.empty() ? nullptr : data.data(),
                               static_cast<ULONG>(data.size()), context, entry->EntryContext);
}

}  // namespace
}  // namespace zel::ntos

using namespace zel;
using namespace zel::ntos;

extern "C" {

NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES ObjectAttributes) {
    if (!KeyHandle) return STATUS_ACCESS_VIOLATION;
    reg::KeyId base, key;
    std::string path;
    NTSTATUS status = Split(ObjectAttributes, &base, &path);
    if (NT_SUCCESS(status)) status = StatusOf(reg::Registry().OpenKey(base, path, &key));
    if (!NT_SUCCESS(status)) return status;
    *KeyHandle = NewHandle(key);
    return STATUS_SUCCESS;
}

NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES ObjectAttributes, ULONG,
                     PUNICODE_STRING, ULONG CreateOptions, PULONG Disposition) {
    if (!KeyHandle) return STATUS_ACCESS_VIOLATION;
    reg::KeyId base, key;
    std::string path;
    NTSTATUS status = Split(ObjectAttributes, &base, &path);
    if (!NT_SUCCESS(status)) return status;
    // Only the last component is created, as NT does: a missing parent fails.
    auto slash = path.find_last_of('\\');
    // For A\B\C the key A\B is opened and becomes the base, leaving C to create. A path without a
    // backslash is created directly below the base.
    if (slash != std::string::npos) {
        reg::KeyId parent;
        status = StatusOf(reg::Registry().OpenKey(base, path.substr(0, slash), &parent));
        if (!NT_SUCCESS(status)) return status;
        base = parent;
        path = path.substr(slash + 1);
    }
    bool created = false;
    status = StatusOf(reg::Registry().CreateKey(
        base, path, (CreateOptions & REG_OPTION_VOLATILE) != 0, &key, &created));
    if (!NT_SUCCESS(status)) return status;
    if (Disposition) *Disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *KeyHandle = NewHandle(key);
    return STATUS_SUCCESS;
}

// Deletes the key but leaves the handle in the table; it must still be closed with ZwClose.
NTSTATUS ZwDeleteKey(HANDLE KeyHandle) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    return StatusOf(reg::Registry().DeleteKey(key->id));
}

// Not limited to keys: it closes whatever object the handle names in the shared handle table.
NTSTATUS ZwClose(HANDLE Handle) {
    return HandleTable::Get().Close(Handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

NTSTATUS ZwEnumerateKey(HANDLE KeyHandle, ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass,
                        PVOID KeyInformation, ULONG Length, PULONG ResultLength) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    std::string name;
    int64_t lastWrite = 0;
    NTSTATUS status = StatusOf(reg::Registry().EnumKey(key->id, Index, &name, &lastWrite));
    if (!NT_SUCCESS(status)) return status;
    std::u16string wide = text::Utf8ToWide(name);
    ULONG nameBytes = static_cast<ULONG>(wide.size() * 2);
    std::vector<uint8_t> record;
    size_t fixed;
    if (KeyInformationClass == KeyBasicInformation) {
        fixed = offsetof(KEY_BASIC_INFORMATION, Name);
        // resize zero-fills, so fields not written below, such as TitleIndex, read as 0.
        record.resize(fixed + nameBytes);
        Put<LONGLONG>(record, offsetof(KEY_BASIC_INFORMATION, LastWriteTime), lastWrite);
        Put<ULONG>(record, offsetof(KEY_BASIC_INFORMATION, NameLength), nameBytes);
    } else if (KeyInformationClass == KeyNodeInformation) {
        fixed = offsetof(KEY_NODE_INFORMATION, Name);
        record.resize(fixed + nameBytes);
        Put<LONGLONG>(record, offsetof(KEY_NODE_INFORMATION, LastWriteTime), lastWrite);
        // An offset of all ones tells that there is no class string; ClassLength stays 0.
        Put<ULONG>(record, offsetof(KEY_NODE_INFORMATION, ClassOffset), 0xFFFFFFFF);
        Put<ULONG>(record, offsetof(KEY_NODE_INFORMATION, NameLength), nameBytes);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    memcpy(record.data() + fixed, wide.data(), nameBytes);
    return CopyInfo(record, fixed, KeyInformation, Length, ResultLength);
}

NTSTATUS ZwQueryKey(HANDLE KeyHandle, KEY_INFORMATION_CLASS KeyInformationClass,
                    PVOID KeyInformation, ULONG Length, PULONG ResultLength) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    reg::KeyInfo info;
    NTSTATUS status = StatusOf(reg::Registry().QueryInfo(key->id, &info));
    if (!NT_SUCCESS(status)) return status;
    if (KeyInformationClass != KeyFullInformation) {
        std::string name;
        reg::Registry().KeyName(key->id, &name);
        std::u16string wide = text::Utf8ToWide(name);
        std::vector<uint8_t> record(offsetof(KEY_BASIC_INFORMATION, Name) + wide.size() * 2);
        Put<LONGLONG>(record, 0, info.lastWrite);
        Put<ULONG>(record, offsetof(KEY_BASIC_INFORMATION, NameLength), ULONG(wide.size() * 2));
        memcpy(record.data() + offsetof(KEY_BASIC_INFORMATION, Name), wide.data(), wide.size() * 2);
        return CopyInfo(record, offsetof(KEY_BASIC_INFORMATION, Name), KeyInformation, Length,
                        ResultLength);
    }
    // The record stops where a class string would begin and is passed as fixed in its entirety, so
    // a short buffer gets STATUS_BUFFER_TOO_SMALL and no partial copy.
    std::vector<uint8_t> record(offsetof(KEY_FULL_INFORMATION, Class));
    Put<LONGLONG>(record, 0, info.lastWrite);
    Put<ULONG>(record, offsetof(KEY_FULL_INFORMATION, ClassOffset), 0xFFFFFFFF);
    Put<ULONG>(record, offsetof(KEY_FULL_INFORMATION, SubKeys), info.subKeys);
    // The store counts name lengths in characters and NT in bytes, hence the doubling here and for
    // value names; the data length is not doubled.
    Put<ULONG>(record, offsetof(KEY_FULL_INFORMATION, MaxNameLen), info.maxSubKeyLen * 2);
    Put<ULONG>(record, offsetof(KEY_FULL_INFORMATION, Values), info.values);
    Put<ULONG>(record, offsetof(KEY_FULL_INFORMATION, MaxValueNameLen), info.maxValueNameLen * 2);
    Put<ULONG>(record, offsetof(KEY_FULL_INFORMATION, MaxValueDataLen), info.maxValueData);
    return CopyInfo(record, record.size(), KeyInformation, Length, ResultLength);
}

// Builds the record for both value calls. An unsupported class returns before CopyInfo, so
// resultLength is then left untouched.
static NTSTATUS ValueRecord(const std::u16string& name, DWORD type,
                            const std::vector<uint8_t>& data, KEY_VALUE_INFORMATION_CLASS cls,
                            PVOID out, ULONG length, PULONG resultLength) {
    std::vector<uint8_t> record;
    size_t fixed;
    ULONG nameBytes = static_cast<ULONG>(name.size() * 2);
    switch (cls) {
        case KeyValueBasicInformation:
            fixed = offsetof(KEY_VALUE_BASIC_INFORMATION, Name);
            record.resize(fixed + nameBytes);
            Put<ULONG>(record, offsetof(KEY_VALUE_BASIC_INFORMATION, Type), type);
            Put<ULONG>(record, offsetof(KEY_VALUE_BASIC_INFORMATION, NameLength), nameBytes);
            memcpy(record.data() + fixed, name.data(), nameBytes);
            break;
        case KeyValueFullInformation: {
            fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
            // Rounds the end of the name up to a multiple of 4 so that the data is aligned. With a
            // fixed part of 20 and a 10-byte name, 30 becomes 32, and the two gap bytes are zero.
            ULONG dataOffset = static_cast<ULONG>((fixed + nameBytes + 3) & ~size_t(3));
            record.resize(dataOffset + data.size());
            Put<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, Type), type);
            Put<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, DataOffset), dataOffset);
            Put<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, DataLength),
                       ULONG(data.size()));
            Put<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, NameLength), nameBytes);
            memcpy(record.data() + fixed, name.data(), nameBytes);
            if (!data.empty()) memcpy(record.data() + dataOffset, data.data(), data.size());
            break;
        }
        case KeyValuePartialInformation:
            // This record has no name, so a REG_DWORD needs just the 12 fixed bytes plus 4.
            fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
            record.resize(fixed + data.size());
            Put<ULONG>(record, offsetof(KEY_VALUE_PARTIAL_INFORMATION, Type), type);
            Put<ULONG>(record, offsetof(KEY_VALUE_PARTIAL_INFORMATION, DataLength),
                       ULONG(data.size()));
            if (!data.empty()) memcpy(record.data() + fixed, data.data(), data.size());
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    return CopyInfo(record, fixed, out, length, resultLength);
}

NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                         PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    DWORD type;
    std::vector<uint8_t> data;
    NTSTATUS status =
        StatusOf(reg::Registry().QueryValue(key->id, Utf8Of(ValueName), &type, &data));
    if (!NT_SUCCESS(status)) return status;
    // The name in the record is the caller's spelling, while ZwEnumerateValueKey reports the one
    // the store returns.
    return ValueRecord(WideOf(ValueName), type, data, KeyValueInformationClass, KeyValueInformation,
                       Length, ResultLength);
}

NTSTATUS ZwEnumerateValueKey(HANDLE KeyHandle, ULONG Index,
                             KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                             PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    reg::Value value;
    NTSTATUS status = StatusOf(reg::Registry().EnumValue(key->id, Index, &value));
    if (!NT_SUCCESS(status)) return status;
    return ValueRecord(text::Utf8ToWide(value.name), value.type, value.data,
                       KeyValueInformationClass, KeyValueInformation, Length, ResultLength);
}

NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG, ULONG Type, PVOID Data,
                       ULONG DataSize) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    // A size of 0 stores an empty value and skips the check, so Data may then be null.
    if (DataSize && !IsMapped(Data, DataSize)) return STATUS_ACCESS_VIOLATION;
    auto* bytes = static_cast<const uint8_t*>(Data);
    return StatusOf(reg::Registry().SetValue(key->id, Utf8Of(ValueName), Type,
                                             std::span<const uint8_t>(bytes, DataSize)));
}

NTSTATUS ZwDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName) {
    auto key = KeyOf(KeyHandle);
    if (!key) return STATUS_INVALID_HANDLE;
    return StatusOf(reg::Registry().DeleteValue(key->id, Utf8Of(ValueName)));
}

// Works through the table in order and stops at the first failure, so entries before it have
// already been delivered. A named entry without a routine needs the DIRECT or SUBKEY flag, since
// Deliver would otherwise call a null routine.
NTSTATUS RtlQueryRegistryValues(ULONG RelativeTo, PCWSTR Path, PRTL_QUERY_REGISTRY_TABLE QueryTable,
                                PVOID Context, PVOID) {
    reg::KeyId top;
    NTSTATUS status = OpenRelative(RelativeTo, Path, false, &top);
    if (!NT_SUCCESS(status)) return status;
    auto& store = reg::Registry();
    reg::KeyId current = top;
    for (auto* entry = QueryTable; entry->QueryRoutine || entry->Name; ++entry) {
        if (entry->Flags & RTL_QUERY_REGISTRY_TOPKEY) current = top;
        if (entry->Flags & RTL_QUERY_REGISTRY_SUBKEY) {
            reg::KeyId sub;
            // The subkey is looked up below top, not below the current key, so two such entries
            // name siblings. It stays current for the entries that follow until another SUBKEY or
            // a TOPKEY entry.
            status = StatusOf(store.OpenKey(top, Utf8Of(entry->Name), &sub));
            if (!NT_SUCCESS(status)) return status;
            current = sub;
            if (!entry->QueryRoutine) continue;
        }
        // QueryRoutine is non-null inside this branch: a nameless entry passed the loop test
        // because of it, and a subkey entry without one has already continued.
        if (!entry->Name || (entry->Flags & RTL_QUERY_REGISTRY_SUBKEY)) {
            if (entry->Flags & RTL_QUERY_REGISTRY_DIRECT) return STATUS_INVALID_PARAMETER;
            if (entry->Flags & RTL_QUERY_REGISTRY_NOVALUE) {
                status = entry->QueryRoutine(nullptr, REG_NONE, nullptr, 0, Context,
                                             entry->EntryContext);
                if (!NT_SUCCESS(status)) return status;
                continue;
            }
            // Every value of the key.
            std::vector<reg::Value> values;
            reg::Value v;
            // Values are gathered before the first is delivered because the deletes below, or the
            // routine itself, could shift the indexes and make the loop skip some.
            for (DWORD i = 0; store.EnumValue(current, i, &v) == ERROR_SUCCESS; ++i)
                values.push_back(v);
            for (auto& value : values) {
                status =
                    Deliver(entry, text::Utf8ToWide(value.name), value.type, value.data, Context);
                if (!NT_SUCCESS(status)) return status;
                // Deleted after a successful delivery, so a value the routine rejected is kept.
                if (entry->Flags & RTL_QUERY_REGISTRY_DELETE)
                    store.DeleteValue(current, value.name);
            }
            continue;
        }
        std::string name = Utf8Of(entry->Name);
        DWORD type;
        std::vector<uint8_t> data;
        LONG error = store.QueryValue(current, name, &type, &data);
        if (error == ERROR_SUCCESS) {
            status = Deliver(entry, entry->Name, type, std::move(data), Context);
            if (!NT_SUCCESS(status)) return status;
            if (entry->Flags & RTL_QUERY_REGISTRY_DELETE) store.DeleteValue(current, name);
            continue;
        }
        // Only a missing value can be replaced by a default; another error ends the call.
        if (error != ERROR_FILE_NOT_FOUND) return StatusOf(error);
        if (entry->Flags & RTL_QUERY_REGISTRY_REQUIRED) return STATUS_OBJECT_NAME_NOT_FOUND;
        // With no default type the entry is passed over, and whatever the driver preset in
        // EntryContext remains.
        if (entry->DefaultType == REG_NONE) continue;
        // The default stands in for the missing value; a string default of length 0 is measured.
        ULONG length = entry->DefaultLength;
        if (length == 0 && reg::IsStringType(entry->DefaultType) && entry->DefaultData) {
            auto* s = static_cast<const char16_t*>(entry->DefaultData);
            // Finds the pair of nulls that ends the list. For a, null, b, null, null the loop
            // stops at n = 3, and (3 + 2) * 2 gives 10 bytes, both nulls included.
            if (entry->DefaultType == REG_MULTI_SZ) {
                size_t n = 0;
                while (s[n] || s[n + 1]) ++n;
                length = static_cast<ULONG>((n + 2) * 2);
            } else {
                length = static_cast<ULONG>((text::WideLength(s) + 1) * 2);
            }
        }
        auto* bytes = static_cast<const uint8_t*>(entry->DefaultData);
        std::vector<uint8_t> fallback(bytes, bytes ? bytes + length : bytes);
        // The default takes the same path as a stored value, so it is expanded, split or stored
        // directly by the same flags.
        status = Deliver(entry, entry->Name, entry->DefaultType, std::move(fallback), Context);
        if (!NT_SUCCESS(status)) return status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS RtlWriteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName, ULONG ValueType,
                               PVOID ValueData, ULONG ValueLength) {
    reg::KeyId key;
    // Passing false means the key must exist; the call can add a value but not the key.
    NTSTATUS status = OpenRelative(RelativeTo, Path, false, &key);
    if (!NT_SUCCESS(status)) return status;
    auto* bytes = static_cast<const uint8_t*>(ValueData);
    return StatusOf(reg::Registry().SetValue(key, Utf8Of(ValueName), ValueType,
                                             std::span<const uint8_t>(bytes, ValueLength)));
}

NTSTATUS RtlDeleteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName) {
    reg::KeyId key;
    NTSTATUS status = OpenRelative(RelativeTo, Path, false, &key);
    if (!NT_SUCCESS(status)) return status;
    return StatusOf(reg::Registry().DeleteValue(key, Utf8Of(ValueName)));
}

// Success means the key exists. No handle is made, so there is nothing to close.
NTSTATUS RtlCheckRegistryKey(ULONG RelativeTo, PWSTR Path) {
    reg::KeyId key;
    return OpenRelative(RelativeTo, Path, false, &key);
}

NTSTATUS RtlCreateRegistryKey(ULONG RelativeTo, PWSTR Path) {
    reg::KeyId key;
    return OpenRelative(RelativeTo, Path, true, &key);
}

}  // extern "C"
