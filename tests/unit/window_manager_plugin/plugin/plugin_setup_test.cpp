// The plugin's setup and start-up task on the headless shell, against a bundle and release host on
// 127.0.0.1: what the setup registers, the order of the stages, and the exit save.
#include "window_manager_plugin/plugin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "support/log/capture.hpp"
#include "tests/unit/window_manager_plugin/app_cache/fixture_host.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/app_cache/version_manager.hpp"
#include "window_manager_plugin/startup_progress.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace {

namespace wmp = window_manager_plugin;
using app_cache_test::FixtureHost;
using app_cache_test::Reply;
using app_cache_test::TempDir;
using sirm::log::Level;

// Also the name of the folder below the data home in which the tests expect the state file.
constexpr const char* identifier = "com.example.plugin-setup";
constexpr const char* plugin_target = "window_manager_plugin";
constexpr const char* splash_target = "window_manager_plugin::splash_screen";
// The tests take this record as the end of the start-up, so a change to its wording makes their
// waits time out.
constexpr const char* ready_record = "Splash screen ready signal received";

// The Base64 of a public-key file whose key line decodes to "Ed", a key id and 32 key bytes.
constexpr const char* test_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHRlc3Qga2V5ClJXUUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBCg==";

// Runs the plugin against folders and a host of its own for each test. A test adjusts the
// configuration or files first, then calls build(), then starts the driver and pumps until the
// start-up has ended. Members are destroyed in reverse order, so the log capture, the host and the
// folder outlast the app and the driver.
class PluginSetup : public ::testing::Test {
protected:
    // The two variables have to point into the temporary folder before build() runs, or the app
    // would work with the user's real data and state folders.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        host_.emplace();
        // 3600 seconds is far longer than a test runs. The local URLs carry no port, which lets a
        // test see whether one was put in.
        window_manager_config_ = {
            {"default_url", "http://localhost/home/"},
            {"bezel_url", "http://localhost/bezel/"},
            {"menu_url", "http://localhost/menu/"},
            {"init_config_urls", {host_->url("/init.json")}},
            {"check_update_interval", 3600},
            {"ignore_local_server", false},
        };
        updater_config_ = {{"endpoints", {host_->url("/latest.json")}}, {"pubkey", test_public_key}};
    }
    // The driver was made from the app's handle, so it is finished and dropped before the app. The
    // check covers a build that failed before there was a driver and tests that have already
    // dropped theirs, which must not be finished a second time.
    void TearDown() override {
        if (driver_) driver_->finish();
        driver_.reset();
        app_.reset();
    }

    // Builds the app with the updater and `plugin` (the window-manager plugin or a variant of it).
    sirm::Result<void, shell::Error> build(shell::Plugin plugin = wmp::init_window_manager_plugin()) {
        shell::ContextView context;
        context.identifier = identifier;
        context.product_name = "Plugin Setup";
        context.version = "0.84.0";
        // Hands out pointers into the fixture's members rather than copies, so both JSON values
        // must stay in place while the app can ask for them. A name other than these two gets
        // null, meaning no configuration.
        context.plugin_config = [this](std::string_view name) -> const nlohmann::json* {
            if (name == "window-manager") return &window_manager_config_;
            if (name == "updater") return &updater_config_;
            return nullptr;
        };
        shell::AppBuilder builder;
        builder.plugin(shell::updater::make_plugin()).plugin(std::move(plugin));
        auto app = std::move(builder).build(std::move(context));
        // A failed build returns here with both app_ and driver_ still empty, a state that
        // TearDown() accepts.
        if (!app) return sirm::fail(std::move(app).error());
        app_.emplace(std::move(app).value());
        // The driver is created but not started, so a test can inspect what the setup did before
        // the event loop handles anything.
        driver_.emplace(app_->handle());
        return {};
    }

    std::filesystem::path data_dir() const { return dir_ / "data" / identifier; }
    std::filesystem::path state_file() const { return data_dir() / "window-state.json"; }

    // The managed windows: every window but the splash.
    std::vector<std::string> managed_windows() const {
        // The splash can still be open when this is called, so it is left out by its label; counts
        // in the tests then mean restored or newly created windows.
        std::vector<std::string> labels;
        for (const auto& label : driver_->window_labels())
            if (label != "splashscreen") labels.push_back(label);
        return labels;
    }

    // Position of the first record of this level and target whose message starts with `prefix`.
    std::optional<std::size_t> position_of(Level level, std::string_view target, std::string_view prefix) const {
        // Searches a copy, so records logged meanwhile cannot disturb the loop. Positions from
        // separate calls can still be compared, as long as the capture is not cleared between
        // them.
        const auto records = capture_.records();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].level == level && records[i].target == target && records[i].message.starts_with(prefix))
                return i;
        }
        // An empty result means there was no such record; position 0 is a valid match, so callers
        // test the optional and not the number.
        return std::nullopt;
    }
    // Stays true once the record is there, so a test that starts the app twice has to clear the
    // capture in between.
    bool start_up_ended() const { return capture_.contains(Level::debug, splash_target, ready_record); }

    TempDir dir_;
    // Optional so that a test can take the host away while a request is still hanging on it.
    std::optional<FixtureHost> host_;
    nlohmann::json window_manager_config_;
    nlohmann::json updater_config_;
    sirm::log::Capture capture_;
    std::optional<shell::App> app_;
    std::optional<shell::headless::Driver> driver_;
};

// The start-up task relies on state that the setup registers, so the setup must register it before
// it hands the task over. The test puts its own launcher in the place where the task would be
// started and looks at the state at that moment.
TEST_F(PluginSetup, BothManagersAreRegisteredBeforeTheStartupTaskStarts) {
    struct Seen {
        bool window_manager = false;
        bool version_manager = false;
        bool progress = false;
        int launches = 0;
    } seen;
    shell::Plugin plugin = wmp::init_window_manager_plugin();
    // Replaces the plugin's own hook but goes through the same two steps, reading the
    // configuration and then running the setup; a configuration error is passed on as the hook's
    // failure.
    plugin.initialize = [&seen](const shell::AppHandle& app, const nlohmann::json& value) {
        auto config = wmp::read_plugin_config(value);
        if (!config) return sirm::Result<void, std::string>(sirm::fail(config.error()));
        // The last argument receives the finished task and decides how it is run. It captures the
        // app handle by value, so it does not depend on the hook's parameter.
        return wmp::setup_window_manager_plugin(app, std::move(*config), wmp::window_state_file_name,
                                                [&seen, app](sirm::async::Task<void> task) {
                                                    // get_state gives a null pointer for a type that has
                                                    // not been registered, so each comparison records
                                                    // presence at launch time, not after the build.
                                                    seen.window_manager = app.get_state<wmp::window_manager::WindowManager>() != nullptr;
                                                    seen.version_manager = app.get_state<wmp::app_cache::VersionManager>() != nullptr;
                                                    seen.progress = app.get_state<wmp::StartupProgress>() != nullptr;
                                                    ++seen.launches;
                                                    // The task must still be passed on; if it were
                                                    // dropped here, the ready record awaited at the end
                                                    // of the test would not come.
                                                    wmp::spawn_startup_task(std::move(task));
                                                });
    };
    ASSERT_TRUE(build(std::move(plugin)).has_value());
    // The launch has already happened when build() returns, before the driver is started, and it
    // happened exactly once.
    EXPECT_EQ(seen.launches, 1);
    EXPECT_TRUE(seen.window_manager);
    EXPECT_TRUE(seen.version_manager);
    EXPECT_TRUE(seen.progress);
    // The setup lays down paths only; the folders appear when something is written there.
    EXPECT_FALSE(std::filesystem::exists(state_file()));

    driver_->start();
    ASSERT_TRUE(driver_->pump_until([&] { return start_up_ended(); }));
}

TEST_F(PluginSetup, StagesRunInOrderEachWhateverThePreviousReturned) {
    // Nothing answers but 404: the update check and the cache initialisation both fail.
    ASSERT_TRUE(build().has_value());
    driver_->start();
    ASSERT_TRUE(driver_->pump_until([&] { return start_up_ended(); }));

    // One record stands for each step: the failed update check, the failed cache, the missing
    // state file, the new window and the splash release. The prefixes stop where the variable
    // detail begins.
    const auto update = position_of(Level::debug, "window_manager_plugin::app_updater", "Error checking for updates: ");
    const auto cache = position_of(Level::error, plugin_target, "Failed to initialize app cache: ");
    const auto load = position_of(Level::warn, "window_manager_plugin::window_manager::window_manager",
                                  "Failed to load state: State file not found: ");
    const auto created = position_of(Level::debug, "window_manager_plugin::window_manager::window_manager",
                                     "Created window: ");
    const auto released = position_of(Level::debug, splash_target, ready_record);
    // All five must be present before they are dereferenced below; the comparisons then form one
    // chain from the first to the last.
    ASSERT_TRUE(update && cache && load && created && released);
    EXPECT_LT(*update, *cache);
    EXPECT_LT(*cache, *load);
    EXPECT_LT(*load, *created);
    EXPECT_LT(*created, *released);
    // The update check asks once. For the manifest only a lower bound is required, so repeated
    // requests do not fail the test.
    EXPECT_EQ(host_->hits("/latest.json"), 1);
    EXPECT_GE(host_->hits("/init.json"), 1);

    // The ready record is logged before the splash window is gone, so the loop gets another turn
    // before the windows are counted. One managed window must exist although there was no session
    // to restore.
    driver_->pump();
    EXPECT_EQ(managed_windows().size(), 1u);
    EXPECT_FALSE(driver_->window("splashscreen").has_value());
}

// Starts the program twice within one test, so each round has to remove everything the next one
// could mistake for its own.
TEST_F(PluginSetup, WindowsGetTheServersPortUnlessTheLocalServerIsIgnored) {
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "used");
        window_manager_config_["ignore_local_server"] = ignore;
        ASSERT_TRUE(build().has_value());
        driver_->start();
        ASSERT_TRUE(driver_->pump_until([&] { return start_up_ended(); }));
        driver_->pump();
        const auto windows = managed_windows();
        ASSERT_EQ(windows.size(), 1u);
        const auto children = driver_->window(windows[0])->children;
        // Without this check a window with no children would pass, since the loop below would
        // compare nothing.
        ASSERT_FALSE(children.empty());
        // The server runs either way (its port is in the cache state file).
        const auto port = app_->handle().get_state<wmp::app_cache::VersionManager>()->http_port();
        ASSERT_NE(port, 0);
        const std::string with_port = "http://localhost:" + std::to_string(port);
        for (const auto& child : children) {
            const std::string url = driver_->webview(child)->url;
            if (ignore) {
                EXPECT_TRUE(url == "http://localhost/home/" || url == "http://localhost/bezel/") << url;
            } else {
                EXPECT_TRUE(url == with_port + "/home/" || url == with_port + "/bezel/") << url;
            }
        }
        for (const auto& label : windows) driver_->request_close(label);
        driver_->finish();
        driver_.reset();
        app_.reset();
        // The folder goes only after the app is gone. Left in place, it would give the second
        // round the first one's cache and window state.
        std::filesystem::remove_all(data_dir());
        // The old ready record would otherwise make start_up_ended() true at once, and the second
        // round would look at its windows too early.
        capture_.clear();
    }
}

TEST_F(PluginSetup, ExitAfterTheRestoreSavesTheSession) {
    ASSERT_TRUE(build().has_value());
    driver_->start();
    ASSERT_TRUE(driver_->pump_until([&] { return start_up_ended(); }));
    driver_->pump();
    const auto windows = managed_windows();
    ASSERT_EQ(windows.size(), 1u);

    // Finishing the driver is the exit that triggers the save, so the file is read only after this
    // call.
    driver_->finish();
    EXPECT_TRUE(capture_.contains(Level::info, plugin_target, "Application exit - saving all window states"));
    ASSERT_TRUE(std::filesystem::exists(state_file()));
    const auto saved = nlohmann::json::parse(app_cache_test::read_file(state_file()));
    // Searches the whole document for the window's label, which leaves the layout of the file
    // open.
    EXPECT_NE(saved.dump().find(windows[0]), std::string::npos) << saved.dump();
    driver_.reset();
}

TEST_F(PluginSetup, AnExitSaveThatFailsIsAnError) {
    // The state path itself becomes a folder that is not empty, so a file can neither be written
    // there nor renamed over it.
    std::filesystem::create_directories(state_file() / "in-the-way");  // a folder where the file belongs
    ASSERT_TRUE(build().has_value());
    driver_->start();
    ASSERT_TRUE(driver_->pump_until([&] { return start_up_ended(); }));
    driver_->pump();
    driver_->finish();
    // The start-up has completed by now, so the save is really attempted; the failure must appear
    // as an error record and must not escape from finish().
    EXPECT_TRUE(position_of(Level::error, plugin_target, "Failed to save window states at exit: ").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(state_file() / "in-the-way"));
    driver_.reset();
}

TEST_F(PluginSetup, ExitBeforeTheRestoreKeepsTheSavedSession) {
    // The cache stage hangs on the manifest until the host goes, so the exit comes before the restore.
    const std::string session = R"({"windows":[{"id":"kept"}],"last_saved":1})";
    // Written before the build so that a session exists from the start. Its last_saved of 1 would
    // change with a new save, so comparing the exact text also catches a rewrite that keeps the
    // window.
    app_cache_test::write_file(state_file(), session);
    host_->set("/init.json", Reply::stalled("{}", 0));
    ASSERT_TRUE(build().has_value());
    driver_->start();
    // Waiting for the request proves that the cache stage has begun; an exit before that would
    // test a different moment.
    ASSERT_TRUE(driver_->pump_until([&] { return host_->hits("/init.json") > 0; }));
    // A weak pointer watches the cache without keeping it alive. A shared pointer held here would
    // make the expiry check at the end fail every time.
    const std::weak_ptr<wmp::app_cache::VersionManager> cache =
        app_->handle().get_state<wmp::app_cache::VersionManager>();

    driver_->finish();
    // Both records are expected: the exit announces the save first, and then refuses it because
    // the saved windows were not restored.
    EXPECT_TRUE(capture_.contains(Level::info, plugin_target, "Application exit - saving all window states"));
    EXPECT_TRUE(capture_.contains(Level::warn, plugin_target,
                                  "Window states not saved: the program ended before the saved windows were restored"));
    EXPECT_EQ(app_cache_test::read_file(state_file()), session);

    // The rest of the start-up runs into the ended loop and must not write the session either.
    host_.reset();
    // One deadline serves both waits below, so together they take at most about ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps between looks instead of pumping, because the driver has finished and the remaining
    // work runs on other threads.
    const auto wait_until = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    wait_until([&] { return start_up_ended(); });
    ASSERT_TRUE(start_up_ended());
    EXPECT_EQ(app_cache_test::read_file(state_file()), session);
    // The start-up task lets go of the cache after its last record, on a task thread. Ended with the test
    // instead, the cache's transfer thread would end during the process's exit, after the TLS library has
    // cleaned up, and leave that thread's state behind.
    driver_.reset();
    // The app's registered state holds a reference to the cache too, so the app has to go before
    // the pointer can expire.
    app_.reset();
    wait_until([&] { return cache.expired(); });
    EXPECT_TRUE(cache.expired()) << "nothing holds the cache once the start-up and the program are gone";
}

// A stage that throws must cost only itself: run_stages has to log the exception and carry on.
TEST(StartupStages, AStageThatThrowsIsLoggedAndTheNextOnesRun) {
    sirm::log::Capture capture;
    std::vector<std::string> ran;
    auto stage = [&ran](std::string name, bool throws) {
        // The inner lambda takes its data as parameters because a coroutine keeps parameters in
        // its own frame, while captures stay in the lambda object, which may be gone when the task
        // resumes. Only the list is a reference, and it outlives block_on().
        return wmp::StartupStage{name, [&ran, name, throws]() -> sirm::async::Task<void> {
                                     return [](std::vector<std::string>& out, std::string n,
                                               bool fail) -> sirm::async::Task<void> {
                                         // Noted before the throw, so the failing stage also
                                         // appears in the order that is checked.
                                         out.push_back(n);
                                         if (fail) throw std::runtime_error("poisoned lock");
                                         co_return;
                                     }(ran, name, throws);
                                 }};
    };
    std::vector<wmp::StartupStage> stages;
    stages.push_back(stage("first", false));
    stages.push_back(stage("second", true));
    stages.push_back(stage("third", false));
    sirm::async::Runtime runtime(1, 1);
    // Returns normally even though the second stage throws; an exception that got through would
    // end the test here.
    runtime.block_on(wmp::run_stages(std::move(stages)));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    std::vector<std::string> errors;
    for (const auto& record : capture.records())
        if (record.level == Level::error) errors.push_back(record.message);
    // Exactly one error for one failing stage, and it must give both the stage's name and the
    // exception's text, so that the log shows what failed and why.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("second"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("poisoned lock"), std::string::npos) << errors[0];
}

}  // namespace
