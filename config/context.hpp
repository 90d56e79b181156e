#pragma once
// Builds the application context the shell is made from, out of built-in data alone.
#include "config/context_error.hpp"
#include "shell/context.hpp"
#include "support/result/result.hpp"

namespace sirm::config {

inline constexpr std::string_view product_authors = "you";
inline constexpr std::string_view product_description = "QELT sirm app";
inline constexpr std::string_view package_name = "qelt-sirm";

// The whole context: configuration, frontend, icon, product information, isolation mode, access
// authority and the (still empty) page-script slot. Fails only when a built-in pattern or the version
// text does not parse.
[[nodiscard]] Result<shell::AppContext, ContextError> build_context();

// The body of the context thread. Builds the context; a failure is reported on standard error as
// "called `Result::unwrap()` on an `Err` value: " + the parser's description, and gives no context. Running
// out of memory ends the process at once, as nothing could be reported or cleaned up reliably.
[[nodiscard]] std::optional<shell::AppContext> build_context_entry();

}  // namespace sirm::config
