#pragma once
#include <string_view>

namespace shell::detail {

// Plugin names are part of command keys ("plugin:<name>|<command>"): lower-case letters, digits and "-",
// starting with a letter; "core" is the shell's own.
[[nodiscard]] bool is_valid_plugin_name(std::string_view name);

}  // namespace shell::detail
