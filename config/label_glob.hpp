#pragma once
// Compiles window and web-view label globs ("*", "main", "tab-?", "[a-c]*") into their parts.
#include <string_view>

#include "config/context_error.hpp"
#include "shell/access_table.hpp"
#include "support/result/result.hpp"

namespace sirm::config {

// "*" any run, "?" one character, "[...]" a class ("[!...]" or "[^...]" negated, "a-z" ranges, a "]"
// right after the opening bracket is literal), "\" makes the next character literal.
[[nodiscard]] Result<shell::LabelPattern, ContextError> compile_label_glob(std::string_view text);

}  // namespace sirm::config
