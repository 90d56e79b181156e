#pragma once
// The plugin's command handler: the table from command name to argument reading, thread and body, and the
// one answer of every call.
#include "shell/invoke.hpp"

namespace window_manager_plugin::window_manager {

// Takes the call over and answers it exactly once (true), or leaves a name it does not know to the shell
// (false), which answers "Command <name> not found".
bool handle_window_manager_invoke(shell::Invoke& invoke);

}  // namespace window_manager_plugin::window_manager
