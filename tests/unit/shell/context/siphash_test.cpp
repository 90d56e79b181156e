/*
 * Checks the 128-bit SipHash against known digests and the perfect-hash lookup against known
 * slots. The hash cases build a counting message, hash it with a fixed key and compare the digest
 * as hex text. The slot cases call the lookup directly, once with tables it can use and once with
 * empty ones.
 */
#include "context/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace shell::detail {
namespace {

// Key bytes 00..0f and message bytes 00..(n-1), the layout of the reference test vectors.
constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;
// Both words hold the key bytes in little-endian order: the lowest byte of kKey0 is 00, and kKey1
// goes on with 08.
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

// Writes the low word first and each word from its lowest byte up, so a low word of
// 0xe6a825ba047f81a3 begins the text with "a3817f04".
std::string digest_hex(const Hash128& h) {
    std::string out;
    for (std::uint64_t word : {h.low, h.high}) {
        for (int i = 0; i < 8; ++i) {
            constexpr char digits[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned>((word >> (8 * i)) & 0xff);
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        }
    }
    return out;
}

std::vector<std::uint8_t> counting_message(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i);
    return m;
}

TEST(SipHash128, MatchesPublishedVectors) {
    struct Case {
        std::size_t length;
        int c;
        int d;
        const char* digest;
    };
    // The lengths sit around the 8-byte block: 7 bytes share the last block with the length byte,
    // while 8 fill a block and need another.
    const std::array cases = {
        // SipHash-2-4 with 128-bit output: the reference implementation's vectors.
        Case{0, 2, 4, "a3817f04ba25a8e66df67214c7550293"},
        Case{1, 2, 4, "da87c1d86b99af44347659119b22fc45"},
        Case{7, 2, 4, "a1f1ebbed8dbc153c0b84aa61ff08239"},
        Case{8, 2, 4, "3b62a9ba6258f5610f83e264f31497b4"},
        // SipHash-1-3 with 128-bit output, as independently computed by OpenSSL's SIPHASH MAC.
        Case{0, 1, 3, "e77ebcb22788a5befd62db6add303001"},
        Case{1, 1, 3, "fc6f370460d3eda85e0573cc2b2ff063"},
        Case{7, 1, 3, "1084b923f2aae0c3a62f2ec80848ab77"},
        Case{8, 1, 3, "aa12fee1d5e3dab4724f16ab35f9c799"},
        Case{15, 1, 3, "c17e5505b2bd526c2921cdec1e7e0109"},
        Case{63, 1, 3, "4c5800e34efe426f079f6b0aa75260ad"},
    };
    for (const auto& c : cases) {
        const auto message = counting_message(c.length);
        EXPECT_EQ(digest_hex(siphash128(kKey0, kKey1, message, c.c, c.d)), c.digest)
            << "SipHash-" << c.c << "-" << c.d << ", " << c.length << " bytes";
    }
}

TEST(PerfectHashSlot, BuiltInKeySpreadsTheFrontendPathsOverTheirOwnSlots) {
    const std::array<shell::Displacement, 1> one_pair{};
    constexpr std::uint64_t key = 0xB33780D1DB3DCB27ULL;
    // Three paths and three slots, each used once, so no path displaces another.
    EXPECT_EQ(shell::perfect_hash_slot(key, one_pair, 3, "/index.html"), 0u);
    EXPECT_EQ(shell::perfect_hash_slot(key, one_pair, 3, "/assets/index-C6IdxcC9.js"), 1u);
    EXPECT_EQ(shell::perfect_hash_slot(key, one_pair, 3, "/assets/index-CE8Qspvm.css"), 2u);
}

TEST(PerfectHashSlot, EmptyMapsComputeNoSlot) {
    const std::array<shell::Displacement, 1> one_pair{};
    // Without displacements or entries there is no valid index, so the result is empty and not
    // slot 0.
    EXPECT_FALSE(shell::perfect_hash_slot(1, {}, 3, "/index.html").has_value());
    EXPECT_FALSE(shell::perfect_hash_slot(1, one_pair, 0, "/index.html").has_value());
}

}  // namespace
}  // namespace shell::detail
