/*
 * Searches for a SipHash key and per-bucket displacements that send n keys to n distinct slots, so
 * the table has no spare slots and a lookup needs no probing. find_perfect_hash_layout refuses
 * duplicates, then hands one candidate key after another to try_key, which either places every
 * bucket or gives up on that candidate. The same keys in the same order give the same layout.
 */
#include "config/generators/perfect_hash_layout.hpp"

#include <algorithm>


namespace sirm::config::generators {
namespace {

// Tries to place every key with this SipHash key: buckets by g, largest first, each given the first
// displacement pair that puts all its keys on free slots.
std::optional<Layout> try_key(std::uint64_t sip_key, const std::vector<std::string>& keys) {
    const std::size_t n = keys.size();
    // About four keys per bucket, rounded up: 9 keys give (9 + 3) / 4 = 3 buckets. The max gives
    // an empty key list one empty bucket, which counts as placed at once.
    const std::size_t buckets = std::max<std::size_t>(1, (n + 3) / 4);
    std::vector<std::vector<std::size_t>> members(buckets);
    std::vector<shell::PerfectHashKey> hashes;
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(shell::perfect_hash_key(sip_key, keys[i]));
        members[hashes.back().g % buckets].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    for (std::size_t b = 0; b < buckets; ++b) order[b] = b;
    // Large buckets are the hardest to fit, so they go first while most slots are free. The stable
    // sort keeps buckets of equal size in index order, so the result does not depend on the sort's
    // implementation.
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    Layout layout{sip_key, std::vector<shell::Displacement>(buckets), std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    for (std::size_t b : order) {
        bool placed = members[b].empty();
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                std::vector<std::size_t> slots;
                for (std::size_t i : members[b]) {
                    const std::size_t slot = shell::perfect_hash_mix(hashes[i], {d1, d2}) % n;
                    // A slot can be held by an earlier bucket or by another key of this one.
                    // Leaving early keeps slots shorter than the bucket, which the size check
                    // below takes as failure.
                    if (taken[slot] || std::ranges::find(slots, slot) != slots.end()) break;
                    slots.push_back(slot);
                }
                if (slots.size() != members[b].size()) continue;
                for (std::size_t k = 0; k < slots.size(); ++k) {
                    taken[slots[k]] = true;
                    layout.slot_of[members[b][k]] = slots[k];
                }
                layout.displacements[b] = {d1, d2};
                placed = true;
            }
        }
        if (!placed) return std::nullopt;
    }
    return layout;
}

}  // namespace

std::optional<Layout> find_perfect_hash_layout(const std::vector<std::string>& keys) {
    std::vector<std::string> sorted = keys;
    std::ranges::sort(sorted);
    // Equal keys hash alike under any sip_key and could never be separated, so no attempts are
    // spent on them.
    if (std::ranges::adjacent_find(sorted) != sorted.end()) return std::nullopt;
    std::uint64_t key = preferred_sip_key;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        if (auto layout = try_key(key, keys)) return layout;
        // Next candidate from a fixed sequence (a SplitMix64 step), so every build picks the same key.
        key += 0x9E3779B97F4A7C15ULL;
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ULL;
        key = (key ^ (key >> 27)) * 0x94D049BB133111EBULL;
        key ^= key >> 31;
    }
    return std::nullopt;
}

}  // namespace sirm::config::generators
