/*
 * Checks the embedded frontend files: lookup by exact path, decompression, iteration order and the
 * script hash used in the page policy. Expected bodies are read from the source tree, so the
 * embedded data is compared with the files themselves. The last test keeps the real hash layout
 * and swaps only the bodies, so that a lookup still reaches its slot and fails on the content.
 */
#include "dist/frontend.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace sirm::config {
namespace {

constexpr std::string_view page = "/index.html";
constexpr std::string_view script = "/assets/index-C6IdxcC9.js";
constexpr std::string_view style = "/assets/index-CE8Qspvm.css";

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Needs SIRM_SOURCE_DIR; when it is unset a failure is recorded and the working directory is used,
// as a string cannot be built from a null pointer. Binary mode keeps line endings as stored. A
// file that cannot be opened reads as empty text, so the comparison with a real body fails.
std::string source_file(const std::string& relative) {
    const char* root = std::getenv("SIRM_SOURCE_DIR");
    EXPECT_NE(root, nullptr);
    std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AssetTable, ServesTheSplashFilesAsWritten) {
    const auto table = frontend_asset_table();
    for (auto [path, file] : {std::pair{page, "dist/index.html"},
                              {script, "dist/assets/index-C6IdxcC9.js"},
                              {style, "dist/assets/index-CE8Qspvm.css"}}) {
        const auto body = table.get(path);
        ASSERT_TRUE(body.has_value()) << path;
        EXPECT_EQ(text_of(*body), source_file(file)) << path;
    }
    EXPECT_TRUE(text_of(*table.get(page)).starts_with("<!DOCTYPE html>"));
    // Pins the stylesheet's uncompressed size, so an edit to that file needs this number changed
    // too.
    EXPECT_EQ(table.get(style)->size(), 209u);
}

TEST(AssetTable, MatchesPathsExactly) {
    const auto table = frontend_asset_table();
    for (const char* miss :
         {"/", "", "/INDEX.HTML", "index.html", "/index.html/", "/index", "/assets/", "/assets/missing.js"}) {
        EXPECT_FALSE(table.get(miss).has_value()) << '"' << miss << '"';
    }
    // The explicit length keeps the zero byte: the path alone has 11 characters, and a plain C
    // string would stop there and match.
    EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)).has_value());
}

TEST(AssetTable, IteratesStoredBodiesInSlotOrder) {
    const auto table = frontend_asset_table();
    const auto entries = table.iterate();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, page);
    EXPECT_EQ(entries[1].first, script);
    EXPECT_EQ(entries[2].first, style);
    // The key and displacements are pinned along with the order, because together they decide
    // which slot a path gets.
    EXPECT_EQ(table.files.sip_key, 0xB33780D1DB3DCB27ULL);
    ASSERT_EQ(table.files.displacements.size(), 1u);
    EXPECT_EQ(table.files.displacements[0].d1, 0u);
    EXPECT_EQ(table.files.displacements[0].d2, 0u);
    for (const auto& [path, stored] : entries) {
        // Still compressed: the stored bytes are smaller than what get() gives.
        EXPECT_LT(stored.size(), table.get(path)->size()) << path;
    }
}

TEST(AssetTable, ScriptHashIsTheSha256OfTheScript) {
    // The library must be initialised before use. It returns 1 when that was already done, so only
    // a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    const auto table = frontend_asset_table();
    const auto body = table.get(script).value();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), body.data(), body.size());
    // The encoded length includes the terminating zero, which lets the buffer be read as a C
    // string below.
    std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
        b64{};
    sodium_bin2base64(b64.data(), b64.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
    const std::string expected = "'sha256-" + std::string(b64.data()) + "'";

    // The second path is not in the table, yet it gets the same hash: script hashes apply to
    // whatever page is asked for.
    for (std::string_view any_page : {page, std::string_view("/other.html")}) {
        const auto hashes = table.policy_hashes(any_page);
        ASSERT_EQ(hashes.size(), 1u);
        EXPECT_EQ(hashes[0].kind, shell::PolicyHash::Kind::Script);
        EXPECT_EQ(hashes[0].value, expected);
        // The quote and "sha256-" take 8 characters, the base64 of 32 bytes takes 44, and the
        // closing quote 1, giving 53.
        EXPECT_EQ(hashes[0].value.size(), 53u);
    }
    EXPECT_EQ(table.page_hashes.find(page), nullptr);
}

TEST(AssetTable, BodyThatDoesNotDecompressGivesNothing) {
    // Same layout as the real table, with damaged bodies in every slot.
    const auto real = frontend_asset_table();
    static const std::array<std::uint8_t, 4> garbage = {0xff, 0xff, 0xff, 0xff};
    const auto truncated = real.files.entries[0].second.first(real.files.entries[0].second.size() / 2);
    // Three kinds of damage: a real body cut in half, bytes that do not decompress, and an empty
    // body. The paths stay in their slot order, otherwise the lookup would miss before reaching a
    // body.
    const std::array<std::pair<std::string_view, shell::AssetBody>, 3> files = {
        {{page, truncated}, {script, garbage}, {style, {}}}};
    shell::AssetTable damaged = real;
    damaged.files.entries = files;
    for (std::string_view path : {page, script, style}) EXPECT_FALSE(damaged.get(path).has_value()) << path;
}

}  // namespace
}  // namespace sirm::config
