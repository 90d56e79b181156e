// Slot lookup of the build-time perfect-hash maps (shell/asset_table.hpp).

#include "shell/asset_table.hpp"
#include "siphash.hpp"

namespace shell {

// The map's key is the second SipHash key word; the first is 0. The three parts are the upper and
// lower halves of the first digest word, then the lower half of the second.
PerfectHashKey perfect_hash_key(std::uint64_t sip_key, std::string_view key) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    const auto hash = detail::siphash13_128(0, sip_key, bytes);
    return {static_cast<std::uint32_t>(hash.low >> 32), static_cast<std::uint32_t>(hash.low),
            static_cast<std::uint32_t>(hash.high)};
}

std::uint32_t perfect_hash_mix(const PerfectHashKey& hashes, Displacement d) {
    // Unsigned 32-bit arithmetic wraps, which is the intended modulo 2^32.
    return d.d2 + hashes.f1 * d.d1 + hashes.f2;
}

// A key that is not in the map gets a slot too, so the result is only a candidate.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t sip_key,
                                             std::span<const Displacement> displacements,
                                             std::size_t entry_count, std::string_view key) {
    // Either being zero would make a modulo below divide by zero.
    if (displacements.empty() || entry_count == 0) return std::nullopt;
    const PerfectHashKey hashes = perfect_hash_key(sip_key, key);
    // With f1 = 3, f2 = 5 and the displacement d1 = 2, d2 = 1 the mix is 12, which is slot 2 of
    // 10.
    return perfect_hash_mix(hashes, displacements[hashes.g % displacements.size()]) % entry_count;
}

}  // namespace shell
