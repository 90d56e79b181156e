// "plugin:image|...": images made from pixels and files, read back, refused when malformed.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/app_core.hpp"
#include "encode_pixbuf.hpp"
#include "resources_fixture.hpp"

namespace shell::testing {
namespace {

using nlohmann::json;

// Gives an encoded picture of the wanted size in one colour, so that a decoded copy can be checked
// by size and first byte.
std::vector<std::uint8_t> png_of(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    // The fill value is read as RGBA: red 0x11, green 0x22, blue 0x33 and alpha 0x44.
    gdk_pixbuf_fill(pixbuf, 0x11223344);
    return encode_pixbuf(pixbuf, "png");
}

class ImageCommands : public ResourcesFixture {
protected:
    // Removing a directory that was never created is no error, so tests that write no files need
    // no special case.
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        ResourcesFixture::TearDown();
    }
    // The process id keeps test processes that run at the same time out of each other's files.
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("image-commands-" + std::to_string(getpid()));
};

TEST_F(ImageCommands, ImagesFromPixelsBytesAndFilesReadBack) {
    // Two RGBA pixels, four bytes each: opaque red, then green at alpha 128. This matches the
    // width of 2 and height of 1 below.
    const json pixels = json::array({255, 0, 0, 255, 0, 255, 0, 128});
    const json rid = ok("plugin:image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
    EXPECT_EQ(ok("plugin:image|rgba", {{"rid", rid}}), pixels);
    EXPECT_EQ(ok("plugin:image|size", {{"rid", rid}}), (json{{"width", 2}, {"height", 1}}));

    const json decoded = ok("plugin:image|from_bytes", {{"bytes", png_of(3, 2)}});
    EXPECT_EQ(ok("plugin:image|size", {{"rid", decoded}}), (json{{"width", 3}, {"height", 2}}));
    // The first byte is the red channel of the fill colour, so decoding kept the channel order.
    EXPECT_EQ(ok("plugin:image|rgba", {{"rid", decoded}})[0], 0x11);

    std::filesystem::create_directories(dir_);
    const auto bytes = png_of(5, 4);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the command reads it.
    std::ofstream(dir_ / "icon.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
    const json from_file = ok("plugin:image|from_path", {{"path", (dir_ / "icon.png").string()}});
    EXPECT_EQ(ok("plugin:image|size", {{"rid", from_file}}), (json{{"width", 5}, {"height", 4}}));
    // An image is its view's own.
    EXPECT_EQ(refused("plugin:image|size", {{"rid", from_file}}, "tab-2"), "resource not found: " + from_file.dump());
}

TEST_F(ImageCommands, MalformedImagesAreRefused) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "text.png") << "not a picture";
    // A live resource of another kind, used below to tell "not an image" apart from "not found".
    const json menu = ok("plugin:menu|new", {{"kind", "Menu"}})[0];
    // One pixel needs 1 x 1 x 4 = 4 bytes, so 3 are refused; 256 is one above the largest byte.
    // For the width of 20000 the expected error is the side limit, although the empty buffer would
    // not match the size either.
    const struct {
        const char* cmd;
        json args;
        std::string error;
    } cases[] = {
        {"plugin:image|new", {{"rgba", json::array({1, 2, 3})}, {"width", 1}, {"height", 1}},
         "rgba buffer of 3 bytes does not match 1 x 1 pixels (4 bytes expected)"},
        {"plugin:image|new", {{"rgba", json::array({1, 2, 3, 256})}, {"width", 1}, {"height", 1}},
         "expected an array of bytes, found 256"},
        {"plugin:image|new", {{"rgba", json::array()}, {"width", 20000}, {"height", 1}}, "at most 16384 pixels a side"},
        {"plugin:image|from_bytes", {{"bytes", json::array({137, 80, 78, 71})}}, "cannot decode image: "},
        {"plugin:image|from_bytes", {{"bytes", "iVBOR"}}, "expected an array of bytes"},
        {"plugin:image|from_path", {{"path", (dir_ / "missing.png").string()}},
         "cannot read image file " + (dir_ / "missing.png").string() + ": "},
        {"plugin:image|from_path", {{"path", (dir_ / "text.png").string()}}, "cannot decode image: "},
        {"plugin:image|rgba", {{"rid", menu}}, "resource " + menu.dump() + " is not an image"},
        {"plugin:image|size", {{"rid", 0}}, "resource not found: 0"},
    };
    // Compares by substring, because some messages go on after the colon with a reason that is not
    // fixed here.
    for (const auto& c : cases) {
        const std::string text = refused(c.cmd, c.args);
        EXPECT_NE(text.find(c.error), std::string::npos) << c.cmd << " " << c.args << ": " << text;
    }
    // A refused call must not leave a half-made image behind in the view's resource table.
    EXPECT_EQ(app_->handle().core()->find_webview("tab-1")->resources.size(), 1U);  // only the menu
}

}  // namespace
}  // namespace shell::testing
