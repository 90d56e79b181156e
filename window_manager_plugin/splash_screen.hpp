#pragma once
// The splash window shown while a slow start is going on. It is created hidden at setup, shown only if
// the start is still running after a delay (two seconds), and closed once the windows are restored.
// Three parties drive it (the creation task, the delay task, the start-up task's release); each ends in
// update_splash_screen, which decides from two flags and the window slot.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/app_handle.hpp"
#include "shell/window.hpp"

namespace window_manager_plugin {

struct SplashScreen {
    std::mutex window_lock;
    std::optional<shell::Window> window;  // guarded by window_lock
    std::atomic<bool> ready{false};
    std::atomic<bool> delay_elapsed{false};
};

inline constexpr std::chrono::seconds splash_reveal_delay{2};

// The settings of the splash window: label "splashscreen", the app's own page "/", 400 x 400, dark,
// hidden at creation, always on top, centred.
[[nodiscard]] shell::WindowOptions splash_window_options(const std::string& product_name);

// Creates the shared state and spawns the creation and delay tasks on the async runtime.
[[nodiscard]] std::shared_ptr<SplashScreen> start_splash_screen(
    const shell::AppHandle& app, std::chrono::steady_clock::duration reveal_delay = splash_reveal_delay);

// Shows or closes the splash window as the flags say; `ready` wins over `delay_elapsed`.
void update_splash_screen(SplashScreen& splash);

// The start-up task's release: sets `ready` and closes the window if there is one.
void release_splash_screen(SplashScreen& splash);

}  // namespace window_manager_plugin
