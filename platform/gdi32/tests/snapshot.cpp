// Snapshots: a DC's pixels written as a PNG file and read back.
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "gdi_fixture.h"

namespace {

struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// The size is set only after decoding succeeds, so a failed read returns 0 x 0, though rgb may
// already be allocated.
Png ReadPng(const std::string& path) {
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // Must precede PNG_IMAGE_SIZE, which depends on the format: three bytes per pixel here, with
    // no row padding.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        out.w = int(image.width);
        out.h = int(image.height);
    }
    return out;
}

TEST(Snapshot, WritesThePixelsOfADCOrAPartOfIt) {
    Dib32 d(6, 4);
    d.Fill(0x00102030);
    d.at(5, 3) = 0x00FF8000;
    std::string path = (std::filesystem::path(getenv("ZEL_ROOT")) / "snap.png").string();
    ASSERT_TRUE(zel::gdi::SnapshotDC(d.dc, nullptr, path));
    Png all = ReadPng(path);
    ASSERT_EQ(all.w, 6);
    ASSERT_EQ(all.h, 4);
    EXPECT_EQ(all.rgb[0], 0x10);
    EXPECT_EQ(all.rgb[2], 0x30);
    // Pixel (5,3) is number 3 * 6 + 5 = 23, so its red byte is at 69.
    const uint8_t* last = &all.rgb[(3 * 6 + 5) * 3];
    EXPECT_EQ(last[0], 0xFF);
    EXPECT_EQ(last[1], 0x80);
    // Right and bottom are exclusive, giving 2 x 2 pixels; the marked (5,3) lands at (1,1), byte
    // 9.
    RECT part{4, 2, 6, 4};
    ASSERT_TRUE(zel::gdi::SnapshotDC(d.dc, &part, path));
    Png sub = ReadPng(path);
    ASSERT_EQ(sub.w, 2);
    EXPECT_EQ(sub.rgb[(1 * 2 + 1) * 3], 0xFF);
    EXPECT_FALSE(zel::gdi::SnapshotDC(d.dc, nullptr, "/nonexistent-dir/x.png"));
}

}  // namespace
