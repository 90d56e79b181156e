#pragma once
// Lays out keys in a perfect-hash map for shell::perfect_hash_slot: a SipHash key and displacement pairs
// under which every key lands on a slot of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace sirm::config::generators {

// Tried first, so the built-in frontend keeps the layout it has always had.
inline constexpr std::uint64_t preferred_sip_key = 0xB33780D1DB3DCB27ULL;

struct Layout {
    std::uint64_t sip_key = 0;
    std::vector<shell::Displacement> displacements;
    std::vector<std::size_t> slot_of;  // key index to slot
};

// Tries the preferred key, then keys from a fixed sequence (so every build picks the same layout); for
// each key it places the buckets largest first, each with the first displacement pair that puts all its
// keys on free slots. Nothing when the keys hold a duplicate or no key works.
[[nodiscard]] std::optional<Layout> find_perfect_hash_layout(const std::vector<std::string>& keys);

}  // namespace sirm::config::generators
