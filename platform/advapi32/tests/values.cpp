/*
 * Checks the registry value functions in their A and W forms against each other, with strings
 * stored as UTF-16 and converted for A callers. The tests share the key from TestKey, write values
 * through one form and read them through either, comparing raw bytes and the sizes reported. The
 * enumeration and key information tests expect exact names and counts, so they need that key to
 * start without other values or subkeys.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the bytes as they lie in memory, two for each unit. A terminator is included only if the
// view has one, so callers build strings with an explicit length to keep embedded zeros.
Bytes Wide(std::u16string_view s) {
    Bytes out(s.size() * 2);
    std::memcpy(out.data(), s.data(), out.size());
    return out;
}
Bytes Ansi(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Opens the key if it exists and creates it if not. The caller closes it.
HKEY TestKey() {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Values", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    return key;
}

struct TypeCase {
    const char16_t* name;
    DWORD type;
    Bytes stored;    // set through the W function, read back by it
    Bytes readAnsi;  // what the A function reads
};

TEST(Values, QuerySizesForEveryTypeInAAndW) {
    const TypeCase cases[] = {
        {u"sz", REG_SZ, Wide(std::u16string(u"ab\u00e9\0", 4)), Ansi(std::string("ab\xe9\0", 4))},
        {u"expand", REG_EXPAND_SZ, Wide(std::u16string(u"%X%\0", 4)),
         Ansi(std::string("%X%\0", 4))},
        {u"multi", REG_MULTI_SZ, Wide(std::u16string(u"a\0bc\0\0", 6)),
         Ansi(std::string("a\0bc\0\0", 6))},
        {u"dword", REG_DWORD, {10, 0, 0, 0}, {10, 0, 0, 0}},
        {u"big", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 10}, {0, 0, 0, 10}},
        {u"binary", REG_BINARY, {1, 2, 3}, {1, 2, 3}},
        {u"none", REG_NONE, {}, {}},
    };
    HKEY key = TestKey();
    for (const auto& c : cases) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, c.name, 0, c.type, c.stored.data(),
                                                static_cast<DWORD>(c.stored.size())));
    }
    for (const auto& c : cases) {
        // Narrows unit by unit, which is enough because the names in the table are plain ASCII.
        std::string nameA(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        for (bool ansi : {false, true}) {
            SCOPED_TRACE(nameA + (ansi ? " A" : " W"));
            const Bytes& expected = ansi ? c.readAnsi : c.stored;
            auto query = [&](LPDWORD type, LPBYTE data, LPDWORD size) {
                return ansi ? RegQueryValueExA(key, nameA.c_str(), nullptr, type, data, size)
                            : RegQueryValueExW(key, c.name, nullptr, type, data, size);
            };
            // 99 is not a type in the table. Starting from 0 would hide a type that was not
            // written, as REG_NONE is 0.
            DWORD type = 99, size = 0;
            ASSERT_EQ(ERROR_SUCCESS, query(&type, nullptr, &size));
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(expected.size(), size);

            Bytes buffer(expected.size() + 4, 0xCC);
            // An empty value has no smaller buffer to try, and size() - 1 would wrap round to a
            // huge number.
            if (!expected.empty()) {
                // One byte short: the call must fail and still report the full size, so that a
                // caller can allocate and retry.
                size = static_cast<DWORD>(expected.size() - 1);
                EXPECT_EQ(ERROR_MORE_DATA, query(nullptr, buffer.data(), &size));
                EXPECT_EQ(expected.size(), size);
            }
            // An exact fit is enough. The A form may not ask for room beyond the bytes it counts.
            size = static_cast<DWORD>(expected.size());
            ASSERT_EQ(ERROR_SUCCESS, query(&type, buffer.data(), &size));
            EXPECT_EQ(expected.size(), size);
            EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + size));
        }
    }
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExW(key, u"absent", nullptr, nullptr, nullptr, &size));
    // Value names ignore case.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "DWORD", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

TEST(Values, StringTerminators) {
    HKEY key = TestKey();
    // The A form adds the terminator a caller left out.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "a", 0, REG_SZ, (const BYTE*)"abc", 3));
    Bytes buffer(16, 0xCC);
    DWORD size = 16;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"a", nullptr, nullptr, buffer.data(), &size));
    EXPECT_EQ(Wide(std::u16string(u"abc\0", 4)), Bytes(buffer.begin(), buffer.begin() + size));

    // The W form stores exactly what it is given; the A form reads it back terminated when
    // the buffer has room, without counting the terminator.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"w", 0, REG_SZ, (const BYTE*)u"abc", 6));
    size = 16;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"w", nullptr, nullptr, buffer.data(), &size));
    EXPECT_EQ(6u, size);
    // Wipes what the W query left, so a zero after "abc" must have been written by the A query.
    std::fill(buffer.begin(), buffer.end(), 0xCC);
    size = 16;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "w", nullptr, nullptr, buffer.data(), &size));
    // The count is 3, yet the comparison below needs a zero in the fourth byte.
    EXPECT_EQ(3u, size);
    EXPECT_STREQ("abc", reinterpret_cast<char*>(buffer.data()));
    RegCloseKey(key);
}

TEST(Values, ParameterErrors) {
    HKEY key = TestKey();
    DWORD reserved = 0, size = 4, value = 0;
    RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE*)&value, 4);
    // Each call breaks one rule: the reserved pointer must be null, a data buffer needs a size,
    // data of non-zero size needs a pointer, and RegSetValueA takes strings only.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegQueryValueExA(key, "v", &reserved, nullptr, (BYTE*)&value, &size));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegQueryValueExA(key, "v", nullptr, nullptr, (BYTE*)&value, nullptr));
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExA(key, "v", 0, REG_DWORD, nullptr, 4));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueA(key, nullptr, REG_DWORD, "x", 1));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "absent"));
    RegCloseKey(key);
}

TEST(Values, EnumerationKeepsCreationOrder) {
    HKEY key = TestKey();
    DWORD v = 1;
    for (const char* name : {"one", "Two", "three", "four"})
        RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&v, 4);
    // Resetting a value keeps its place and the case of its name; deleting closes the gap.
    RegSetValueExA(key, "ONE", 0, REG_SZ, (const BYTE*)"longer data", 12);
    RegDeleteValueA(key, "three");
    std::vector<std::string> names;
    char name[16];
    for (DWORD i = 0;; ++i) {
        // Set again on each pass, because the call replaces the capacity with the length of the
        // name.
        DWORD nameSize = sizeof name;
        LONG e = RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(ERROR_SUCCESS, e);
        names.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"one", "Two", "four"}), names);

    // Short name and data buffers.
    char16_t wname[8];
    // "one" needs four units with its terminator, so 3 is too small. With 4 the name fits and the
    // data becomes the short part, reported as 24 bytes.
    DWORD nameSize = 3, type = 0, dataSize = 4;
    BYTE data[32];
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumValueW(key, 0, wname, &nameSize, nullptr, nullptr, nullptr, nullptr));
    nameSize = 4;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumValueW(key, 0, wname, &nameSize, nullptr, &type, data, &dataSize));
    EXPECT_EQ(24u, dataSize);
    // Both sizes are input and output, so they are set again. Through A the same data needs just
    // 12 bytes, and the name length comes back as 3, without the terminator.
    nameSize = 4;
    dataSize = 12;
    ASSERT_EQ(ERROR_SUCCESS,
              RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, data, &dataSize));
    EXPECT_EQ(3u, nameSize);
    EXPECT_EQ(DWORD{REG_SZ}, type);
    EXPECT_EQ(12u, dataSize);
    EXPECT_STREQ("longer data", reinterpret_cast<char*>(data));
    RegCloseKey(key);
}

TEST(Values, QueryInfoKeyCountsAndLongest) {
    HKEY key = TestKey();
    HKEY sub;
    RegCreateKeyA(key, "ab", &sub);
    RegCloseKey(sub);
    RegCreateKeyA(key, "abcdef", &sub);
    RegCloseKey(sub);
    // Five letters and a terminator make 12 bytes, the longest data in the key.
    RegSetValueExW(key, u"x", 0, REG_SZ, (const BYTE*)u"hello", 12);
    RegSetValueExW(key, u"longname", 0, REG_BINARY, (const BYTE*)"123", 3);
    for (bool ansi : {false, true}) {
        DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
        FILETIME written{};
        LONG e = ansi ? RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr,
                                         &values, &maxName, &maxData, nullptr, &written)
                      : RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr,
                                         &values, &maxName, &maxData, nullptr, &written);
        ASSERT_EQ(ERROR_SUCCESS, e);
        EXPECT_EQ(2u, subKeys);
        // Names are measured in characters without a terminator: 6 for "abcdef" and 8 for
        // "longname". The longest data is 12 in the A form too, so it is the stored size and not
        // the 6 bytes that A would read.
        EXPECT_EQ(6u, maxSub);
        EXPECT_EQ(2u, values);
        EXPECT_EQ(8u, maxName);
        EXPECT_EQ(12u, maxData);
        // The high half of a FILETIME goes up about every 429 seconds from 1601, so it is non-zero
        // for any real time.
        EXPECT_NE(0u, written.dwHighDateTime);
    }
    RegCloseKey(key);
}

TEST(Values, OldFormsUseTheDefaultValue) {
    HKEY key = TestKey();
    // Creates the subkey and sets its default value. The length argument of 0 has no effect: all
    // of "text" is stored, 10 bytes with the terminator.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueW(key, u"Sub", REG_SZ, u"text", 0));
    char16_t wdata[8];
    LONG size = sizeof wdata;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueW(key, u"sub", wdata, &size));
    EXPECT_EQ(10, size);
    EXPECT_EQ(std::u16string(u"text"), wdata);
    // Sizes are in bytes, so 4 holds two characters. The failed call still reports the 10 bytes
    // needed.
    size = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueW(key, u"sub", wdata, &size));
    EXPECT_EQ(10, size);
    // A key without a default value reads as an empty string.
    char data[8] = "x";
    size = sizeof data;
    // The null subkey means the key itself. The size of 1 is the terminator, which has to
    // overwrite the "x".
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueA(key, nullptr, data, &size));
    EXPECT_EQ(1, size);
    EXPECT_STREQ("", data);
    // A missing subkey is an error, unlike a missing default value.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueA(key, "missing", data, &size));
    RegCloseKey(key);
}

}  // namespace
