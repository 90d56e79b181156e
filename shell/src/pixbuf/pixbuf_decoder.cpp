/*
 * Feeds a complete image file to a gdk-pixbuf loader and copies the result into an Image of packed
 * RGBA bytes. While the loader parses, a signal handler notes the announced size, and a SizeCheck
 * carries the verdict back to the decoding function. Format and size are judged only after the
 * loader has closed, and the loader must live until the pixels are copied because it owns them.
 */
#include "pixbuf_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <string>
#include <string_view>

namespace shell::detail {

namespace {

Error undecodable(const std::string& reason) {
    return Error(ErrorKind::InvalidArgument, "cannot decode image: " + reason);
}

// Other loaders gdk-pixbuf may carry (SVG, TIFF, ...) are not offered to pages.
bool accepted_format(GdkPixbufLoader* loader) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (format == nullptr) return false;
    gchar* name = gdk_pixbuf_format_get_name(format);
    // Only a view into name, so the comparisons must finish before g_free().
    const std::string_view found = name != nullptr ? name : "";
    constexpr std::array<std::string_view, 3> accepted{"png", "jpeg", "ico"};
    bool ok = false;
    for (std::string_view a : accepted) ok = ok || found == a;
    g_free(name);
    return ok;
}

// The handler returns nothing, so it reports through this record, which must outlive the loading.
// It keeps the announced size, since a refused image ends up as 1 by 1.
struct SizeCheck {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool refused = false;
};

// Seen before the pixels are allocated: an oversized image is shrunk to one pixel and refused afterwards.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto& check = *static_cast<SizeCheck*>(data);
    // Clamped before the cast: -1 would otherwise turn into 18446744073709551615.
    check.width = width > 0 ? static_cast<std::uint64_t>(width) : 0;
    check.height = height > 0 ? static_cast<std::uint64_t>(height) : 0;
    if (!check_image_size(check.width, check.height)) {
        check.refused = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

}  // namespace

sirm::Result<std::shared_ptr<const Image>, Error> decode_image_file_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return sirm::fail(undecodable("no bytes"));
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    SizeCheck check;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) != 0;
    // A loader must be closed before its last reference goes, even after a failed write. In that
    // case error is already set, and GLib does not allow a second error to be stored over it, so
    // close gets null.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != 0;
    std::string reason;
    if (error != nullptr) {
        reason = error->message;
        g_error_free(error);
    }
    auto fail_with = [&](const std::string& text) {
        g_object_unref(loader);
        return sirm::fail(undecodable(text));
    };
    if (!written || !closed) return fail_with(reason.empty() ? "not an image file" : reason);
    if (!accepted_format(loader)) return fail_with("not a PNG, JPEG or ICO file");
    if (check.refused) {
        g_object_unref(loader);
        // Repeats the check with the announced size to obtain its error; the pixbuf's own size
        // would pass as 1 by 1.
        return sirm::fail(check_image_size(check.width, check.height).error());
    }
    // Borrowed from the loader, so it gets no unref of its own.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
        return fail_with("unsupported pixel layout");
    }
    const auto width = static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != 0;
    // Rows may be padded: three RGB pixels take 9 bytes, but with a stride of 12 the second row
    // starts at byte 12.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> rgba;
    rgba.reserve(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y) {
        const guint8* row = pixels + y * stride;
        for (std::uint64_t x = 0; x < width; ++x) {
            const guint8* p = row + x * static_cast<std::uint64_t>(channels);
            // Pixels without an alpha channel become fully opaque.
            rgba.insert(rgba.end(), {p[0], p[1], p[2], alpha ? p[3] : std::uint8_t{255}});
        }
    }
    g_object_unref(loader);
    return Image::from_rgba(std::move(rgba), width, height);
}

}  // namespace shell::detail
