/*
 * Parses "#RRGGBB" and "#RRGGBBAA" colours in either letter case, and gives an empty optional for
 * any other text.
 */
#include "shell/geometry.hpp"

namespace shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text.front() != '#') return std::nullopt;
    // Alpha starts at 255, so the short form is opaque.
    std::uint8_t parts[4] = {0, 0, 0, 255};
    // Seven characters give three rounds and nine give four. "#ff8000" fills 255, 128 and 0.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int high = hex_value(text[1 + i * 2]);
        const int low = hex_value(text[2 + i * 2]);
        if (high < 0 || low < 0) return std::nullopt;
        parts[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace shell
