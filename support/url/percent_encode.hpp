#pragma once
// The percent-encode sets of URL parsing: which bytes each part of a URL writes as "%XX". Every set holds
// the C0 controls and all non-ASCII bytes; the others build on each other as the comments below say.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sirm::url::detail {

enum class EncodeSet : std::uint8_t {
    C0Control = 1u << 0,     // C0 controls and every byte above '~'
    Fragment = 1u << 1,      // C0 + space " < > `
    Query = 1u << 2,         // C0 + space " # < >
    SpecialQuery = 1u << 3,  // Query + '
    Path = 1u << 4,          // Query + ? ` { }
    Userinfo = 1u << 5,      // Path + / : ; = @ [ \ ] ^ |
};

namespace encode_table {

constexpr std::uint8_t bit(EncodeSet set) {
    return static_cast<std::uint8_t>(set);
}

constexpr std::array<std::uint8_t, 256> make() {
    std::array<std::uint8_t, 256> table{};
    const auto add = [&](EncodeSet set, std::string_view bytes) {
        for (char c : bytes) table[static_cast<unsigned char>(c)] |= bit(set);
    };
    for (unsigned b = 0; b < 256; ++b) {
        if (b < 0x20 || b > 0x7E) table[b] = 0x3F;  // every set
    }
    add(EncodeSet::Fragment, " \"<>`");
    add(EncodeSet::Query, " \"#<>");
    add(EncodeSet::SpecialQuery, " \"#<>'");
    add(EncodeSet::Path, " \"#<>?`{}");
    add(EncodeSet::Userinfo, " \"#<>?`{}/:;=@[\\]^|");
    return table;
}

// Bit i of entry b is set when byte b belongs to the set with bit i.
inline constexpr std::array<std::uint8_t, 256> table = make();

}  // namespace encode_table

[[nodiscard]] inline bool in_encode_set(EncodeSet set, unsigned char byte) noexcept {
    return (encode_table::table[byte] & encode_table::bit(set)) != 0;
}

// Appends `byte` to `out`, as "%XX" when it belongs to `set`. Multi-byte UTF-8 sequences are encoded
// byte by byte, which is what encoding the code point gives.
inline void append_encoded(EncodeSet set, unsigned char byte, std::string& out) {
    if (!in_encode_set(set, byte)) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', hex[byte >> 4], hex[byte & 0xF]};
    out.append(encoded, 3);
}

void append_encoded(EncodeSet set, std::string_view text, std::string& out);

// Decodes every "%XX" with two hex digits; other bytes, a lone '%' included, are kept.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace sirm::url::detail
