#pragma once
// The shell's own command modules that pages call: "window", "webview", "app" and "event".
#include <string_view>

#include "shell/invoke.hpp"

namespace shell::detail {

class AppCore;

[[nodiscard]] bool is_shell_command_module(std::string_view plugin);
// Main thread. False for a command the module does not have.
[[nodiscard]] bool run_shell_command(AppCore& core, std::string_view module, Invoke& invoke);

}  // namespace shell::detail
