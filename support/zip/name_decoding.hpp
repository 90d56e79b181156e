#pragma once
// Entry names as stored: UTF-8 when the entry says so (general-purpose bit 11), otherwise code page 437.
#include <optional>
#include <string>
#include <string_view>

namespace sirm::zip::detail {

// Code page 437 bytes as UTF-8 (the lower half is ASCII).
[[nodiscard]] std::string cp437_to_utf8(std::string_view raw);

// True for well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// The name as UTF-8, or nothing when a name flagged as UTF-8 is not well-formed.
[[nodiscard]] std::optional<std::string> decode_entry_name(std::string_view raw, bool utf8_flag);

}  // namespace sirm::zip::detail
