// The application's life on the headless backend: plugins, run events, the main thread, state, windows.
#include "shell/app.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/headless.hpp"

namespace {

using shell::AppHandle;
using shell::RunEvent;

shell::ContextView test_context() {
    // Static because the context hands out a pointer to it, which must stay valid after this
    // function returns.
    static const nlohmann::json config = {{"greeting", "hello"}};
    shell::ContextView context;
    context.identifier = "com.example.test";
    context.product_name = "Test";
    context.version = "1.2.3";
    context.plugin_config = [](std::string_view name) -> const nlohmann::json* {
        // Only the plugin named "configured" has a configuration. For other names the lookup gives
        // null, and the plugin then receives a JSON null.
        return name == "configured" ? &config : nullptr;
    };
    return context;
}

// Building consumes the builder, so it is taken by value and moved. A failed build throws, which
// GoogleTest reports as a failure of the calling test with the error's text.
shell::App build(shell::AppBuilder builder) {
    auto app = std::move(builder).build(test_context());
    if (!app) throw std::runtime_error(app.error().text());
    return std::move(app).value();
}

TEST(AppBuild, PluginsInitialiseInOrderWithTheirConfigurationObjects) {
    std::vector<std::string> seen;
    auto plugin = [&](std::string name) {
        shell::Plugin p;
        p.name = name;
        // The name is captured by copy because the hook runs after this factory has returned,
        // while the list outlives the app and can be captured by reference.
        p.initialize = [&seen, name](const AppHandle& app, const nlohmann::json& config) -> sirm::Result<void, std::string> {
            EXPECT_TRUE(app.is_main_thread());
            seen.push_back(name + "=" + config.dump());
            return {};
        };
        return p;
    };
    shell::AppBuilder builder;
    builder.plugin(plugin("first")).plugin(plugin("configured")).plugin(plugin("last"));
    shell::App app = build(std::move(builder));
    // One comparison covers both the order of registration and the configuration each plugin was
    // given.
    EXPECT_EQ(seen, (std::vector<std::string>{"first=null", R"(configured={"greeting":"hello"})", "last=null"}));
}

TEST(AppBuild, AnInitialisationErrorFailsTheBuildAndStopsLaterPlugins) {
    bool later_ran = false;
    shell::Plugin failing{"failing", [](const AppHandle&, const nlohmann::json&) -> sirm::Result<void, std::string> {
                              return sirm::fail(std::string("bad config"));
                          }};
    shell::Plugin later{"later", [&](const AppHandle&, const nlohmann::json&) -> sirm::Result<void, std::string> {
                            later_ran = true;
                            return {};
                        }};
    shell::AppBuilder builder;
    // The failing plugin is registered first, so the flag stays false only if the build stops at
    // the error.
    builder.plugin(failing).plugin(later);
    auto app = std::move(builder).build(test_context());
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().kind(), shell::ErrorKind::PluginInitialization);
    EXPECT_NE(app.error().text().find("bad config"), std::string::npos);
    EXPECT_FALSE(later_ran);
}

TEST(AppBuild, PluginNamesMustBeValidAndUnique) {
    // Each inner list is the set of plugins for one build. "dup" would be accepted alone and is
    // refused for being there twice; the other names are refused by themselves.
    for (auto names : std::vector<std::vector<std::string>>{{"core"}, {""}, {"Upper"}, {"a|b"}, {"dup", "dup"}}) {
        shell::AppBuilder builder;
        // The hooks are left empty, so nothing but the name can make the build fail.
        for (auto& name : names) builder.plugin(shell::Plugin{name, {}, {}, {}, {}});
        EXPECT_FALSE(std::move(builder).build(test_context()).has_value()) << names.front();
    }
}

TEST(AppRun, SetupRunsAtReadyAndExitReachesEveryPluginOnce) {
    std::vector<std::string> log;
    shell::Plugin plugin;
    plugin.name = "recorder";
    plugin.on_event = [&](const AppHandle&, const RunEvent& event) {
        // Any event other than exit is logged as "ready", so an extra event of another kind would
        // show up in the final comparison.
        log.push_back(event.is_exit() ? "exit " + std::to_string(event.exit_code) : "ready");
    };
    shell::AppBuilder builder;
    builder.plugin(plugin).setup([&](const AppHandle&) -> sirm::Result<void, std::string> {
        log.push_back("setup");
        return {};
    });
    shell::App app = build(std::move(builder));
    AppHandle handle = app.handle();
    // Exit asked from another thread once the loop runs.
    handle.run_on_main_thread([handle] { std::thread([handle] { handle.exit(7); }).detach(); });
    EXPECT_EQ(app.run(), 7);
    // Setup comes before the ready event, and the exit code given by the other thread reaches the
    // plugin exactly once.
    EXPECT_EQ(log, (std::vector<std::string>{"setup", "ready", "exit 7"}));
}

TEST(AppRun, TheLastWindowGoneEndsTheLoop) {
    shell::App app = build(shell::AppBuilder{});
    AppHandle handle = app.handle();
    handle.run_on_main_thread([handle] {
        auto window = handle.create_window({.label = "only"});
        ASSERT_TRUE(window.has_value());
        // Destroying is posted as a task of its own, so the window exists when the first task ends
        // and goes away in a later one. The window is captured by copy because the local result is
        // gone by then.
        handle.run_on_main_thread([window = *window] { (void)window.destroy(); });
    });
    // Nobody asks for an exit here: run() returns because no window is left, with code 0.
    EXPECT_EQ(app.run(), 0);
}

TEST(AppRun, AFailingSetupHookEndsTheRunWith101) {
    shell::AppBuilder builder;
    builder.setup([](const AppHandle&) -> sirm::Result<void, std::string> { return sirm::fail(std::string("menu")); });
    shell::App app = build(std::move(builder));
    EXPECT_EQ(app.run(), 101);
}

TEST(MainThread, OtherThreadsPostAndWaitInlineOnTheMainThread) {
    shell::App app = build(shell::AppBuilder{});
    AppHandle handle = app.handle();
    shell::headless::Driver driver(handle);
    driver.start();

    // This thread is the main thread and nothing pumps the loop during the call, so it can return
    // only if the function is run in place.
    auto inline_result = handle.run_on_main_thread_and_wait([&] { return handle.is_main_thread(); });
    ASSERT_TRUE(inline_result.has_value());
    EXPECT_TRUE(*inline_result);

    std::optional<sirm::Result<bool, shell::Error>> from_worker;
    std::atomic<bool> worker_done = false;  // the result is read only after the worker has published it
    // The worker blocks until the main thread has run its function, so this thread must pump the
    // driver before it joins. Joining first would leave both waiting for each other.
    std::thread worker([&] {
        from_worker = handle.run_on_main_thread_and_wait([&] { return handle.is_main_thread(); });
        worker_done = true;
    });
    EXPECT_TRUE(driver.pump_until([&] { return worker_done.load(); }) || (worker.join(), false));
    worker.join();
    ASSERT_TRUE(from_worker->has_value());
    // The first star opens the optional, the second the result inside it. True shows that the
    // function ran on the main thread although a worker asked for it.
    EXPECT_TRUE(**from_worker);

    // A task that throws on the main thread fails the waiting call: it has no value to give back.
    std::optional<sirm::Result<int, shell::Error>> thrown;
    // Reset before the next thread starts, or the value left by the first worker would end the
    // pump at once.
    worker_done = false;
    std::thread throwing([&] {
        thrown = handle.run_on_main_thread_and_wait([]() -> int { throw std::runtime_error("no window"); });
        worker_done = true;
    });
    EXPECT_TRUE(driver.pump_until([&] { return worker_done.load(); }) || (throwing.join(), false));
    throwing.join();
    ASSERT_FALSE(thrown->has_value());
    EXPECT_EQ(thrown->error().kind(), shell::ErrorKind::Backend);
    // The exception's text is kept in the error's message, so the waiting thread learns the cause.
    EXPECT_NE(thrown->error().message().find("no window"), std::string::npos);

    driver.finish();
    // After the loop's end a waiting call fails instead of hanging.
    std::optional<sirm::Result<void, shell::Error>> late;
    // Joined without pumping, which works only because the call no longer waits for the main
    // thread.
    std::thread([&] { late = handle.run_on_main_thread_and_wait([] {}); }).join();
    ASSERT_FALSE(late->has_value());
    EXPECT_EQ(late->error().kind(), shell::ErrorKind::EventLoopGone);
}

struct Counter {
    int value = 0;
};

TEST(SharedState, RegisteredOnceFoundByTypeFromAnyThread) {
    shell::App app = build(shell::AppBuilder{});
    AppHandle handle = app.handle();
    EXPECT_EQ(handle.get_state<Counter>(), nullptr);
    EXPECT_TRUE(handle.manage(std::make_shared<Counter>(Counter{3})));
    // State is keyed by its type, so a second Counter is refused and the first one stays: the
    // value found below is 3, not 4.
    EXPECT_FALSE(handle.manage(std::make_shared<Counter>(Counter{4})));
    std::shared_ptr<Counter> found;
    std::thread([&] { found = handle.get_state<Counter>(); }).join();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, 3);
}

TEST(SharedState, ReleasedWhenTheApplicationEnds) {
    // A weak pointer can watch the object without keeping it alive.
    std::weak_ptr<Counter> weak;
    {
        shell::App app = build(shell::AppBuilder{});
        auto counter = std::make_shared<Counter>();
        weak = counter;
        // Moved in, so the test keeps no strong reference and the application's is the one that
        // decides the lifetime. The check comes after the inner scope, once the app and the driver
        // are gone too.
        app.handle().manage(std::move(counter));
        shell::headless::Driver driver(app.handle());
        driver.start();
        driver.finish();
    }
    EXPECT_TRUE(weak.expired());
}

TEST(Windows, AWindowEventHandlerThrowingDoesNotStopOthers) {
    shell::App app = build(shell::AppBuilder{});
    AppHandle handle = app.handle();
    shell::headless::Driver driver(handle);
    auto window = handle.create_window({.label = "w"});
    ASSERT_TRUE(window.has_value());
    int reached = 0;
    // The throwing handler is registered before the counting one, so the count reaches 1 only if
    // its exception is caught between the two. The exception must not leave resize either, or the
    // test would end there.
    window->on_window_event([](const shell::WindowEvent&) { throw std::runtime_error("boom"); });
    window->on_window_event([&](const shell::WindowEvent&) { ++reached; });
    driver.resize("w", {10, 10});
    EXPECT_EQ(reached, 1);
}

TEST(Menu, InstalledOnceAndTextItemsReachTheHandlerOnTheMainThread) {
    shell::App app = build(shell::AppBuilder{});
    AppHandle handle = app.handle();
    shell::headless::Driver driver(handle);
    shell::Menu menu{{{"Help", {shell::MenuItem::text_item("open_logs", "Open Logs")}}}};
    ASSERT_TRUE(handle.set_menu(menu).has_value());
    // A second installation is refused even though the menu is the same.
    EXPECT_FALSE(handle.set_menu(menu).has_value());
    std::vector<std::string> ids;
    handle.on_menu_event([&](const AppHandle& app_in_handler, const shell::MenuEvent& event) {
        EXPECT_TRUE(app_in_handler.is_main_thread());
        ids.push_back(event.id);
    });
    driver.activate_menu_item("open_logs");
    // An id that is not in the menu must not reach the handler, so the list below holds one entry.
    driver.activate_menu_item("not_there");
    EXPECT_EQ(ids, std::vector<std::string>{"open_logs"});
    EXPECT_EQ(driver.menu(), menu);
}

TEST(Menu, StandardItemsActOnTheFocusedWindow) {
    shell::App app = build(shell::AppBuilder{});
    AppHandle handle = app.handle();
    shell::headless::Driver driver(handle);
    auto window = handle.create_window({.label = "w"});
    ASSERT_TRUE(window.has_value());
    // Copy is recorded on a web view rather than on the window, so the focused window needs a
    // child to receive it.
    ASSERT_TRUE(window->add_child({.label = "page"}, {0, 0}, {10, 10}).has_value());
    driver.focus("w", true);
    driver.activate_standard_item(shell::StandardItem::Copy);
    driver.activate_standard_item(shell::StandardItem::Fullscreen);
    // Exactly one entry: Fullscreen changes the window and is not passed on to the page as an edit
    // command.
    EXPECT_EQ(driver.webview("page")->edit_commands, std::vector<shell::StandardItem>{shell::StandardItem::Copy});
    EXPECT_TRUE(driver.window("w")->fullscreen);
    driver.start();
    // Quit acts on the application, not on a window, and shows up as an exit request, which is why
    // the driver is started just before it.
    driver.activate_standard_item(shell::StandardItem::Quit);
    EXPECT_TRUE(driver.exit_requested());
}

TEST(Opener, PathsGoToTheBackend) {
    shell::App app = build(shell::AppBuilder{});
    shell::headless::Driver driver(app.handle());
    ASSERT_TRUE(app.handle().open_path("/tmp/logs").has_value());
    // An empty path is refused before it reaches the backend, so the list of opened paths holds
    // only the first one.
    EXPECT_FALSE(app.handle().open_path("").has_value());
    EXPECT_EQ(driver.opened_paths(), std::vector<std::string>{"/tmp/logs"});
}

}  // namespace

#include "shell/context.hpp"

namespace {

// Builds from a full AppContext instead of the hand-made view used above, and checks that its
// fields arrive in the view plugins see: the identifier and name from two different members, and
// the configuration by plugin name.
TEST(AppBuild, FromTheProgramsContextRecord) {
    shell::AppContext context;
    context.config.product.identifier = "com.example.ctx";
    context.product_info.name = "Ctx";
    // The key must equal the plugin's name below, because that is how its configuration is found.
    context.config.plugins.emplace("configured", shell::JsonValue(nlohmann::json{{"k", 1}}));
    std::string seen;
    shell::Plugin plugin;
    plugin.name = "configured";
    plugin.initialize = [&](const AppHandle& app, const nlohmann::json& config) -> sirm::Result<void, std::string> {
        // Reading the context inside the hook shows that it is already filled in while plugins
        // initialise.
        seen = app.context().identifier + " " + app.context().product_name + " " + config.dump();
        return {};
    };
    shell::AppBuilder builder;
    builder.plugin(plugin);
    auto app = std::move(builder).build(std::move(context));
    ASSERT_TRUE(app.has_value()) << app.error().text();
    EXPECT_EQ(seen, R"(com.example.ctx Ctx {"k":1})");
    // The test sets no access table itself, yet the view made from the context must have one.
    ASSERT_NE(app->handle().context().access_table, nullptr);
}

}  // namespace
