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

// True when an update was installed and the process is ending: the rest of the start-up must not run.
sirm::async::Task<bool> check_and_install_app_update(shell::AppHandle app, AppUpdateTarget target);
// The program's form: the running executable, ended through the app's restart. (No default argument: g++ 12
// destroys a coroutine's defaulted argument twice when the call stands in a co_await expression.)
sirm::async::Task<bool> check_and_install_app_update(shell::AppHandle app);

}  // namespace window_manager_plugin
