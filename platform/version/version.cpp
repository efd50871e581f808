// File version information read from the version resource of a module file on disk.
//
// The buffer a caller gets holds the resource as it is (UTF-16), then a 4-byte "FE2X" mark
// and room for ANSI copies of its strings: VerQueryValueA converts a string into that room,
// at half the string's offset in the block, so copies never overlap. That is why the size
// reported is twice the resource's plus four.
#include <string.h>
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zel/loader.h"
#include "zel/loader_image.h"
#include "zel/text.h"

namespace {

constexpr char kAnsiMark[4] = {'F', 'E', '2', 'X'};

size_t Align4(size_t n) {
    return (n + 3) & ~size_t(3);
}

uint16_t Word(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The version resource of a file, found as LoadLibrary finds modules. Sets the last error.
bool ReadVersionResource(const std::string& name, std::vector<unsigned char>& resource) {
    zel::loader::LinkSystemModules();
    auto found = zel::loader::SearchModule(name);
    // A file named by its path is taken as it is, with or without an extension.
    if (!found && name.find_first_of("\\/:") != std::string::npos)
        found = zel::loader::SearchModule(name + ".");
    if (!found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::vector<unsigned char> image;
    DWORD error = 0;
    if (!zel::loader::ReadResourceImage(found->host, image, &error)) {
        // A file that is not a module simply has no resources.
        SetLastError(error == ERROR_BAD_EXE_FORMAT ? ERROR_RESOURCE_DATA_NOT_FOUND : error);
        return false;
    }
    zel::loader::ResourceImage resources(image.data(), image.size());
    zel::loader::ResourceKey type, id;
    type.id = 16;  // RT_VERSION
    id.id = VS_VERSION_INFO;
    int index = resources.Find(type, id, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), &error);
    if (index < 0 || resources.entry(index).DataSize < 6) {
        SetLastError(index < 0 ? error : ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    resource.assign(resources.data(index), resources.data(index) + resources.entry(index).DataSize);
    return true;
}

DWORD InfoSize(const std::string& name, LPDWORD handle) {
    if (handle) *handle = 0;
    std::vector<unsigned char> resource;
    if (!ReadVersionResource(name, resource)) return 0;
    return static_cast<DWORD>(resource.size() * 2 + sizeof kAnsiMark);
}

BOOL Info(const std::string& name, DWORD length, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<unsigned char> resource;
    if (!ReadVersionResource(name, resource)) return FALSE;
    auto* out = static_cast<unsigned char*>(data);
    memcpy(out, resource.data(), std::min<size_t>(length, resource.size()));
    size_t full = resource.size() * 2 + sizeof kAnsiMark;
    if (length >= full) {
        // The block's length word may claim more than the resource holds; the copy's claims no
        // more, so that the mark, the ANSI copies behind it and every query stay inside what
        // GetFileVersionInfoSize sized.
        if (Word(resource.data()) > resource.size()) {
            out[0] = static_cast<unsigned char>(resource.size());
            out[1] = static_cast<unsigned char>(resource.size() >> 8);
        }
        size_t mark = Align4(Word(out));
        memset(out + resource.size(), 0, full - resource.size());
        memcpy(out + mark, kAnsiMark, sizeof kAnsiMark);
    }
    return TRUE;
}

struct Node {
    size_t offset = 0;  // from the block's start
    size_t length = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::u16string key;
    size_t value = 0;     // offset of the value
    size_t children = 0;  // offset of the first child
};

bool ReadNode(const unsigned char* block, size_t offset, size_t limit, Node* node) {
    if (offset + 6 > limit) return false;
    node->offset = offset;
    node->length = Word(block + offset);
    node->valueLength = Word(block + offset + 2);
    node->type = Word(block + offset + 4);
    if (node->length < 6 || offset + node->length > limit) return false;
    size_t end = offset + node->length;
    size_t p = offset + 6;
    node->key.clear();
    for (; p + 2 <= end && Word(block + p); p += 2) node->key.push_back(Word(block + p));
    if (p + 2 > end) return false;
    node->value = Align4(p + 2);
    size_t valueBytes = node->type == 1 ? 2 * size_t(node->valueLength) : node->valueLength;
    if (node->value + valueBytes > end) return false;
    node->children = Align4(node->value + valueBytes);
    return true;
}

// Finds the node a query path names ("\\StringFileInfo\\040904E4\\FileVersion"); keys are
// compared without case. An empty path or "\\" is the root.
bool Query(const unsigned char* block, std::u16string_view path, Node* out) {
    Node node;
    if (!block || !ReadNode(block, 0, Word(block), &node)) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        std::u16string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        bool found = false;
        size_t limit = node.offset + node.length;
        for (size_t child = node.children; child + 6 <= limit;) {
            Node c;
            if (!ReadNode(block, child, limit, &c)) break;
            if (zel::text::FoldUpper(c.key) == zel::text::FoldUpper(part)) {
                node = c;
                found = true;
                break;
            }
            child = Align4(child + c.length);
        }
        if (!found) return false;
    }
    *out = node;
    return true;
}

// ANSI copies for a block that was not given the room for them (a short buffer).
std::mutex g_spareMutex;
std::deque<std::string> g_spare;

}  // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR name, LPDWORD handle) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return InfoSize(zel::text::WideToUtf8(name), handle);
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR name, LPDWORD handle) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return InfoSize(zel::text::AnsiToUtf8(name), handle);
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR name, DWORD, DWORD length, LPVOID data) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Info(zel::text::WideToUtf8(name), length, data);
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR name, DWORD, DWORD length, LPVOID data) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Info(zel::text::AnsiToUtf8(name), length, data);
}

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
    if (!block || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* base = static_cast<const unsigned char*>(block);
    Node node;
    if (!Query(base, subBlock, &node)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        *buffer = nullptr;
        if (length) *length = 0;
        return FALSE;
    }
    *buffer = const_cast<unsigned char*>(base + node.value);
    if (length) *length = node.valueLength;
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
    if (!block || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* base = static_cast<unsigned char*>(const_cast<void*>(block));
    Node node;
    if (!Query(base, zel::text::AnsiToWide(subBlock), &node)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        *buffer = nullptr;
        if (length) *length = 0;
        return FALSE;
    }
    if (length) *length = node.valueLength;
    if (node.type != 1 || node.valueLength == 0) {
        *buffer = base + node.value;
        return TRUE;
    }
    std::u16string text;
    for (size_t i = 0; i < node.valueLength; ++i) text.push_back(Word(base + node.value + 2 * i));
    while (!text.empty() && text.back() == 0) text.pop_back();
    std::string ansi = zel::text::WideToAnsi(text);
    // A copy lands at half its string's offset behind the mark; as long as it ends within half
    // the block's length it stays inside the room GetFileVersionInfo left.
    size_t mark = Align4(Word(base));
    bool fits = node.value / 2 + ansi.size() + 1 <= size_t(Word(base)) / 2 + 1;
    if (fits && memcmp(base + mark, kAnsiMark, sizeof kAnsiMark) == 0) {
        unsigned char* copy = base + mark + sizeof kAnsiMark + node.value / 2;
        memcpy(copy, ansi.c_str(), ansi.size() + 1);
        *buffer = copy;
    } else {
        std::lock_guard<std::mutex> lock(g_spareMutex);
        *buffer = g_spare.emplace_back(std::move(ansi)).data();
    }
    return TRUE;
}

}  // extern "C"
