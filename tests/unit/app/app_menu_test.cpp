/*
 * Runs the program's setup hook in a headless app and drives its menu by item id. Each test gets a
 * fresh home folder, with the data and state folders redirected into it through the environment
 * before the app is built. The tests activate items, pump the driver so that the actions take
 * effect, then look at the folders on disk, the paths the driver recorded as opened and the
 * captured log.
 */
#include "app/src/app_menu.hpp"
#include "app/src/setup_app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "support/log/capture.hpp"

namespace fs = std::filesystem;

namespace {

using sirm::log::Level;

class AppMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running in parallel, or in one process, out
        // of each other's folders.
        home_ = fs::temp_directory_path() / ("sirm-menu-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);

        shell::ContextView context;
        context.identifier = "com.example.menu-test";
        context.product_name = "QELT Sirm";
        context.version = "0.84.0";
        shell::AppBuilder builder;
        builder.setup(qelt_sirm::setup_app);
        auto app = std::move(builder).build(std::move(context));
        ASSERT_TRUE(app.has_value()) << app.error().text();
        app_.emplace(std::move(app).value());
        driver_.emplace(app_->handle());
        driver_->start();
    }
    void TearDown() override {
        // The app is finished before its folders are deleted, so it is not still using them.
        driver_->finish();
        fs::remove_all(home_);
    }

    fs::path data_dir() const { return home_ / "data" / "com.example.menu-test"; }
    fs::path log_dir() const { return home_ / "state" / "com.example.menu-test" / "logs"; }

    fs::path home_;
    std::optional<shell::App> app_;
    std::optional<shell::headless::Driver> driver_;
    // Constructed with the fixture, before SetUp runs, so the records of the start-up are captured
    // too.
    sirm::log::Capture capture_;
};

TEST_F(AppMenu, InstallsTheMenuTreeAndLogsTheStart) {
    EXPECT_TRUE(capture_.contains(Level::info, "qelt_sirm", "Application started - version: 0.84.0"));
    auto menu = driver_->menu();
    ASSERT_TRUE(menu.has_value());
    std::vector<std::string> titles;
    for (const auto& submenu : menu->submenus) titles.push_back(submenu.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"QELT Sirm", "File", "Edit", "View", "Window", "Help"}));
    const auto& help = menu->submenus.back().items;
    ASSERT_EQ(help.size(), 4u);
    EXPECT_EQ(help[0], shell::MenuItem::text_item("open_logs", "Open Logs"));
    EXPECT_EQ(help[1], shell::MenuItem::text_item("open_cache", "Open Cache Folder"));
    // Only the kind is compared, as a separator has no id or title to check.
    EXPECT_EQ(help[2].kind, shell::MenuItem::Kind::Separator);
    EXPECT_EQ(help[3], shell::MenuItem::text_item("clear_cache", "Clear Cache"));
}

TEST_F(AppMenu, OpenActionsCreateAndOpenTheirFolders) {
    driver_->activate_menu_item("open_logs");
    driver_->activate_menu_item("open_cache");
    driver_->pump();
    EXPECT_TRUE(fs::is_directory(log_dir()));
    EXPECT_TRUE(fs::is_directory(data_dir()));
    // The order matters as well: paths are listed in the order the items were activated.
    EXPECT_EQ(driver_->opened_paths(), (std::vector<std::string>{log_dir().string(), data_dir().string()}));
}

TEST_F(AppMenu, ClearCacheDeletesTheDataFolderOnceAndNothingOutsideIt) {
    fs::create_directories(data_dir() / "appCache" / "app");
    std::ofstream(data_dir() / "window-state.json") << "{}";
    fs::create_directories(home_ / "outside");
    std::ofstream(home_ / "outside" / "keep.txt") << "keep";
    // A link inside the data folder to a folder outside it. A deletion that followed links would
    // take keep.txt with it; only the link itself may go.
    fs::create_directory_symlink(home_ / "outside", data_dir() / "link");
    // The logs lie under the state folder, not the data folder, so clearing the cache must leave
    // them.
    fs::create_directories(log_dir());

    driver_->activate_menu_item("clear_cache");
    driver_->pump();
    EXPECT_FALSE(fs::exists(data_dir()));
    EXPECT_TRUE(fs::exists(home_ / "outside" / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(log_dir()));
    EXPECT_TRUE(capture_.contains(Level::info, "qelt_sirm", "Cache cleared successfully"));

    // Drops the first run's success record, so the check below sees only the second activation,
    // which finds no folder and must log nothing.
    capture_.clear();
    driver_->activate_menu_item("clear_cache");
    driver_->pump();
    EXPECT_TRUE(capture_.records().empty());
}

TEST_F(AppMenu, OtherIdsDoNothing) {
    capture_.clear();
    // Near misses of real ids: a missing letter, an item's title instead of its id, and the wrong
    // case. Ids must match exactly.
    for (const char* id : {"open_log", "Open Logs", "CLEAR_CACHE", ""}) driver_->activate_menu_item(id);
    driver_->pump();
    EXPECT_TRUE(driver_->opened_paths().empty());
    EXPECT_TRUE(capture_.records().empty());
}

}  // namespace
