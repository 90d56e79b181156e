// Managed windows on the headless shell: creation, the layout rule, window events, teardown.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "support/ids/uuid.hpp"
#include "support/log/capture.hpp"
#include "window_manager_plugin/window_manager/init_script.hpp"

using namespace window_manager_test;

namespace {

constexpr const char* kWindowTarget = "window_manager_plugin::window_manager::window";

shell::LogicalRect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

}  // namespace

TEST(ManagedWindow, CreatedFramelessWithItsTabsBelowTheStripAndTheLastOnTop) {
    sirm::log::Capture capture;
    // The scale of 1.5 shows that the configured size and position are logical units: they must
    // come out as 1280x720 at (100, 100), not multiplied or divided. The hour keeps the delayed
    // save from running during the test.
    Harness h(kPort, 1h, 1.5);
    auto window = h.open(config_with_tabs("W", {"A", "B", "C"}));
    ASSERT_NE(window, nullptr);

    const auto native = h.driver.window("W");
    ASSERT_TRUE(native.has_value());
    EXPECT_EQ(native->title, "W");
    EXPECT_FALSE(native->decorations);
    EXPECT_TRUE(native->visible);
    EXPECT_EQ(native->inner_size, (shell::LogicalSize{1280, 720}));
    EXPECT_EQ(native->position, (shell::LogicalPosition{100, 100}));
    // Three tabs and the strip. The list runs from bottom to top, so the strip, created last, lies
    // over the tabs.
    ASSERT_EQ(native->children.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(native->children.begin(), native->children.begin() + 3),
              (std::vector<std::string>{"A", "B", "C"}));

    // The strip's label is made at random for each window and so can only be read back, from the
    // child list or from bezel_view.
    const std::string bezel = native->children[3];
    EXPECT_TRUE(sirm::ids::is_uuid_v4(bezel));
    EXPECT_EQ(window->bezel_view().label(), bezel);
    const auto strip = h.driver.webview(bezel);
    EXPECT_EQ(strip->bounds, rect(0, 0, 1280, 40));
    EXPECT_EQ(strip->url, "http://localhost:4321/bezel/");
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowTarget,
                                 "Parsed bezel URL: http://localhost:4321/bezel/ 4321"));

    for (const char* id : {"A", "B", "C"}) {
        const auto tab = h.driver.webview(id);
        ASSERT_TRUE(tab.has_value()) << id;
        // The strip takes the top 40 units and the tabs share the rest: 720 - 40 = 680. They all
        // have the same bounds, so only stacking and visibility decide which one is seen.
        EXPECT_EQ(tab->bounds, rect(0, 40, 1280, 680));
        EXPECT_TRUE(tab->visible);  // creation switches nothing
        EXPECT_EQ(tab->url, std::string("http://localhost:4321/") + id + "/");
        ASSERT_FALSE(tab->scripts.empty());
        // The menu URL inside the script carries the port as well, because the page loads it
        // straight from the local server.
        EXPECT_EQ(tab->scripts.back(),
                  wm::fill_menu_url(wm::kProdInjectScript, "http://localhost:4321/qelt-sirm-menu/"));
    }
    EXPECT_EQ(window->get_active_tab_id(), "A");
    // Tabs report the URL they were given, without the port, until their page says otherwise.
    EXPECT_EQ(window->get_tabs().at(1).url.href(), "http://localhost/B/");
}

TEST(ManagedWindow, PortZeroLeavesEveryUrlAsConfigured) {
    sirm::log::Capture capture;
    // Port 0 means that no port is put in: the tab, the menu and the strip keep their URLs as they
    // are, and the record ends in 0.
    Harness h(0);
    auto window = h.open(config_with_tabs("W", {"A"}));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(h.driver.webview("A")->url, "http://localhost/A/");
    EXPECT_EQ(h.driver.webview("A")->scripts.back(), wm::fill_menu_url(wm::kProdInjectScript, kMenuUrl));
    EXPECT_EQ(h.driver.webview(window->bezel_view().label())->url, kBezelUrl);
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowTarget,
                                 std::string("Parsed bezel URL: ") + kBezelUrl + " 0"));
}

TEST(ManagedWindow, FailedTabsAreSkippedAndTheWindowStillOpens) {
    sirm::log::Capture capture;
    Harness h;
    // The second A fails because its label is taken by the first. The tab after it must still be
    // created, which leaves A and blank, two in all.
    wm::WindowConfig config = config_with_tabs("W", {"A", "A"});
    config.further_tabs.push_back({"blank", url("about:blank")});
    auto window = h.open(std::move(config));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->get_tabs().size(), 2u);
    EXPECT_EQ(window->get_tabs()[0].id, "A");
    bool duplicate_logged = false;
    // Only the beginning of the message is compared, since the rest is the shell's error text.
    for (const auto& record : capture.records())
        duplicate_logged |= record.level == sirm::log::Level::warn && record.message.starts_with("Failed to create tab A: ");
    EXPECT_TRUE(duplicate_logged);
    // A URL that is not the local server's loads as it is.
    EXPECT_EQ(h.driver.webview("blank")->url, "about:blank");

    // Every tab failing still gives a window with its strip and no tabs.
    auto empty = h.open(config_with_tabs("E", {"A"}));
    // Labels are unique across windows, and the first window still holds A. The only tab of this
    // one therefore fails, and the strip is its single child.
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->get_tabs().empty());
    EXPECT_EQ(h.driver.window("E")->children, (std::vector<std::string>{empty->bezel_view().label()}));
}

// The strip's page waits for the page the user waits for: the active tab's, or the one on top.
TEST(ManagedWindow, TheStripLoadsAfterTheTabTheWindowWillShow) {
    struct Case {
        std::vector<std::string> tabs;
        std::string active;
        std::string awaited;
    };
    // In the second case no tab has the active id "gone", so the strip waits for C, the last one
    // created and thus the one on top.
    for (const Case& c :
         {Case{{"A", "B", "C"}, "B", "B"}, Case{{"A", "B", "C"}, "gone", "C"}, Case{{"A"}, "A", "A"}}) {
        Harness h;
        wm::WindowConfig config = config_with_tabs("W", c.tabs);
        config.active_tab_id = c.active;
        auto window = h.open(std::move(config));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(h.driver.webview(window->bezel_view().label())->load_after, c.awaited) << c.active;
    }
    // Without a tab there is nothing to wait for.
    Harness h;
    ASSERT_NE(h.open(config_with_tabs("W", {"A"})), nullptr);
    auto empty = h.open(config_with_tabs("E", {"A"}));  // its tab's label is taken
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->get_tabs().empty());
    EXPECT_EQ(h.driver.webview(empty->bezel_view().label())->load_after, "");
}

TEST(ManagedWindow, AFailedNativeWindowLeavesNothing) {
    sirm::log::Capture capture;
    Harness h;
    // The native window is the first thing created, so the failure strikes before any web view
    // exists and there is nothing to take back.
    h.driver.fail_next_creation();
    EXPECT_EQ(h.open(config_with_tabs("W", {"A"})), nullptr);
    EXPECT_TRUE(h.driver.window_labels().empty());
    EXPECT_TRUE(capture.contains(sirm::log::Level::warn, "window_manager_plugin::window_manager::window_manager",
                                 "Failed to create window: window creation failed"));
}

TEST(ManagedWindow, ResizesAndMovesFollowTheScaleReadAtCreation) {
    struct Case {
        double scale;
        shell::PhysicalSize size;
        shell::PhysicalPosition position;
        std::uint32_t width, height, tab_height;
        std::int32_t x, y;
    };
    // Sizes are divided by the scale and rounded to the nearest unit, positions are cut towards
    // zero. First row: 1001 / 2 = 500.5 gives 501, 601 / 2 = 300.5 gives 301, -7 / 2 = -3.5 gives
    // -3 and 15 / 2 = 7.5 gives 7. The tab height is what remains below the strip, 301 - 40 = 261,
    // and stops at 0: in the third row 59 / 1.5 gives 39, less than the strip itself.
    const Case cases[] = {
        {2.0, {1001, 601}, {-7, 15}, 501, 301, 261, -3, 7},
        {1.5, {1920, 1080}, {151, -151}, 1280, 720, 680, 100, -100},
        {1.5, {1001, 59}, {0, 0}, 667, 39, 0, 0, 0},
        {1.0, {0, 0}, {5, 5}, 0, 0, 0, 5, 5},
    };
    for (const auto& c : cases) {
        Harness h(kPort, 1h, c.scale);
        auto window = h.open(config_with_tabs("W", {"A", "B"}));
        ASSERT_NE(window, nullptr);
        // With 3.0 in use, the first row's width would come out as 334 instead of 501.
        h.driver.change_scale_factor("W", 3.0);  // a later monitor change does not alter the conversions
        h.driver.resize("W", c.size);
        h.driver.move("W", c.position);
        const wm::WindowSnapshot saved = window->save_window_state();
        EXPECT_EQ(saved.width, c.width) << c.scale;
        EXPECT_EQ(saved.height, c.height);
        EXPECT_EQ(saved.x, c.x);
        EXPECT_EQ(saved.y, c.y);
        const auto w = static_cast<double>(c.width);
        // The strip keeps its height of 40 even when the window is lower than that or has no size
        // at all.
        EXPECT_EQ(h.driver.webview(window->bezel_view().label())->bounds, rect(0, 0, w, 40));
        for (const char* id : {"A", "B"})
            EXPECT_EQ(h.driver.webview(id)->bounds, rect(0, 40, w, c.tab_height)) << id;
    }
}

TEST(ManagedWindow, ACloseRequestRemovesTheWindowWhichGoesWithItsLastHolder) {
    sirm::log::Capture capture;
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(h.driver.request_close("W"));  // prevented: the program destroys it
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowTarget, "Window W close requested"));
    // The registry lets go at once, while the native window lives as long as someone holds the
    // object. Code that keeps such a pointer can thus have a window the manager no longer finds.
    EXPECT_FALSE(h.manager->get_window("W").has_value());
    EXPECT_TRUE(h.driver.window("W").has_value());  // still held here
    EXPECT_FALSE(h.driver.request_close("W"));      // only logs; nothing left to remove

    // This was the last holder: destroying the object takes the native window and its web views
    // along, and the records below come from that teardown.
    window.reset();
    EXPECT_FALSE(h.driver.window("W").has_value());
    EXPECT_FALSE(h.driver.webview("A").has_value());
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, kWindowTarget, "Dropping ManagedWindow: W"));
    EXPECT_TRUE(capture.contains(sirm::log::Level::debug, "window_manager_plugin::window_manager::tab", "Dropping tab: B"));
}

TEST(ManagedWindow, ACloseRequestOfAnUnheldWindowTearsItDownAtOnce) {
    Harness h;
    // The returned pointer is gone at the end of this statement, which leaves the manager as the
    // only holder. That is the difference from the test above, where the same request returns
    // false.
    ASSERT_NE(h.open(config_with_tabs("W", {"A"})), nullptr);
    EXPECT_TRUE(h.driver.request_close("W"));  // destroyed by the teardown inside the request
    EXPECT_FALSE(h.driver.window("W").has_value());
    EXPECT_FALSE(h.driver.webview("A").has_value());
}
