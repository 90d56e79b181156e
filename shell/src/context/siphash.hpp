#pragma once
// SipHash with selectable round counts and 128-bit output; the asset map uses SipHash-1-3.
#include <cstdint>
#include <span>

namespace shell::detail {

struct Hash128 {
    std::uint64_t low;   // first output word (bytes 0-7 of the digest, little-endian)
    std::uint64_t high;  // second output word (bytes 8-15)
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

[[nodiscard]] Hash128 siphash128(std::uint64_t key0, std::uint64_t key1,
                                 std::span<const std::uint8_t> message, int compression_rounds,
                                 int finalization_rounds);

[[nodiscard]] inline Hash128 siphash13_128(std::uint64_t key0, std::uint64_t key1,
                                           std::span<const std::uint8_t> message) {
    return siphash128(key0, key1, message, 1, 3);
}

}  // namespace shell::detail
