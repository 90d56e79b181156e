/*
 * Builds a PNG in memory: the signature, then the IHDR, IDAT and IEND chunks, with the pixel rows
 * compressed by zlib. encode_png checks the dimensions against the buffer size, and put_chunk
 * frames each part with its length and CRC. An empty string signals failure, either from unusable
 * dimensions or from zlib.
 */
#include "config/generators/png_file.hpp"

#include <zlib.h>

#include <cstddef>

namespace sirm::config::generators {
namespace {

// Big-endian, as PNG stores its integers: 258 becomes the bytes 0, 0, 1, 2.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_chunk(std::string& out, const char (&type)[5], const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so those two are joined first.
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32(out, static_cast<std::uint32_t>(
                     crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string encode_png(int width, int height, std::span<const std::uint8_t> rgba) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // A negative width makes row huge, but the width test comes first and ends the check before
    // row is used.
    if (width <= 0 || height <= 0 || rgba.size() != row * static_cast<std::size_t>(height)) return {};

    std::string header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header += std::string{8, 6, 0, 0, 0};  // bit depth 8, colour type RGBA, deflate, no filter, no interlace

    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        const auto line = rgba.subspan(static_cast<std::size_t>(y) * row, row);
        raw.insert(raw.end(), line.begin(), line.end());
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    // packed_size goes in as the buffer's capacity and comes back as the compressed length, hence
    // the resize below.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packed_size);

    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace sirm::config::generators
