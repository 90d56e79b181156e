/*
 * Checks event names code point by code point against ICU's character data and words the refusal
 * of a bad one.
 */
#include "event_name.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace shell::detail {
namespace {

bool is_letter_or_digit(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    // Number characters beyond the decimal digits count too, so "m²" is a legal name.
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Moves i past the whole sequence, one to four bytes, and sets c negative when it is
        // malformed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;  // not UTF-8
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (!is_letter_or_digit(c)) return false;
    }
    // An empty name skips the loop and is accepted.
    return true;
}

std::string illegal_event_name_text(std::string_view name) {
    return "Event names may hold only letters, digits, \"-\", \"/\", \":\" and \"_\": " + std::string(name);
}

}  // namespace shell::detail
