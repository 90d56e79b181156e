#pragma once
// Writes bytes as C++ string-literal lines, the compact form the generated data files use.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

namespace sirm::config::generators {

// Octal escapes throughout: unlike "\x", a three-digit octal escape can never swallow the next byte.
inline void write_string_literal(std::ostream& out, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t per_line = 64;
    if (bytes.empty()) out << "\"\"";
    for (std::size_t at = 0; at < bytes.size(); at += per_line) {
        out << "\n    \"";
        for (std::size_t i = at; i < at + per_line && i < bytes.size(); ++i) {
            const unsigned b = bytes[i];
            out << '\\' << static_cast<char>('0' + ((b >> 6) & 7)) << static_cast<char>('0' + ((b >> 3) & 7))
                << static_cast<char>('0' + (b & 7));
        }
        out << '"';
    }
}

}  // namespace sirm::config::generators
