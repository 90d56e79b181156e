#pragma once
// PNG, JPEG and ICO files decoded with gdk-pixbuf, which needs no display: both backends use it.
#include <cstdint>
#include <memory>
#include <span>

#include "../core/image/image.hpp"

namespace shell::detail {

[[nodiscard]] sirm::Result<std::shared_ptr<const Image>, Error> decode_image_file_bytes(
    std::span<const std::uint8_t> bytes);

}  // namespace shell::detail
