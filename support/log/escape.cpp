/*
 * Replaces control characters with visible escapes, byte by byte, so that a line feed in a message
 * cannot split its record.
 */
#include "support/log/escape.hpp"

#include <algorithm>

namespace sirm::log {
namespace {

bool is_control(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test below
    // 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

bool has_control(std::string_view text) { return std::any_of(text.begin(), text.end(), is_control); }

std::string escape_control(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!is_control(c)) {
            out.push_back(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\x";
                // High half first: 0x1b gives digits 1 and 11, written as \x1b.
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xf]);
            }
        }
    }
    return out;
}

}  // namespace sirm::log
