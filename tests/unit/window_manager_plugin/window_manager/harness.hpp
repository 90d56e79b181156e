#pragma once
// A window manager on the headless shell. The test thread is the shell's main thread: work that other
// threads post to it runs while the test pumps (run() does so until the task it started has ended).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "support/async/runtime.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "tests/unit/window_manager_plugin/window_manager/test_url.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_test {

namespace wm = window_manager_plugin::window_manager;
using namespace std::chrono_literals;


inline shell::App headless_app() {
    shell::ContextView context;
    context.identifier = "com.example.windows";
    context.product_name = "Windows";
    context.version = "1.0.0";
    context.plugin_config = [](std::string_view) -> const nlohmann::json* { return nullptr; };
    auto app = shell::AppBuilder{}.build(context);
    if (!app) throw std::runtime_error(app.error().text());
    return std::move(app).value();
}

inline constexpr std::uint16_t kPort = 4321;
inline const char* const kMenuUrl = "http://localhost/qelt-sirm-menu/";
inline const char* const kBezelUrl = "http://localhost/bezel/";
inline const char* const kDefaultUrl = "http://localhost/home/";

struct Harness {
    explicit Harness(std::uint16_t port = kPort, std::chrono::milliseconds debounce = std::chrono::hours(1),
                     double scale = 1.0)
        : Harness(headless_app(), port, debounce, scale) {}
    // On an application of the test's own making (its plugins, its access table).
    Harness(shell::App built, std::uint16_t port, std::chrono::milliseconds debounce = std::chrono::hours(1),
            double scale = 1.0)
        : app(std::move(built)), handle(app.handle()), driver(handle) {
        driver.set_default_scale_factor(scale);
        driver.start();
        manager = wm::WindowManager::create(dir / "window-state.json", url(kDefaultUrl), url(kBezelUrl),
                                            url(kMenuUrl), port, handle, {.debounce = debounce, .runtime = &runtime});
        handle.manage(manager);
    }
    // Windows leave through their close requests, so their teardown runs while the shell still runs.
    ~Harness() {
        for (const auto& label : driver.window_labels()) driver.request_close(label);
        driver.finish();
    }

    // Runs `task` on the runtime and pumps the main thread until it has ended.
    template <class T>
    T run(sirm::async::Task<T> task) {
        std::optional<T> out;
        std::atomic<bool> done = false;
        runtime.spawn([](sirm::async::Task<T> inner, std::optional<T>& result, std::atomic<bool>& flag) -> sirm::async::Task<void> {
            result.emplace(co_await std::move(inner));
            flag = true;
        }(std::move(task), out, done));
        EXPECT_TRUE(driver.pump_until([&] { return done.load(); }));
        return std::move(*out);
    }
    void run(sirm::async::Task<void> task) {
        std::atomic<bool> done = false;
        runtime.spawn([](sirm::async::Task<void> inner, std::atomic<bool>& flag) -> sirm::async::Task<void> {
            co_await std::move(inner);
            flag = true;
        }(std::move(task), done));
        EXPECT_TRUE(driver.pump_until([&] { return done.load(); }));
    }

    // Creates and registers a window from `config`; returns it (null when creation failed).
    std::shared_ptr<wm::ManagedWindow> open(wm::WindowConfig config) {
        const std::string id = config.id;
        run(manager->create_window(std::move(config)));
        auto window = manager->get_window(id);
        return window ? *window : nullptr;
    }

    app_cache_test::TempDir dir;
    // The program's runtime, which is never destroyed: tasks of a window that has just gone (its change-notice
    // task, a subscription) may still be finishing when the test ends, as they may in the program.
    sirm::async::Runtime& runtime = sirm::async::default_runtime();
    shell::App app;
    shell::AppHandle handle;
    shell::headless::Driver driver;
    std::shared_ptr<wm::WindowManager> manager;
};

// A config with tabs of these ids (all at http://localhost/<id>/), the first one active.
inline wm::WindowConfig config_with_tabs(std::string window_id, const std::vector<std::string>& tab_ids) {
    wm::WindowConfig config = wm::new_window_config(url("http://localhost/" + tab_ids.at(0) + "/"));
    config.id = std::move(window_id);
    config.first_tab.id = tab_ids[0];
    config.active_tab_id = tab_ids[0];
    for (std::size_t i = 1; i < tab_ids.size(); ++i)
        config.further_tabs.push_back({tab_ids[i], url("http://localhost/" + tab_ids[i] + "/")});
    return config;
}

}  // namespace window_manager_test
