/*
 * Checks how window configurations are made, either fresh for one URL or from a saved snapshot,
 * and the text each kind of window manager error displays. A configuration keeps its first tab
 * apart from the further ones, so it cannot exist without a tab; that is why only the conversion
 * from a snapshot can fail.
 */
#include "window_manager_plugin/window_manager/models.hpp"

#include <gtest/gtest.h>

#include "tests/unit/window_manager_plugin/window_manager/test_url.hpp"

#include <system_error>

#include "support/ids/uuid.hpp"

namespace wm = window_manager_plugin::window_manager;
using wm::WindowManagerError;

namespace {

using window_manager_test::url;

}  // namespace

// Two configurations are made from the same URL so that their ids can be compared: neither window
// nor tab ids may derive from the address. The active tab has to be the first one, as there is no
// other.
TEST(WindowConfig, ForOneUrlGetsFreshIdsAndTheDefaultGeometry) {
    const wm::WindowConfig a = wm::new_window_config(url("http://localhost/app/"));
    const wm::WindowConfig b = wm::new_window_config(url("http://localhost/app/"));
    for (const auto* config : {&a, &b}) {
        EXPECT_TRUE(sirm::ids::is_uuid_v4(config->id));
        EXPECT_TRUE(sirm::ids::is_uuid_v4(config->first_tab.id));
        EXPECT_EQ(config->active_tab_id, config->first_tab.id);
        EXPECT_EQ(config->first_tab.url.href(), "http://localhost/app/");
        EXPECT_TRUE(config->further_tabs.empty());
        EXPECT_EQ(config->width, 1280u);
        EXPECT_EQ(config->height, 720u);
        EXPECT_EQ(config->x, 100);
        EXPECT_EQ(config->y, 100);
        EXPECT_FALSE(config->maximized);
        EXPECT_TRUE(config->visible);
        EXPECT_FALSE(config->fullscreen);
    }
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.first_tab.id, b.first_tab.id);
    EXPECT_NE(a.id, a.first_tab.id);
}

// The snapshot breaks several rules on purpose: an active id that matches no tab, a width of 0, a
// position far off to the left and the id t1 used twice. All of it comes through as it was, so
// code that uses the result cannot rely on the conversion having checked it.
TEST(WindowConfig, FromSnapshotTakesEverythingOverUnchecked) {
    wm::WindowSnapshot saved{.id = "W",
                             .active_tab_id = "not-a-tab",
                             .width = 0,
                             .height = 17,
                             .x = -5000,
                             .y = 3,
                             .maximized = true,
                             .visible = false,
                             .fullscreen = true,
                             .tabs = {{"t1", url("http://a.test/")}, {"t2", url("about:blank")}, {"t1", url("https://c.test/x")}}};
    auto config = wm::window_config_from_snapshot(saved);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->id, "W");
    EXPECT_EQ(config->active_tab_id, "not-a-tab");
    // The first saved tab becomes `first_tab` and the rest keep their order, the repeated t1
    // included.
    EXPECT_EQ(config->first_tab, (wm::TabInfo{"t1", url("http://a.test/")}));
    EXPECT_EQ(config->further_tabs,
              (std::vector<wm::TabInfo>{{"t2", url("about:blank")}, {"t1", url("https://c.test/x")}}));
    EXPECT_EQ(config->width, 0u);
    EXPECT_EQ(config->height, 17u);
    EXPECT_EQ(config->x, -5000);
    EXPECT_EQ(config->y, 3);
    EXPECT_TRUE(config->maximized);
    EXPECT_FALSE(config->visible);
    EXPECT_TRUE(config->fullscreen);
}

// An empty tab list leaves nothing to put into `first_tab`, so the result is an error rather than
// a configuration with a blank tab.
TEST(WindowConfig, FromSnapshotWithoutTabsFails) {
    wm::WindowSnapshot saved;
    saved.id = "W";
    auto config = wm::window_config_from_snapshot(saved);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().kind(), WindowManagerError::Kind::EmptyWindowSnapshot);
    EXPECT_EQ(config.error().text(), "Window snapshot must have at least one tab");
}

TEST(WindowManagerError, DisplayTexts) {
    // The wording of a system error depends on the platform, so the expected text is taken from
    // the error code and not written out.
    const std::error_code missing(ENOENT, std::system_category());
    struct Case {
        WindowManagerError error;
        std::string text;
    };
    // Errors wrapped from the system, the shell or JSON show their own text with no prefix, while
    // the manager's own kinds add one. A missing window thus reads "window not found" from the
    // shell, but "Window not found: abc" from the manager.
    const Case cases[] = {
        {WindowManagerError(missing), missing.message()},
        {WindowManagerError(shell::Error::window_not_found()), "window not found"},
        {WindowManagerError::json("expected value at line 1 column 1"), "expected value at line 1 column 1"},
        {WindowManagerError::window_not_found("abc"), "Window not found: abc"},
        {WindowManagerError::tab_not_found("t"), "Tab not found: t"},
        {WindowManagerError::window_error("Failed to lock windows"), "Window error: Failed to lock windows"},
        {WindowManagerError::tab_error("x"), "Tab error: x"},
        {WindowManagerError::state_error("y"), "State error: y"},
        {WindowManagerError::state_file_not_found("/p"), "State file not found: /p"},
        {WindowManagerError::state_file_corrupted("/p: z"), "State file corrupted: /p: z"},
        {WindowManagerError::lock_error("tabs"), "Lock error: tabs"},
        {WindowManagerError::empty_window_snapshot(), "Window snapshot must have at least one tab"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}
