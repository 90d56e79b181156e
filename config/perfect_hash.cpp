// Slot lookup of the build-time perfect-hash maps (shell/asset_table.hpp).

#include "config/siphash.hpp"
#include "shell/asset_table.hpp"

namespace shell {

// Hashes the key once, picks a displacement pair with g, and mixes that pair with f1 and f2 into a
// slot below entry_count. A key that was never laid out gets a slot too, so a caller must compare
// the stored key to tell a hit from a miss.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t sip_key,
                                             std::span<const Displacement> displacements,
                                             std::size_t entry_count, std::string_view key) {
    // Both counts are divisors below, so an empty table has to leave here.
    if (displacements.empty() || entry_count == 0) return std::nullopt;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    const auto hash = sirm::config::siphash13_128(0, sip_key, bytes);
    const auto g = static_cast<std::uint32_t>(hash.low >> 32);
    const auto f1 = static_cast<std::uint32_t>(hash.low);
    const auto f2 = static_cast<std::uint32_t>(hash.high);
    const Displacement d = displacements[g % displacements.size()];
    // Unsigned 32-bit arithmetic wraps, which is the intended modulo 2^32.
    const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;
    return mixed % entry_count;
}

}  // namespace shell
