// Managed windows on the real GTK backend: tabs switch and close in a native window, the last tab takes the
// window with it, and a page that subscribes receives its window's tab events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "shell/js/page_scripts.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "support/async/runtime.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/window_manager/dispatcher.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace {

namespace wm = window_manager_plugin::window_manager;
using namespace std::chrono_literals;

// Tab pages with "?subscribe" follow their window's tabs and hand every message to the test.
constexpr const char* tab_page = R"HTML(<!DOCTYPE html><html><body><script>
(async () => {
  if (!location.search.includes('subscribe')) return;
  const shell = window.__SHELL__;
  const channel = new shell.core.Channel();
  channel.onmessage = (value) => shell.core.invoke('plugin:test|message', { value });
  try {
    await shell.core.invoke('plugin:window-manager|subscribe_to_tab_events', { onEvent: channel });
  } catch (error) {
    await shell.core.invoke('plugin:test|message', { value: { error: String(error) } });
  }
})();
</script></body></html>)HTML";

wm::Url url(std::string_view text) { return wm::Url::parse(text).value(); }

// Builds by hand what the app needs to run the test page: the global API scripts, since the page
// calls window.__SHELL__, and leave to use two commands.
std::shared_ptr<const shell::AppContext> context() {
    auto context = std::make_shared<shell::AppContext>();
    context->config.product.identifier = "com.example.windows.gtk";
    context->product_info.name = "Windows";
    context->product_info.version = sirm::semver::parse("1.0.0").value();
    context->config.app.with_global_api = true;
    context->global_api_scripts = shell::detail::global_api_scripts();
    // Both entries admit local pages in a web view of any label. The page needs the first to
    // subscribe and the second to pass messages or an error to the test.
    for (const char* key : {"plugin:window-manager|subscribe_to_tab_events", "plugin:test|message"}) {
        context->authority.access_table.allowed[key] = {
            shell::AccessEntry{shell::LocalOrigin{},
                               {shell::LabelPattern{"*", {{shell::GlobPart::Kind::AnyRun, {}, {}, false}}}},
                               {},
                               std::nullopt}};
    }
    return context;
}

// Runs the main loop on the calling thread until the condition holds, and returns false when the
// time is up. The condition is checked before the clock, so one that already holds succeeds
// whatever the timeout.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The call does not block and tells whether it dispatched anything. The short sleep when
        // idle keeps the wait from using a whole processor, and the deadline is still checked in
        // between.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
    return true;
}

class WindowManagerGtk : public ::testing::Test {
protected:
    void SetUp() override {
        shell::Plugin manager_plugin;
        manager_plugin.name = "window-manager";
        manager_plugin.on_invoke = wm::handle_window_manager_invoke;
        shell::Plugin test;
        test.name = "test";
        // Stores each value in the order of arrival, then answers, so that the page's awaited call
        // can finish. Returning false leaves other commands unhandled.
        test.on_invoke = [this](shell::Invoke& invoke) {
            if (invoke.command() != "message") return false;
            messages.push_back(invoke.args().at("value"));
            invoke.responder().resolve_null();
            return true;
        };
        shell::ContextView view = shell::context_view_of(context());
        // Only the tab page has content; the strip's and the menu's addresses find nothing, which
        // these tests do not depend on. The path comes without its query, so one page serves both
        // the subscribing tab and the silent ones.
        view.asset = [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
            if (path != "/tab.html") return std::nullopt;
            const std::string_view html = tab_page;
            return std::vector<std::uint8_t>(html.begin(), html.end());
        };
        shell::AppBuilder builder;
        builder.plugin(std::move(manager_plugin)).plugin(std::move(test));
        auto built = std::move(builder).build(std::move(view));
        ASSERT_TRUE(built) << built.error().text();
        app.emplace(std::move(built).value());
        manager = wm::WindowManager::create(dir / "window-state.json", url("app://localhost/tab.html"),
                                            url("app://localhost/bezel.html"), url("app://localhost/menu/"), 0,
                                            app->handle(), {.debounce = 1h, .runtime = &runtime});
        // The plugin's handler is a free function that is given only the invoke, so the manager is
        // handed to the app here.
        app->handle().manage(manager);
    }
    void TearDown() override {
        // If the build failed, SetUp has returned early and there is no app to take down.
        if (!app) return;
        // The close requests need the main loop to take effect, hence the pumping until no window
        // is left, for at most five seconds.
        for (const auto& window : app->handle().windows()) (void)window.request_close();
        pump_until([&] { return app->handle().windows().empty(); }, 5s);
    }

    // Opens a window whose tabs have these ids; the first is active and its page subscribes.
    std::shared_ptr<wm::ManagedWindow> open(const std::string& id, const std::vector<std::string>& tabs) {
        wm::WindowConfig config = wm::new_window_config(url("app://localhost/tab.html?subscribe"));
        config.id = id;
        config.first_tab.id = tabs.at(0);
        config.active_tab_id = tabs[0];
        // The further tabs carry their id as the query, which lacks the word the page looks for,
        // so only the first tab subscribes.
        for (std::size_t i = 1; i < tabs.size(); ++i)
            config.further_tabs.push_back({tabs[i], url("app://localhost/tab.html?" + tabs[i])});
        std::atomic<bool> done = false;
        // Creation is a coroutine on the runtime while GTK's work is done on this thread, so the
        // test has to pump instead of blocking. The values are passed as parameters because a
        // coroutine keeps its parameters, whereas captures would vanish with the temporary lambda.
        // The flag is atomic as it may be set from another thread.
        runtime.spawn([](std::shared_ptr<wm::WindowManager> m, wm::WindowConfig c,
                         std::atomic<bool>& flag) -> sirm::async::Task<void> {
            co_await m->create_window(std::move(c));
            flag = true;
        }(manager, std::move(config), done));
        EXPECT_TRUE(pump_until([&] { return done.load(); }));
        // The end of the coroutine does not tell whether a window was opened; the lookup does, and
        // a failed creation comes back as null.
        auto window = manager->get_window(id);
        return window ? *window : nullptr;
    }

    // A web view that is gone and one whose state cannot be read both count as not visible, so a
    // test for closing has to ask for the view itself.
    bool visible(const std::string& tab) {
        auto view = app->handle().get_webview(tab);
        return view && view->is_visible().value_or(false);
    }

    app_cache_test::TempDir dir;
    sirm::async::Runtime& runtime = sirm::async::default_runtime();
    std::optional<shell::App> app;
    std::shared_ptr<wm::WindowManager> manager;
    std::vector<nlohmann::json> messages;  // what the subscribed page received, in order
};

TEST_F(WindowManagerGtk, TabsSwitchAndTheLastTabTakesTheWindowWithIt) {
    auto window = open("W", {"A", "B", "C"});
    ASSERT_NE(window, nullptr);
    // Creation switches nothing: all three lie below the bezel, the last on top.
    for (const char* tab : {"A", "B", "C"}) EXPECT_TRUE(visible(tab)) << tab;

    // Two switches are needed to get from three visible tabs to one: the first hides A, which was
    // active, and the second hides B.
    ASSERT_TRUE(window->switch_to_tab("B").has_value());
    ASSERT_TRUE(window->switch_to_tab("C").has_value());
    EXPECT_FALSE(visible("A"));
    EXPECT_FALSE(visible("B"));
    EXPECT_TRUE(visible("C"));

    ASSERT_TRUE(window->close_tab("C").has_value());  // the active one: its neighbour before it takes over
    EXPECT_FALSE(app->handle().get_webview("C").has_value());
    EXPECT_EQ(window->get_active_tab_id(), "B");
    EXPECT_TRUE(visible("B"));
    ASSERT_TRUE(window->close_tab("A").has_value());
    ASSERT_EQ(window->get_tabs().size(), 1u);

    // Closing the only tab closes the window, but the test's pointer still holds it. Only after
    // the reset can the native window go, and the main loop has to run for the app to see that.
    ASSERT_TRUE(window->close_tab("B").has_value());
    window.reset();
    EXPECT_FALSE(manager->get_window("W").has_value());
    EXPECT_TRUE(pump_until([&] { return !app->handle().get_window("W").has_value(); }));
}

TEST_F(WindowManagerGtk, ASubscribedPageReceivesItsWindowsTabEvents) {
    auto window = open("W", {"A", "B", "C"});
    ASSERT_NE(window, nullptr);
    // The page subscribes in its own time after loading. Tabs changed before its first message
    // would already be part of that opening list and not arrive as events of their own.
    ASSERT_TRUE(pump_until([&] { return !messages.empty(); }));
    ASSERT_EQ(messages[0].value("event", ""), "tabsInitialized") << messages[0];
    EXPECT_EQ(messages[0]["data"]["active_tab_id"], "A");
    EXPECT_EQ(messages[0]["data"]["tabs"].size(), 3u);

    // These three calls give four events: one for the switch, one for closing C, which was not
    // active, and two for adding D, which is also switched to. With the opening list that makes
    // the five messages awaited below.
    ASSERT_TRUE(window->switch_to_tab("B").has_value());
    ASSERT_TRUE(window->close_tab("C").has_value());
    auto added = window->add_tab({"D", url("app://localhost/tab.html?D")});
    ASSERT_TRUE(added.has_value());
    ASSERT_TRUE(pump_until([&] { return messages.size() >= 5; }));
    const std::vector<nlohmann::json> expected{
        {{"event", "activeTabChanged"}, {"data", {{"active_tab_id", "B"}}}},
        {{"event", "tabClosed"}, {"data", {{"tab_id", "C"}}}},
        {{"event", "tabAdded"}, {"data", {{"tab_id", "D"}, {"url", "app://localhost/tab.html?D"}}}},
        {{"event", "activeTabChanged"}, {"data", {{"active_tab_id", "D"}}}},
    };
    // Comparing the whole rest of the list also catches a repeated or an additional message, not
    // just a wrong order.
    EXPECT_EQ(std::vector<nlohmann::json>(messages.begin() + 1, messages.end()), expected);

    // The page loads anew and subscribes again: the new document hears each event once, and the old
    // subscription lets go of the window.
    ASSERT_TRUE(window->navigate_tab_in_window("A", url("app://localhost/tab.html?subscribe")).has_value());
    ASSERT_TRUE(pump_until([&] { return messages.size() >= 6; }));
    EXPECT_EQ(messages[5].value("event", ""), "tabsInitialized") << messages[5];
    bool ended = false;
    // Each turn switches tabs to send one more event, which gives the old subscription an occasion
    // to find its page gone. The count then falls to 2; at most 20 turns of 200 ms bound the wait
    // to about four seconds.
    for (int i = 0; i < 20 && !ended; ++i) {
        ASSERT_TRUE(window->switch_to_tab(i % 2 ? "B" : "A").has_value());
        ended = pump_until([&] { return window->tab_event_receivers() == 2; }, 200ms);  // notices + the page
    }
    EXPECT_TRUE(ended);
    ASSERT_TRUE(pump_until([&] { return messages.size() >= 7; }));
    // The first turn has i = 0 and switches to A, so that is the first event after the new list.
    // Further turns may add more messages behind it, which is why the wait asks for at least
    // seven.
    EXPECT_EQ(messages[6], (nlohmann::json{{"event", "activeTabChanged"}, {"data", {{"active_tab_id", "A"}}}}));
}

}  // namespace
