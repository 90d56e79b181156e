// Collecting and writing the session of a large desktop: 50 windows of 20 tabs each, on the headless shell.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "support/async/runtime.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace wm = window_manager_plugin::window_manager;

namespace {

constexpr int kWindows = 50;
constexpr int kTabsPerWindow = 20;

wm::Url url(const std::string& text) { return wm::Url::parse(text).value(); }

// Member order matters: the driver is built from the app's handle, so app comes before it, and the
// runtime, declared first, is destroyed last, after the windows and the app that were used with
// it.
struct Desktop {
    Desktop() : app(build()), driver(app.handle()) {
        driver.start();
        auto [sender, receiver] = wm::StateEventChannel::create(wm::kStateEventCapacity);
        notices.emplace(std::move(sender));
        for (int w = 0; w < kWindows; ++w) {
            wm::WindowConfig config = wm::new_window_config(url("http://localhost/app-0/page"));
            // Starts at 1 because the configuration already holds the page of app-0; 19 further
            // tabs bring the window to 20.
            for (int t = 1; t < kTabsPerWindow; ++t)
                config.further_tabs.push_back(
                    wm::new_tab_info(url("http://localhost/app-" + std::to_string(t) + "/page?tab=" + std::to_string(t))));
            open(std::move(config));
        }
    }
    // The windows are swapped out under the lock but released after it is dropped, so their
    // destructors never run with the registry mutex held. They go before driver.finish(), while
    // the driver is still in use.
    ~Desktop() {
        {
            std::lock_guard lock(registry.mutex);
            windows.swap(registry.windows);
        }
        windows.clear();
        driver.finish();
    }

    // Static because it runs in the constructor's initializer list, before app exists. Each plugin
    // name gets a null configuration.
    static shell::App build() {
        shell::ContextView context;
        context.identifier = "com.example.bench";
        context.plugin_config = [](std::string_view) -> const nlohmann::json* { return nullptr; };
        auto app = shell::AppBuilder{}.build(context);
        if (!app) throw std::runtime_error(app.error().text());
        return std::move(app).value();
    }

    // Makes an asynchronous creation look synchronous: the coroutine runs on the runtime while
    // this thread pumps the driver until the flag is set, for at most a minute.
    void open(wm::WindowConfig config) {
        std::atomic<bool> done = false;
        const std::string id = config.id;
        wm::ManagedWindow::Settings settings{url("http://localhost/bezel/"), url("http://localhost/menu/"), 4321};
        // The lambda captures nothing and takes all it needs as parameters, which the coroutine
        // frame keeps. Captures would belong to the temporary lambda object and be gone once this
        // statement ends, while the coroutine may still be suspended.
        runtime.spawn([](Desktop* self, wm::WindowConfig made, wm::ManagedWindow::Settings s,
                         std::atomic<bool>& flag) -> sirm::async::Task<void> {
            auto window = co_await wm::ManagedWindow::create(self->app.handle(), std::move(made), std::move(s), [] {},
                                                             *self->notices, self->runtime);
            if (window) {
                std::lock_guard lock(self->registry.mutex);
                self->registry.windows.emplace(window.value()->label(), *window);
            }
            // Set last, after the registry lock is released, so a window that was created is
            // registered before open() returns. It is set after a failed creation too, which ends
            // the wait.
            flag = true;
        }(this, std::move(config), std::move(settings), done));
        driver.pump_until([&] { return done.load(); }, std::chrono::minutes(1));
    }

    sirm::async::Runtime runtime{2, 2};
    shell::App app;
    shell::headless::Driver driver;
    std::optional<wm::StateEventSender> notices;
    wm::WindowRegistry registry;
    std::unordered_map<std::string, std::shared_ptr<wm::ManagedWindow>> windows;
};

// Built on the first call and shared by both benchmarks, which call it ahead of their loops, so
// opening the windows is not timed.
Desktop& desktop() {
    static Desktop instance;
    return instance;
}

void BM_CollectSession(benchmark::State& state) {
    Desktop& d = desktop();
    for (auto _ : state) benchmark::DoNotOptimize(wm::get_all_window_states(d.registry));
    // Counts tabs, not sessions: 50 x 20 = 1,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * kWindows * kTabsPerWindow);
}
BENCHMARK(BM_CollectSession);

void BM_CollectAndSerializeSession(benchmark::State& state) {
    Desktop& d = desktop();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = wm::serialize_snapshot(wm::get_all_window_states(d.registry));
        // Assigned, not summed: the last text's size is reported as file_bytes and then multiplied
        // by the iterations for the byte rate.
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CollectAndSerializeSession);

}  // namespace

BENCHMARK_MAIN();
