/*
 * Checks the path from file to pixels: reading a file's bytes, decoding them and building an image
 * whose buffer fits its size. Input files are made in memory with gdk-pixbuf, so no fixtures are
 * needed. Failures are compared by their text, which tells size limits, decoding errors and file
 * errors apart.
 */
#include "core/image/image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "encode_pixbuf.hpp"
#include "pixbuf/pixbuf_decoder.hpp"

namespace shell::detail {
namespace {

TEST(Image, BufferMustMatchItsSizeWithinTheLimits) {
    struct Case {
        std::size_t length;
        std::uint64_t width, height;
        const char* error;  // null: made
    };
    // A pixel takes 4 bytes, so 3 x 2 needs 24. The rows with an empty buffer expect a size
    // message, not a mismatch, so the limits are checked before the length. 16384 x 16384 passes
    // the side limit but needs 1 GiB. In the last row the byte count would overflow 64 bits, and
    // the side limit must catch it first.
    const Case cases[] = {
        {4 * 3 * 2, 3, 2, nullptr},
        {4 * 3 * 2 - 1, 3, 2, "rgba buffer of 23 bytes does not match 3 x 2 pixels (24 bytes expected)"},
        {4 * 3 * 2 + 4, 3, 2, "rgba buffer of 28 bytes does not match 3 x 2 pixels (24 bytes expected)"},
        {0, 0, 0, "an image needs at least one pixel, got 0 x 0"},
        {0, 16385, 1, "image of 16385 x 1 pixels is too large: at most 16384 pixels a side"},
        {0, 16384, 16384, "image of 16384 x 16384 pixels is too large: at most 256 MiB of pixels"},
        {0, std::uint64_t{1} << 40, std::uint64_t{1} << 40, "pixels a side"},
    };
    for (const Case& c : cases) {
        auto made = Image::from_rgba(std::vector<std::uint8_t>(c.length, 7), c.width, c.height);
        if (c.error == nullptr) {
            ASSERT_TRUE(made) << made.error().text();
            EXPECT_EQ((*made)->width(), c.width);
            EXPECT_EQ((*made)->rgba().size(), c.length);
        } else {
            ASSERT_FALSE(made);
            EXPECT_NE(made.error().text().find(c.error), std::string::npos) << made.error().text();
        }
    }
    // 8192 * 8192 * 4 = 268435456 bytes: the limit itself is still allowed.
    EXPECT_TRUE(check_image_size(8192, 8192));  // exactly 256 MiB
}

// Draws a known pattern and returns it as a file of the given type: red grows with x, green with
// y, and with alpha the first column is fully transparent. Values are cut to 8 bits, so red wraps
// from x = 26 on.
std::vector<std::uint8_t> encoded(const char* type, int width, int height, bool alpha) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, height);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows may be padded, so the offset uses the stride and not width * channels.
            guint8* p = pixels + y * stride + x * channels;
            p[0] = static_cast<guint8>(10 * x);
            p[1] = static_cast<guint8>(20 * y);
            p[2] = 200;
            if (alpha) p[3] = static_cast<guint8>(x == 0 ? 0 : 255);
        }
    }
    return shell::testing::encode_pixbuf(pixbuf, type);
}

TEST(ImageDecoding, PngIcoAndJpegDecodeToStraightRgba) {
    auto png = decode_image_file_bytes(encoded("png", 3, 2, true));
    ASSERT_TRUE(png) << png.error().text();
    EXPECT_EQ((*png)->width(), 3u);
    EXPECT_EQ((*png)->height(), 2u);
    const std::vector<std::uint8_t> second_row_last{20, 20, 200, 255};
    const auto rgba = (*png)->rgba();
    // Row 1, column 2 starts at byte (1 * 3 + 2) * 4 = 20 and holds red 10 * 2 = 20 and green 20 *
    // 1 = 20.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 20, rgba.begin() + 24), second_row_last);
    EXPECT_EQ(rgba[3], 0);  // transparent first column kept straight

    auto ico = decode_image_file_bytes(encoded("ico", 16, 16, true));
    ASSERT_TRUE(ico) << ico.error().text();
    EXPECT_EQ((*ico)->width(), 16u);

    auto jpeg = decode_image_file_bytes(encoded("jpeg", 8, 4, false));
    ASSERT_TRUE(jpeg) << jpeg.error().text();
    EXPECT_EQ((*jpeg)->height(), 4u);
    // Only alpha and size are checked, as JPEG is lossy and colours may shift.
    EXPECT_EQ((*jpeg)->rgba()[3], 255);  // opaque without an alpha channel
}

TEST(ImageDecoding, RefusesWhatIsNoAcceptedImage) {
    std::vector<std::uint8_t> truncated = encoded("png", 4, 4, true);
    truncated.resize(truncated.size() / 2);
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    // Nothing at all, stray bytes, a PNG cut in half, and two well-formed pictures, SVG and BMP,
    // whose formats are not accepted.
    const std::vector<std::uint8_t> cases[] = {
        {},
        {1, 2, 3, 4, 5},
        truncated,
        std::vector<std::uint8_t>(text.begin(), text.end()),
        encoded("bmp", 2, 2, false),
    };
    for (const auto& bytes : cases) {
        auto decoded = decode_image_file_bytes(bytes);
        ASSERT_FALSE(decoded) << bytes.size();
        // rfind with position 0 matches only at the start, so this tests for a prefix.
        EXPECT_EQ(decoded.error().text().rfind("cannot decode image: ", 0), 0u) << decoded.error().text();
    }
}

TEST(ImageDecoding, AnOversizedImageIsRefusedBeforeItsPixelsAreMade) {
    // A PNG header that claims 20000 x 10 pixels.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 20000, 1);
    gdk_pixbuf_fill(pixbuf, 0);
    const std::vector<std::uint8_t> bytes = shell::testing::encode_pixbuf(pixbuf, "png");
    // At 4 bytes a pixel this image needs only 80000 bytes, so the side limit alone can refuse it.
    // The message is the size check's own, without the "cannot decode image" prefix.
    auto decoded = decode_image_file_bytes(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().text(), "image of 20000 x 1 pixels is too large: at most 16384 pixels a side");
}

TEST(ImageFiles, UnreadableFilesNameThePath) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("image-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "missing.png").string();
    auto read = read_image_file(missing);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text().rfind("cannot read image file " + missing + ": ", 0), 0u) << read.error().text();
    auto folder = read_image_file(dir.string());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().text().find("not a regular file"), std::string::npos);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // they are read back.
    std::ofstream(dir / "two.bin", std::ios::binary) << "ab";
    EXPECT_EQ(read_image_file((dir / "two.bin").string()).value(), (std::vector<std::uint8_t>{'a', 'b'}));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shell::detail
