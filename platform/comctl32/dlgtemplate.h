// Reading dialog templates in memory (plain and extended forms): their size, style, size in
// dialog units and caption, and a copy with another style, as the property sheet needs to
// turn a page's template into a child dialog.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::comctl {

struct TemplateInfo {
    size_t size = 0;  // bytes, through the last item
    bool extended = false;
    DWORD style = 0;
    short cx = 0, cy = 0;
    std::u16string caption;
};

// Walks a template of at most `limit` bytes; nothing when it is cut short or malformed.
std::optional<TemplateInfo> ReadTemplate(const void* data, size_t limit);

// A copy of the template with its style replaced and extended styles added.
std::vector<uint8_t> WithStyle(const void* data, const TemplateInfo& info, DWORD style,
                               DWORD addExStyle);

}  // namespace zel::comctl
