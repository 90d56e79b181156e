#pragma once
// A picture as the bytes of an image file, for tests that decode files; takes the pixbuf over.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace shell::testing {

inline std::vector<std::uint8_t> encode_pixbuf(GdkPixbuf* pixbuf, const char* type) {
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
    std::vector<std::uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace shell::testing
