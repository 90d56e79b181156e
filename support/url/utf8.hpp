#pragma once
// UTF-8 checks for URL input: the parser works on bytes, so malformed sequences are first replaced by
// U+FFFD the way a UTF-8 decoder does (one replacement per maximal invalid subsequence).
#include <string>
#include <string_view>

namespace sirm::url::detail {

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

}  // namespace sirm::url::detail
