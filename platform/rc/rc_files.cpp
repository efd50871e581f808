// Resources read from files: BITMAP (the DIB without its file header), ICON and CURSOR (each
// image of the .ico/.cur file becomes its own RT_ICON/RT_CURSOR resource, numbered in order,
// and a group directory names them).
#include "rc_binary.h"
#include "rc_parser.h"

namespace zel::rc {

namespace {

uint32_t Le16(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8;
}
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return Le16(d, at) | Le16(d, at + 2) << 16;
}

}  // namespace

void Parser::Bitmap(const NameOrId& name, const Token& at) {
    SkipMemoryFlags();
    uint16_t language = ResourceOptions();
    Token fileAt = lexer_.Peek();
    std::vector<uint8_t> file = ReadNamedFile();
    if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M')
        lexer_.Fail(fileAt, "not a bitmap file");
    file.erase(file.begin(), file.begin() + 14);  // BITMAPFILEHEADER
    Add(NameOrId{kRtBitmap, {}}, name, language, std::move(file), at);
}

void Parser::IconOrCursor(const NameOrId& name, bool cursor, const Token& at) {
    SkipMemoryFlags();
    uint16_t language = ResourceOptions();
    Token fileAt = lexer_.Peek();
    std::vector<uint8_t> file = ReadNamedFile();
    const char* what = cursor ? "not a cursor file" : "not an icon file";
    if (file.size() < 6 || Le16(file, 0) != 0 || Le16(file, 2) != (cursor ? 2u : 1u))
        lexer_.Fail(fileAt, what);
    uint32_t count = Le16(file, 4);
    if (count == 0 || file.size() < 6 + 16 * count) lexer_.Fail(fileAt, what);

    ByteWriter group;
    group.Word(0);
    group.Word(cursor ? 2 : 1);
    group.Word(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = 6 + 16 * i;
        uint32_t width = file[e], height = file[e + 1], colors = file[e + 2];
        uint32_t planes = Le16(file, e + 4), bitCount = Le16(file, e + 6);  // hotspot of a cursor
        uint32_t size = Le32(file, e + 8), offset = Le32(file, e + 12);
        if (offset > file.size() || size > file.size() - offset) lexer_.Fail(fileAt, what);
        std::vector<uint8_t> image(file.begin() + offset, file.begin() + offset + size);
        // The directory takes planes and bit count from the image's BITMAPINFOHEADER; a
        // PNG image keeps what the file's directory says.
        bool dib = size >= 40 && Le32(image, 0) == 40;
        uint32_t id = cursor ? nextCursorId_++ : nextIconId_++;
        if (cursor) {
            // The cursor image: the hotspot (x, y as 16-bit words), then the file's image.
            std::vector<uint8_t> img(4 + image.size());
            const uint8_t hotspot[4] = {uint8_t(planes), uint8_t(planes >> 8), uint8_t(bitCount),
                                        uint8_t(bitCount >> 8)};
            std::copy(hotspot, hotspot + 4, img.begin());
            std::copy(image.begin(), image.end(), img.begin() + 4);
            group.Word(width ? width : 256);
            group.Word((height ? height : 256) * 2);
            group.Word(dib ? Le16(image, 12) : 1);
            group.Word(dib ? Le16(image, 14) : 0);
            group.Dword(size + 4);
            group.Word(id);
            Add(NameOrId{kRtCursor, {}}, NameOrId{id, {}}, language, std::move(img), at);
        } else {
            group.Byte(static_cast<uint8_t>(width));
            group.Byte(static_cast<uint8_t>(height));
            group.Byte(static_cast<uint8_t>(colors));
            group.Byte(0);
            group.Word(dib ? Le16(image, 12) : planes);
            group.Word(dib ? Le16(image, 14) : bitCount);
            group.Dword(size);
            group.Word(id);
            Add(NameOrId{kRtIcon, {}}, NameOrId{id, {}}, language, std::move(image), at);
        }
    }
    Add(NameOrId{cursor ? kRtGroupCursor : kRtGroupIcon, {}}, name, language,
        std::move(group.Data()), at);
}

}  // namespace zel::rc
