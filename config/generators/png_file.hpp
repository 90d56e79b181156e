#pragma once
// A minimal PNG encoder for the build-time icon files: 8-bit straight-alpha RGBA, no interlacing, rows
// unfiltered, one zlib stream.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sirm::config::generators {

// The whole file; empty when zlib fails.
[[nodiscard]] std::string encode_png(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace sirm::config::generators
