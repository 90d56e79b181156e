#pragma once
// The self-update stage of the start-up: ask the update facility for a newer version and install it.
// Every outcome but a successful install (which ends the process) is only logged.
#include "shell/app_handle.hpp"
#include "support/async/runtime.hpp"

namespace window_manager_plugin {

sirm::async::Task<void> check_and_install_app_update(shell::AppHandle app);

}  // namespace window_manager_plugin
