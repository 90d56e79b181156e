#pragma once
// The one long-lived owner of all managed windows: creates them and keeps them in a registry keyed by
// window id, removes a window when it is closed, collects the session of all windows for every save, and
// restores the saved session at start (or opens one default window).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "shell/app_handle.hpp"
#include "support/async/runtime.hpp"
#include "support/result/result.hpp"
#include "window_manager_plugin/window_manager/error.hpp"
#include "window_manager_plugin/window_manager/models.hpp"
#include "window_manager_plugin/window_manager/state_manager.hpp"
#include "window_manager_plugin/window_manager/window.hpp"

namespace window_manager_plugin::window_manager {

// The window registry, shared with the session collection and (weakly) with every close callback.
struct WindowRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<ManagedWindow>> windows;
};

// A Snapshot of every registered window, in the registry's own (unspecified) order.
[[nodiscard]] Snapshot get_all_window_states(WindowRegistry& registry);

// Removes the window from the registry; when the registry held its last reference the window is torn
// down here, after the registry's lock has been released.
void on_window_closed(WindowRegistry& registry, const std::string& window_id);

class WindowManager {
public:
    struct Options {
        std::chrono::steady_clock::duration debounce = kDebounceInterval;
        // Runs the save loop, the change-notice tasks and window creation; the program's default runtime
        // when unset.
        sirm::async::Runtime* runtime = nullptr;
    };

    // Starts the StateManager loop. `port` is the local server's port, or 0 when URLs keep theirs.
    [[nodiscard]] static std::shared_ptr<WindowManager> create(std::filesystem::path state_path, Url default_url,
                                                               Url bezel_url, Url menu_url, std::uint16_t port,
                                                               shell::AppHandle app, Options options);
    [[nodiscard]] static std::shared_ptr<WindowManager> create(std::filesystem::path state_path, Url default_url,
                                                               Url bezel_url, Url menu_url, std::uint16_t port,
                                                               shell::AppHandle app) {
        return create(std::move(state_path), std::move(default_url), std::move(bezel_url), std::move(menu_url),
                      port, std::move(app), Options{});
    }

    // The window with exactly this label (byte for byte), or WindowNotFound.
    [[nodiscard]] sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError> get_window(
        const std::string& label) const;

    // Creates, registers and announces a window; a failure is only logged. The manager must outlive the
    // task (callers hold it by reference count).
    [[nodiscard]] sirm::async::Task<void> create_window(WindowConfig config);

    // The start-up restore: every saved window in file order, one after the other, or one default window
    // when none was handed to creation.
    [[nodiscard]] sirm::async::Task<void> restore_windows(sirm::Result<Snapshot, WindowManagerError> loaded);

    // The exit save (blocking): see StateManager::save_snapshot.
    [[nodiscard]] sirm::Result<void, WindowManagerError> save_snapshot() { return state_manager_.save_snapshot(); }

    [[nodiscard]] StateManager& state_manager() { return state_manager_; }
    [[nodiscard]] const Url& default_url() const { return default_url_; }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] sirm::async::Runtime& runtime() const { return *runtime_; }

private:
    WindowManager(shell::AppHandle app, Url default_url, Url bezel_url, Url menu_url, std::uint16_t port,
                  std::shared_ptr<WindowRegistry> registry, StateEventSender state_events, StateManager state_manager,
                  sirm::async::Runtime* runtime);

    shell::AppHandle app_;
    const Url default_url_;
    const Url bezel_url_;
    const Url menu_url_;
    const std::uint16_t port_;
    std::shared_ptr<WindowRegistry> registry_;
    StateEventSender state_events_;  // kept for the program's life, so the notice channel never closes
    StateManager state_manager_;
    sirm::async::Runtime* runtime_;
};

}  // namespace window_manager_plugin::window_manager
