#pragma once
// One entry of a zip archive's central directory, as the reader indexed it.
#include <cstdint>
#include <string>

namespace sirm::zip {

// The compression methods the reader decompresses; any other number is refused when the entry is read.
enum class Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    bzip2 = 12,
    zstd = 93,
};

struct Entry {
    std::string name;  // UTF-8: decoded from code page 437 unless the entry flags its name as UTF-8
    std::uint16_t method = 0;  // the raw method number (see Method)
    std::uint16_t flags = 0;   // general-purpose bit flags
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;

    // Directory entries are named with a trailing "/"; their content is normally empty.
    [[nodiscard]] bool is_directory() const noexcept { return !name.empty() && name.back() == '/'; }
    // Traditional (bit 0) or strong (bit 6) encryption.
    [[nodiscard]] bool is_encrypted() const noexcept { return (flags & 0x0041u) != 0; }
};

}  // namespace sirm::zip
