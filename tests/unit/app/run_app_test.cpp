// The program's assembly, its log and its fatal endings. Each run of the real entry happens in a child process
// with the headless backend and a context of the test's making.
#include "app/src/run_app.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <unistd.h>

#include "config/context.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(RunApp, RegistersTheSevenPluginsInOrder) {
    std::vector<std::string> names;
    for (const auto& plugin : qelt_sirm::program_plugins()) names.push_back(plugin.name);
    EXPECT_EQ(names, (std::vector<std::string>{"updater", "log", "window-manager", "os", "process",
                                               "clipboard-manager", "opener"}));
}

std::optional<shell::AppContext> built_in_context() {
    auto context = sirm::config::build_context();
    if (!context) return std::nullopt;
    return std::move(context).value();
}

std::optional<shell::AppContext> context_missing_menu_url() {
    auto context = built_in_context();
    if (!context) return std::nullopt;
    nlohmann::json object = context->config.plugins.at("window-manager").json();
    object.erase("menu_url");
    context->config.plugins.insert_or_assign("window-manager", shell::JsonValue(std::move(object)));
    return context;
}

// The child runs the test again from its start: it finds the parent's folder in the environment.
constexpr const char* folder_variable = "SIRM_TEST_PROGRAM_DIR";

// The built-in context with the bundle manifest and the release endpoint on a closed loopback port, so the
// start-up fails fast and reaches nothing else.
std::optional<shell::AppContext> context_on_loopback() {
    auto context = built_in_context();
    if (!context) return std::nullopt;
    for (const char* plugin : {"window-manager", "updater"}) {
        nlohmann::json object = context->config.plugins.at(plugin).json();
        object[std::string_view(plugin) == "updater" ? "endpoints" : "init_config_urls"] = {
            "http://127.0.0.1:1/closed.json"};
        context->config.plugins.insert_or_assign(plugin, shell::JsonValue(std::move(object)));
    }
    return context;
}

class ProgramInChild : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* inherited = std::getenv(folder_variable)) {
            dir_ = inherited;
        } else {
            std::string pattern = (fs::temp_directory_path() / "sirm-program-XXXXXX").string();
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            dir_ = pattern;
            owner_ = true;
            ::setenv(folder_variable, dir_.c_str(), 1);
        }
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        identifier_ = built_in_context().value().config.product.identifier;
    }
    void TearDown() override {
        if (!owner_) return;
        ::unsetenv(folder_variable);
        fs::remove_all(dir_);
    }

    fs::path data_dir() const { return dir_ / "data" / identifier_; }
    fs::path log_file() const { return dir_ / "state" / identifier_ / "logs" / "app.log"; }

    std::string read_log() const { return app_cache_test::read_file(log_file()); }

    fs::path dir_;
    bool owner_ = false;
    std::string identifier_;
};

// The program as assembled runs and logs into "app.log" in its log folder; the child leaves once the
// start-up's records are there. They come from several threads in no fixed order (the start-up task's
// failure can be written before the main thread's setup records), so it waits for each of them.
TEST_F(ProgramInChild, StartRecordsOfEveryTargetReachTheLogFileInTheRecordLayout) {
    const auto run_until_logged = [this] {
        std::thread([this] {
            const auto all_there = [](const std::string& log) {
                for (const char* part : {"Application started - version: ", "HTTP server listening on ",
                                         "Splash screen window created", "Failed to initialize app cache: "}) {
                    if (log.find(part) == std::string::npos) return false;
                }
                return true;
            };
            for (int i = 0; i < 1000; ++i) {
                if (all_there(read_log())) ::_exit(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::_exit(1);
        }).detach();
        std::exit(qelt_sirm::run_app(context_on_loopback));
    };
    EXPECT_EXIT(run_until_logged(), ::testing::ExitedWithCode(0), "");

    const std::string log = read_log();
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\])";
    for (const std::string record : {
             R"(\[qelt_sirm\]\[INFO\] Application started - version: 0\.84\.0)",
             R"(\[window_manager_plugin::app_cache::http_server\]\[INFO\] HTTP server listening on http://127\.0\.0\.1:\d+)",
             R"(\[window_manager_plugin::splash_screen\]\[DEBUG\] Splash screen window created)",
             R"(\[window_manager_plugin\]\[ERROR\] Failed to initialize app cache: .+)",
         }) {
        EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)" + stamp + record + "\n"))) << record << "\n" << log;
    }
}

TEST_F(ProgramInChild, ABadConfigurationEndsWith101) {
    EXPECT_EXIT(std::exit(qelt_sirm::run_app(context_missing_menu_url)), ::testing::ExitedWithCode(101),
                "error while running the application: .*plugins\\.window-manager.*missing field `menu_url`");
    // The logging plugin came first and was running when the window-manager plugin failed.
    EXPECT_TRUE(fs::exists(log_file()));
    // Nothing of the program ran: no setup hook, no start-up, no session.
    EXPECT_EQ(read_log().find("[qelt_sirm]"), std::string::npos) << read_log();
    EXPECT_EQ(read_log().find("[window_manager_plugin"), std::string::npos) << read_log();
    EXPECT_FALSE(fs::exists(data_dir() / "window-state.json"));
}

TEST_F(ProgramInChild, ACacheFolderThatCannotBeListedEndsWith101) {
    app_cache_test::write_file(data_dir() / "appCache", "a file where the cache folder belongs");
    EXPECT_EXIT(std::exit(qelt_sirm::run_app(built_in_context)), ::testing::ExitedWithCode(101),
                "error while running the application: failed to initialize plugin `window-manager`: ");
    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_EQ(app_cache_test::read_file(data_dir() / "appCache"), "a file where the cache folder belongs");
}

TEST_F(ProgramInChild, AContextThatCannotBeBuiltEndsWith101) {
    EXPECT_EXIT(std::exit(qelt_sirm::run_app([] { return std::optional<shell::AppContext>(); })),
                ::testing::ExitedWithCode(101), "failed to create the built-in application context");
    EXPECT_FALSE(fs::exists(log_file()));
}

}  // namespace
