/*
 * Follows the splash window from creation to close on the headless shell. Starting the splash
 * gives an object that the test later releases, and the delay passed at the start decides whether
 * the window is shown before that: 1h keeps it hidden, 1ms lets it appear. Window work needs the
 * main thread, which is the test itself, so nothing becomes visible or disappears until the driver
 * is pumped. The tests read the window's state and the debug records together, since a window that
 * is gone cannot tell whether it was ever shown.
 */
#include "window_manager_plugin/splash_screen.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "support/log/capture.hpp"

namespace {

using namespace std::chrono_literals;
using sirm::log::Level;
using window_manager_plugin::release_splash_screen;
using window_manager_plugin::start_splash_screen;

constexpr const char* target = "window_manager_plugin::splash_screen";

// Unlike a full program start, this builds an app without plugins, so the splash is the only
// window and each test starts it by hand.
class Splash : public ::testing::Test {
protected:
    void SetUp() override {
        shell::ContextView context;
        context.identifier = "com.example.splash-test";
        // The first test expects this name as the splash window's title.
        context.product_name = "QELT Sirm";
        context.version = "0.84.0";
        auto app = shell::AppBuilder().build(std::move(context));
        ASSERT_TRUE(app.has_value()) << app.error().text();
        app_.emplace(std::move(app).value());
        driver_.emplace(app_->handle());
        driver_->start();
    }
    void TearDown() override { driver_->finish(); }

    bool splash_exists() const { return driver_->window("splashscreen").has_value(); }
    // False both for a hidden window and for one that does not exist; a test that must tell them
    // apart also asks splash_exists().
    bool splash_visible() const {
        auto window = driver_->window("splashscreen");
        return window && window->visible;
    }
    bool logged(const char* message) const { return capture_.contains(Level::debug, target, message); }

    std::optional<shell::App> app_;
    std::optional<shell::headless::Driver> driver_;
    sirm::log::Capture capture_;
};

TEST_F(Splash, WindowHasTheSplashSettings) {
    // With an hour's delay the window cannot have been shown yet, so the visibility check below
    // sees the state it was created in.
    auto splash = start_splash_screen(app_->handle(), 1h);
    ASSERT_TRUE(driver_->pump_until([&] { return logged("Splash screen window created"); }));
    auto window = driver_->window("splashscreen");
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->title, "QELT Sirm");
    EXPECT_EQ(window->inner_size, (shell::LogicalSize{400, 400}));
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(window->resizable);
    EXPECT_FALSE(window->minimizable);
    EXPECT_TRUE(window->always_on_top);
    EXPECT_TRUE(window->centered);
    // An opaque dark grey: 0x1A is 26 of 255 in each colour, with full alpha.
    EXPECT_EQ(window->background_color, (shell::Color{0x1A, 0x1A, 0x1A, 0xFF}));
    // The page is found under the same label as its window.
    auto page = driver_->webview("splashscreen");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->url, "app://localhost/");
    release_splash_screen(*splash);
}

TEST_F(Splash, AFastStartClosesTheWindowWithoutShowingIt) {
    auto splash = start_splash_screen(app_->handle(), 1h);
    ASSERT_TRUE(driver_->pump_until([&] { return logged("Splash screen window created"); }));
    release_splash_screen(*splash);
    // The release only asks for the close; the window disappears when the main thread gets its
    // turn here.
    driver_->pump();
    EXPECT_FALSE(splash_exists());
    EXPECT_TRUE(logged("Splash screen ready signal received"));
    EXPECT_TRUE(logged("Close splash screen"));
    EXPECT_FALSE(logged("Show splash screen"));
}

TEST_F(Splash, ASlowStartShowsTheWindowThenClosesIt) {
    auto splash = start_splash_screen(app_->handle(), 1ms);
    // Waits for the visible window and not for a fixed time, so the release is certain to come
    // after the show.
    ASSERT_TRUE(driver_->pump_until([&] { return splash_visible(); }));
    EXPECT_TRUE(logged("Show splash screen"));
    release_splash_screen(*splash);
    driver_->pump();
    EXPECT_FALSE(splash_exists());
    EXPECT_TRUE(logged("Close splash screen"));
}

TEST_F(Splash, AReleaseBeforeCreationClosesInTheCreationTask) {
    // Creation waits for the main thread, which this test is: release first, then let it run.
    auto splash = start_splash_screen(app_->handle(), 1h);
    // No pump has run yet, so there is no window to close at this point; the release has to be
    // remembered until creation is done.
    release_splash_screen(*splash);
    ASSERT_TRUE(driver_->pump_until([&] { return logged("Close splash screen"); }));
    // The creation task logs the close before its destroy reaches this thread.
    EXPECT_TRUE(driver_->pump_until([&] { return !splash_exists(); }));
    // The early release does not cancel the creation: the window is made first and then closed
    // without being shown.
    EXPECT_TRUE(logged("Splash screen window created"));
    EXPECT_FALSE(logged("Show splash screen"));
}

TEST_F(Splash, AFailedCreationLeavesNoWindow) {
    // Has to be set before the start, since it applies to the next window that is created.
    driver_->fail_next_creation();
    auto splash = start_splash_screen(app_->handle(), 1ms);
    ASSERT_TRUE(driver_->pump_until([&] { return logged("Failed to create splash screen window"); }));
    release_splash_screen(*splash);
    driver_->pump();
    EXPECT_FALSE(splash_exists());
    // Neither the short delay nor the release may act on a window that was never made, so both
    // records must be absent.
    EXPECT_FALSE(logged("Show splash screen"));
    EXPECT_FALSE(logged("Close splash screen"));
}

}  // namespace
