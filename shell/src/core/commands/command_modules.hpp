#pragma once
// The shell's command modules, listed in one place, and the dispatcher's way into them.
#include <span>
#include <string_view>

#include "command_table.hpp"

namespace shell::detail {

// Every module of the shell's own commands.
[[nodiscard]] std::span<const CommandModule* const> shell_command_modules();
// The module named `plugin`, or null when the shell has none of that name (a plugin's then).
[[nodiscard]] const CommandModule* find_shell_command_module(std::string_view plugin);

// Runs the row for the call: on the main thread when the row asks for it (posted there from another
// thread), answering through the call's responder.
void run_command_row(AppCore& core, const CommandRow& row, Invoke invoke);

// The modules, one function each, in their own files.
const CommandModule& app_commands();
const CommandModule& event_commands();
const CommandModule& image_commands();
const CommandModule& menu_commands();
const CommandModule& path_commands();
const CommandModule& resources_commands();
const CommandModule& tray_commands();
const CommandModule& webview_commands();
const CommandModule& window_commands();

}  // namespace shell::detail
