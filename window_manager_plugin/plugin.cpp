/*
 * Connects the window manager to the shell: the plugin record names the initialiser, the page
 * command handler and the event handler. Initialisation reads the configuration, builds the
 * version manager and the window manager, registers both with the start-up progress as shared
 * state, and hands the remaining work to a launched task. The exit handler later finds the same
 * objects through that shared state.
 */
#include "window_manager_plugin/plugin.hpp"

#include <utility>

#include "support/async/runtime.hpp"
#include "support/log/log.hpp"
#include "window_manager_plugin/app_cache/version_manager.hpp"
#include "window_manager_plugin/splash_screen.hpp"
#include "window_manager_plugin/startup_progress.hpp"
#include "window_manager_plugin/startup_task.hpp"
#include "window_manager_plugin/window_manager/dispatcher.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_plugin {
namespace {

constexpr const char* kPluginTarget = "window_manager_plugin";

}  // namespace

shell::Plugin init_window_manager_plugin() {
    shell::Plugin plugin;
    plugin.name = plugin_name;
    plugin.initialize = initialize_window_manager_plugin;
    plugin.on_invoke = window_manager::handle_window_manager_invoke;
    plugin.on_event = save_windows_on_exit;
    return plugin;
}

sirm::Result<void, std::string> initialize_window_manager_plugin(const shell::AppHandle& app,
                                                                 const nlohmann::json& config) {
    auto read = read_plugin_config(config);
    if (!read) return sirm::fail(std::move(read).error());
    return setup_window_manager_plugin(app, std::move(read).value(), window_state_file_name);
}

sirm::Result<void, std::string> setup_window_manager_plugin(const shell::AppHandle& app, Config config,
                                                            const std::string& state_file_name,
                                                            const StartupLauncher& launch) {
    auto data_dir = app.app_data_dir();
    // Errors up to the creation of the version manager fail the initialisation; the launched task
    // returns nothing, so later ones cannot show in this result.
    if (!data_dir) return sirm::fail(data_dir.error().text());
    const auto state_path = *data_dir / state_file_name;
    const auto cache_root = *data_dir / "appCache";
    const auto cache_state_path = *data_dir / "app-state.json";

    // Started before the version manager is built, so the time spent building it counts towards
    // the reveal delay.
    auto splash = start_splash_screen(app);

    auto created = app_cache::create_version_manager(cache_root, cache_state_path, config.init_config_urls,
                                                     config.check_update_interval);
    if (!created) return sirm::fail(created.error().text());
    auto [version_manager, server_port] = std::move(created).value();

    // With ignore_local_server set, the windows get 0 in place of the port the version manager
    // returned, say 41000.
    const std::uint16_t port_for_windows = config.ignore_local_server ? 0 : server_port;
    auto window_manager =
        window_manager::WindowManager::create(state_path, std::move(config.default_url),
                                              std::move(config.bezel_url), std::move(config.menu_url),
                                              port_for_windows, app);
    auto progress = std::make_shared<StartupProgress>();

    // Registered before the task is spawned, so the task and every page command find them.
    app.manage(window_manager);
    app.manage(version_manager);
    app.manage(progress);

    // The task receives shared pointers by value, so these objects live as long as it needs them,
    // even after this function has returned.
    launch(run_plugin_setup(app, version_manager, window_manager, splash, progress));
    return {};
}

void save_windows_on_exit(const shell::AppHandle& app, const shell::RunEvent& event) {
    if (!event.is_exit()) return;
    SIRM_LOG_INFO(kPluginTarget, "Application exit - saving all window states");
    auto progress = app.get_state<StartupProgress>();
    // Progress is null when the setup stopped before registering it, for example on a
    // configuration error. The flag is also still false when an installed update ended the
    // start-up early, so that exit leaves the session file alone too.
    if (progress == nullptr || !progress->windows_restored.load()) {
        SIRM_LOG_WARN(kPluginTarget,
                      "Window states not saved: the program ended before the saved windows were restored");
        return;
    }
    auto window_manager = app.get_state<window_manager::WindowManager>();
    if (window_manager == nullptr) return;
    // The process is already ending, so a failed save can only be logged.
    if (auto saved = window_manager->save_snapshot(); !saved) {
        SIRM_LOG_ERROR(kPluginTarget, "Failed to save window states at exit: {}", saved.error().text());
    }
}

}  // namespace window_manager_plugin
