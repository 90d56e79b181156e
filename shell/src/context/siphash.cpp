/*
 * Computes SipHash with 128-bit output over a byte span, with the round counts left to the caller.
 * Whole 8-byte words are mixed into a four-word state, then a last word that carries the length,
 * and two finalization passes each fold the state into one half of the digest.
 */
#include "siphash.hpp"

#include <bit>

namespace shell::detail {
namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int count) {
        for (int i = 0; i < count; ++i) round();
    }

    [[nodiscard]] std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Least significant byte first on any host: 01 02 gives 0x0201, and an empty span gives 0.
std::uint64_t load_le(std::span<const std::uint8_t> bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

}  // namespace

Hash128 siphash128(std::uint64_t key0, std::uint64_t key1, std::span<const std::uint8_t> message,
                   int compression_rounds, int finalization_rounds) {
    State s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL ^ 0xee, key0 ^ 0x6c7967656e657261ULL,
            key1 ^ 0x7465646279746573ULL};
    const std::size_t whole = message.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        const std::uint64_t m = load_le(message.subspan(at, 8));
        s.v3 ^= m;
        s.rounds(compression_rounds);
        s.v0 ^= m;
    }
    // Ten bytes leave two for this word, below a top byte of 10; a multiple of 8 leaves only the
    // length.
    const std::uint64_t last = (std::uint64_t{message.size() & 0xff} << 56) | load_le(message.subspan(whole));
    s.v3 ^= last;
    s.rounds(compression_rounds);
    s.v0 ^= last;

    s.v2 ^= 0xee;
    s.rounds(finalization_rounds);
    const std::uint64_t low = s.fold();
    // The second half continues from the state the first was folded from, so the order matters.
    s.v1 ^= 0xdd;
    s.rounds(finalization_rounds);
    return Hash128{low, s.fold()};
}

}  // namespace shell::detail
