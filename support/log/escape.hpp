#pragma once
// Keeping a log record on one line.
#include <string>
#include <string_view>

namespace sirm::log {

// `text` with every control character (U+0000 to U+001F and U+007F) replaced by a visible escape:
// "\n", "\r", "\t" for those three, "\xNN" (lower-case hex) for the others. Everything else is unchanged,
// backslashes included, so ordinary messages read as written.
[[nodiscard]] std::string escape_control(std::string_view text);

// Whether `text` holds a character that escape_control replaces.
[[nodiscard]] bool has_control(std::string_view text);

}  // namespace sirm::log
