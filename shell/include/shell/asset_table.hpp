#pragma once
// The built-in frontend: the program's own pages, Brotli-compressed at build time and found through a
// perfect-hash map computed at build time. The shell answers app-URL requests from it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

// What a key hashes to (SipHash-1-3, 128-bit output, keys 0 and `sip_key`): `g` picks the displacement
// pair, `f1` and `f2` are mixed with it into the slot. The build-time layout and the lookup share it.
struct PerfectHashKey {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};
[[nodiscard]] PerfectHashKey perfect_hash_key(std::uint64_t sip_key, std::string_view key);
// The number a displacement pair turns a key's hashes into; the slot is this modulo the entry count.
[[nodiscard]] std::uint32_t perfect_hash_mix(const PerfectHashKey& hashes, Displacement d);

// The slot `key` hashes to (SipHash-1-3, 128-bit output, keys 0 and `sip_key`), or nothing when there are
// no displacements or no entries. The caller still has to compare the slot's key.
[[nodiscard]] std::optional<std::size_t> perfect_hash_slot(std::uint64_t sip_key,
                                                           std::span<const Displacement> displacements,
                                                           std::size_t entry_count, std::string_view key);

// A read-only map laid out ahead of time; `entries` is in slot order.
template <class Value>
struct PerfectHashMap {
    std::uint64_t sip_key = 0;
    std::span<const Displacement> displacements;
    std::span<const std::pair<std::string_view, Value>> entries;

    [[nodiscard]] const Value* find(std::string_view key) const {
        const auto slot = perfect_hash_slot(sip_key, displacements, entries.size(), key);
        if (!slot || entries[*slot].first != key) return nullptr;
        return &entries[*slot].second;
    }
};

// A content-security-policy hash source: "'sha256-" + Base64 digest + "'".
struct PolicyHash {
    enum class Kind : std::uint8_t { Script = 0, Style = 1 };
    Kind kind = Kind::Script;
    std::string_view value;
};

using AssetBody = std::span<const std::uint8_t>;  // stored (Brotli-compressed) bytes

class AssetTable {
  public:
    PerfectHashMap<AssetBody> files;
    std::span<const PolicyHash> common_hashes;
    PerfectHashMap<std::span<const PolicyHash>> page_hashes;

    // Nothing to prepare; present so every frontend offers the same four operations.
    template <class App>
    void setup(App& /*app*/) const {}

    // The decompressed body of an exact path ("/index.html"), or nothing when the path is absent or its
    // body does not decompress. Every call decompresses into a fresh buffer.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

    // Every (path, stored body) in slot order, still compressed.
    [[nodiscard]] std::span<const std::pair<std::string_view, AssetBody>> iterate() const {
        return files.entries;
    }

    // The common hashes, then those of `page_path`.
    [[nodiscard]] std::vector<PolicyHash> policy_hashes(std::string_view page_path) const;
};

}  // namespace shell
