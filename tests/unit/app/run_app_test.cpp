// The program's assembly and its fatal endings. Each ending runs the real entry in a child process with the
// headless backend and a context of the test's making.
#include "app/src/run_app.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
constexpr const char* folder_variable = "SIRM_TEST_FATAL_ENDING_DIR";

class FatalEnding : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* inherited = std::getenv(folder_variable)) {
            dir_ = inherited;
        } else {
            std::string pattern = (fs::temp_directory_path() / "sirm-fatal-XXXXXX").string();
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

    fs::path dir_;
    bool owner_ = false;
    std::string identifier_;
};

TEST_F(FatalEnding, ABadConfigurationEndsWith101) {
    EXPECT_EXIT(std::exit(qelt_sirm::run_app(context_missing_menu_url)), ::testing::ExitedWithCode(101),
                "error while running the application: .*plugins\\.window-manager.*missing field `menu_url`");
    // The logging plugin came first and was running when the window-manager plugin failed.
    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_FALSE(fs::exists(data_dir() / "window-state.json"));
}

TEST_F(FatalEnding, ACacheFolderThatCannotBeListedEndsWith101) {
    app_cache_test::write_file(data_dir() / "appCache", "a file where the cache folder belongs");
    EXPECT_EXIT(std::exit(qelt_sirm::run_app(built_in_context)), ::testing::ExitedWithCode(101),
                "error while running the application: failed to initialize plugin `window-manager`: ");
    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_EQ(app_cache_test::read_file(data_dir() / "appCache"), "a file where the cache folder belongs");
}

TEST_F(FatalEnding, AContextThatCannotBeBuiltEndsWith101) {
    EXPECT_EXIT(std::exit(qelt_sirm::run_app([] { return std::optional<shell::AppContext>(); })),
                ::testing::ExitedWithCode(101), "failed to create the built-in application context");
    EXPECT_FALSE(fs::exists(log_file()));
}

}  // namespace
