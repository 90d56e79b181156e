#pragma once
// The program's own plugin, registered with the shell as "window-manager": reads its Config, builds the
// two managers, spawns the start-up task, answers the page commands and saves the session at exit.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "shell/app_handle.hpp"
#include "shell/plugin.hpp"
#include "shell/run_event.hpp"
#include "support/result/result.hpp"
#include "window_manager_plugin/config.hpp"
#include "window_manager_plugin/startup_task.hpp"

namespace window_manager_plugin {

inline constexpr const char* plugin_name = "window-manager";
inline constexpr const char* window_state_file_name = "window-state.json";

[[nodiscard]] shell::Plugin init_window_manager_plugin();

// Reads the plugin's configuration object and, when that succeeds, runs the setup.
[[nodiscard]] sirm::Result<void, std::string> initialize_window_manager_plugin(const shell::AppHandle& app,
                                                                               const nlohmann::json& config);

// The setup: per-user paths, splash, VersionManager (and with it the local server), WindowManager, both
// registered as shared state, then the start-up task, started with `launch`.
[[nodiscard]] sirm::Result<void, std::string> setup_window_manager_plugin(
    const shell::AppHandle& app, Config config, const std::string& state_file_name,
    const StartupLauncher& launch = spawn_startup_task);

// On the Exit event: the last, blocking save of the window session.
void save_windows_on_exit(const shell::AppHandle& app, const shell::RunEvent& event);

}  // namespace window_manager_plugin
