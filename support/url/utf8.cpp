/*
 * Checks text for well-formed UTF-8 and rebuilds it with U+FFFD in place of malformed sequences.
 * Both functions run the same decoder and differ in the callbacks they pass, so text that one
 * accepts is copied unchanged by the other. The decoder reports byte positions rather than code
 * points, and it goes on to the end of the text after an error.
 */
#include "support/url/utf8.hpp"

namespace sirm::url::detail {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Walks `text` as a UTF-8 decoder; calls on_valid(begin, end) for each well-formed sequence and
// on_invalid() for each maximal ill-formed one. Returns false when anything was ill-formed.
template <class Valid, class Invalid>
bool decode(std::string_view text, Valid&& on_valid, Invalid&& on_invalid) {
    bool clean = true;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead < 0x80) {
            needed = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // After E0, a second byte below A0 would make an overlong form; after ED, one above 9F
            // would make a surrogate. The limits for F0 and F4 likewise bar overlong forms and
            // values past U+10FFFF.
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            clean = false;
            on_invalid();
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 0; k < needed; ++k, ++j) {
            const auto b = j < n ? static_cast<unsigned char>(text[j]) : 0;
            if (j >= n || b < lower || b > upper) {
                ok = false;
                break;
            }
            // The narrowed range applies to the second byte only.
            lower = 0x80;
            upper = 0xBF;
        }
        if (ok) {
            on_valid(i, j);
        } else {
            // The bytes consumed so far form one invalid subsequence; the offending byte starts anew.
            clean = false;
            on_invalid();
        }
        // j is at least i + 1, so the loop always advances. In E2 82 41 the byte 41 is refused
        // with j at 2, which gives one U+FFFD and then a plain 'A'.
        i = j;
    }
    return clean;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return decode(
                text, [](std::size_t, std::size_t) {}, [] {});
        }
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    decode(
        text, [&](std::size_t begin, std::size_t end) { out.append(text.substr(begin, end - begin)); },
        [&] { out.append(replacement); });
    return out;
}

}  // namespace sirm::url::detail
