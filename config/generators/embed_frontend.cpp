// Build-time generator of the built-in frontend table: compresses each file with Brotli, computes the
// SHA-256 hash source of every script, lays the paths out in a perfect-hash map and writes it all as a
// C++ source file.
//   embed_frontend OUTPUT.cpp /path=FILE...
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/generators/c_literal.hpp"
#include "config/siphash.hpp"
#include "shell/asset_table.hpp"

namespace {

// The key the table has always used; a different set of paths may need another.
constexpr std::uint64_t preferred_sip_key = 0xB33780D1DB3DCB27ULL;

struct Asset {
    std::string path;
    std::vector<std::uint8_t> body;        // as on disk
    std::vector<std::uint8_t> compressed;  // as stored
};

struct Layout {
    std::uint64_t sip_key = 0;
    std::vector<shell::Displacement> displacements;
    std::vector<std::size_t> slot_of;  // asset index to slot
};

std::optional<std::vector<std::uint8_t>> read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(body.size()));
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               body.data(), &size, out.data())) {
        return {};
    }
    out.resize(size);
    return out;
}

std::string sha256_hash_source(const std::vector<std::uint8_t>& body) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, body.data(), body.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

struct KeyHashes {
    std::uint32_t g, f1, f2;
};

KeyHashes hashes_of(std::uint64_t sip_key, const std::string& path) {
    const auto h = sirm::config::siphash13_128(
        0, sip_key, {reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    return {static_cast<std::uint32_t>(h.low >> 32), static_cast<std::uint32_t>(h.low),
            static_cast<std::uint32_t>(h.high)};
}

// Tries to place every path with this key: buckets by g, largest first, each given the first displacement
// pair that puts all its paths on free slots.
std::optional<Layout> try_key(std::uint64_t sip_key, const std::vector<Asset>& assets) {
    const std::size_t n = assets.size();
    const std::size_t buckets = std::max<std::size_t>(1, (n + 3) / 4);
    std::vector<std::vector<std::size_t>> members(buckets);
    std::vector<KeyHashes> hashes;
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(hashes_of(sip_key, assets[i].path));
        members[hashes.back().g % buckets].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    for (std::size_t b = 0; b < buckets; ++b) order[b] = b;
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    Layout layout{sip_key, std::vector<shell::Displacement>(buckets), std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    for (std::size_t b : order) {
        bool placed = members[b].empty();
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                std::vector<std::size_t> slots;
                for (std::size_t i : members[b]) {
                    const std::uint32_t mixed = d2 + hashes[i].f1 * d1 + hashes[i].f2;
                    const std::size_t slot = mixed % n;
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

std::optional<Layout> find_layout(const std::vector<Asset>& assets) {
    std::uint64_t key = preferred_sip_key;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        if (auto layout = try_key(key, assets)) return layout;
        // Next candidate from a fixed sequence, so every build picks the same key.
        key += 0x9E3779B97F4A7C15ULL;
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ULL;
        key = (key ^ (key >> 27)) * 0x94D049BB133111EBULL;
        key ^= key >> 31;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || sodium_init() < 0) {
        std::cerr << "usage: embed_frontend OUTPUT.cpp /path=FILE...\n";
        return 2;
    }
    std::vector<Asset> assets;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (eq == std::string::npos || arg.empty() || arg[0] != '/') {
            std::cerr << "embed_frontend: expected /path=FILE, got " << arg << "\n";
            return 2;
        }
        auto body = read_file(arg.substr(eq + 1));
        if (!body) {
            std::cerr << "embed_frontend: cannot read " << arg.substr(eq + 1) << "\n";
            return 1;
        }
        Asset asset{arg.substr(0, eq), std::move(*body), {}};
        asset.compressed = compress(asset.body);
        if (asset.compressed.empty() && !asset.body.empty()) {
            std::cerr << "embed_frontend: cannot compress " << asset.path << "\n";
            return 1;
        }
        assets.push_back(std::move(asset));
    }

    const auto layout = find_layout(assets);
    if (!layout) {
        std::cerr << "embed_frontend: no perfect-hash layout found\n";
        return 1;
    }
    // Check the layout with the lookup the program itself uses.
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto slot =
            shell::perfect_hash_slot(layout->sip_key, layout->displacements, assets.size(), assets[i].path);
        if (slot != layout->slot_of[i]) {
            std::cerr << "embed_frontend: " << assets[i].path << " does not land on its own slot\n";
            return 1;
        }
    }
    std::vector<const Asset*> by_slot(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) by_slot[layout->slot_of[i]] = &assets[i];

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated by embed_frontend; do not edit.\n"
           "#include <array>\n#include <utility>\n\n#include \"dist/frontend.hpp\"\n\n"
           "namespace sirm::config {\nnamespace {\n\n";
    for (std::size_t s = 0; s < by_slot.size(); ++s) {
        out << "// " << by_slot[s]->path << ": " << by_slot[s]->body.size() << " bytes, stored "
            << by_slot[s]->compressed.size() << "\nconst unsigned char body_" << s << "["
            << by_slot[s]->compressed.size() + 1 << "] =";
        sirm::config::generators::write_string_literal(out, by_slot[s]->compressed);
        out << ";\n\n";
    }
    out << "const std::array<std::pair<std::string_view, shell::AssetBody>, " << by_slot.size() << "> files = {{\n";
    for (std::size_t s = 0; s < by_slot.size(); ++s) {
        out << "    {\"" << by_slot[s]->path << "\", shell::AssetBody(body_" << s << ", "
            << by_slot[s]->compressed.size() << ")},\n";
    }
    out << "}};\n\nconstexpr std::array<shell::Displacement, " << layout->displacements.size()
        << "> displacements = {{\n";
    for (const auto& d : layout->displacements) out << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
    out << "}};\n\n";

    std::vector<std::string> script_hashes;
    for (const Asset* asset : by_slot) {
        if (asset->path.ends_with(".js")) script_hashes.push_back(sha256_hash_source(asset->body));
    }
    out << "constexpr std::array<shell::PolicyHash, " << script_hashes.size() << "> common_hashes = {{\n";
    for (const auto& hash : script_hashes) out << "    {shell::PolicyHash::Kind::Script, \"" << hash << "\"},\n";
    out << "}};\n\n}  // namespace\n\n"
           "shell::AssetTable frontend_asset_table() {\n"
           "    shell::AssetTable table;\n"
           "    table.files = {0x"
        << std::hex << layout->sip_key << std::dec
        << "ULL, displacements, files};\n"
           "    table.common_hashes = common_hashes;\n"
           "    // No page carries inline scripts or styles, so no page has hashes of its own.\n"
           "    table.page_hashes = {0x"
        << std::hex << layout->sip_key << std::dec
        << "ULL, {}, {}};\n"
           "    return table;\n}\n\n}  // namespace sirm::config\n";
    out.close();
    if (!out) {
        std::cerr << "embed_frontend: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
