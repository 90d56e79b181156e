#pragma once
// Little-endian field access for zip records. Callers check bounds before reading.
#include <cstddef>
#include <cstdint>
#include <span>

namespace sirm::zip::detail {

inline std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

inline std::uint64_t u64_at(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint64_t>(u32_at(bytes, at)) | (static_cast<std::uint64_t>(u32_at(bytes, at + 4)) << 32);
}

// True when [offset, offset + length) lies within a region of `size` bytes, without overflow.
inline bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) noexcept {
    return offset <= size && length <= size - offset;
}

}  // namespace sirm::zip::detail
