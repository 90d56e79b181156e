#pragma once
// The self-update stage of the start-up: ask the update facility for a newer version and install it.
// Every outcome but a successful install (which ends the process) is only logged.
#include <filesystem>
#include <functional>

#include "shell/app_handle.hpp"
#include "support/async/runtime.hpp"

namespace window_manager_plugin {

// Where an install goes and how the process ends after it. The program keeps the defaults; tests point
// the install at a copy and watch the ending instead of having the process end.
struct AppUpdateTarget {
    std::filesystem::path executable;   // empty: the running executable
    std::function<void()> end_process;  // empty: the app restarts through its normal exit path
};

sirm::async::Task<void> check_and_install_app_update(shell::AppHandle app, AppUpdateTarget target = {});

}  // namespace window_manager_plugin
