#pragma once
// Event names: Unicode letters and digits, "-", "/", ":" and "_", nothing else.
#include <string>
#include <string_view>

namespace shell::detail {

[[nodiscard]] bool is_valid_event_name(std::string_view name);

// The refusal text; it ends with the name.
[[nodiscard]] std::string illegal_event_name_text(std::string_view name);

}  // namespace shell::detail
