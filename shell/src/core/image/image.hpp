#pragma once
// An image that a page made: straight-alpha RGBA rows, top to bottom, no padding. Immutable once made, so
// menus and tray icons share it freely across threads.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

inline constexpr std::uint64_t max_image_side = 16384;
inline constexpr std::uint64_t max_image_bytes = std::uint64_t{256} << 20;  // of RGBA pixels

class Image {
public:
    // Refuses a buffer whose length is not 4 * width * height, and sizes beyond the limits.
    [[nodiscard]] static sirm::Result<std::shared_ptr<const Image>, Error> from_rgba(std::vector<std::uint8_t> rgba,
                                                                                     std::uint64_t width,
                                                                                     std::uint64_t height);

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] std::span<const std::uint8_t> rgba() const { return rgba_; }

    Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
        : rgba_(std::move(rgba)), width_(width), height_(height) {}

private:
    std::vector<std::uint8_t> rgba_;
    std::uint32_t width_;
    std::uint32_t height_;
};

// The error for a width and height that no image may have, or nothing when they are within the limits.
[[nodiscard]] sirm::Result<void, Error> check_image_size(std::uint64_t width, std::uint64_t height);

// Reads the whole file (no larger than any image file this accepts could be), naming it in the error.
[[nodiscard]] sirm::Result<std::vector<std::uint8_t>, Error> read_image_file(const std::string& path);

}  // namespace shell::detail
