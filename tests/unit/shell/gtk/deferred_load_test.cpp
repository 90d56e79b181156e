// A web view made with load_when_shown in a hidden window loads its page only when the window comes on
// screen (shown or presented); in a window already shown, or when told to navigate, it loads at once. A web
// view made with load_after another loads once that one's page has loaded, that view has closed or the
// limit has passed, and at once when told to navigate.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "gtk/gtk_backend.hpp"
#include "one_page_app.hpp"
#include "shell/app.hpp"

namespace {

using namespace std::chrono_literals;
using shell::gtk::GtkBackend;
using shell::gtk_test::pump_until;

class DeferredLoad : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = shell::AppBuilder{}.build(shell::gtk_test::one_page_context("com.example.deferred"));
        ASSERT_TRUE(built.has_value()) << built.error().text();
        app_.emplace(std::move(built).value());
    }

    std::optional<shell::Window> make_window(const std::string& label, bool visible) {
        shell::WindowOptions options;
        options.label = label;
        options.inner_size = {300, 200};
        options.visible = visible;
        shell::WebviewOptions content;
        content.url = shell::WebviewUrl::app("/index.html");
        content.load_when_shown = true;
        options.content = std::move(content);
        auto made = app_->handle().create_window(std::move(options));
        EXPECT_TRUE(made.has_value()) << made.error().text();
        if (!made) return std::nullopt;
        return *made;
    }

    static int documents(const shell::Window& window) {
        return GtkBackend::of(*window.webviews().front().record()).commits;
    }
    static int documents(const shell::Webview& view) { return GtkBackend::of(*view.record()).commits; }

    // A view in the window that waits for the window's own page, which waits for the window to be shown.
    static std::optional<shell::Webview> follower(const shell::Window& window,
                                                  std::chrono::milliseconds limit) {
        shell::WebviewOptions options;
        options.label = window.label() + "-follower";
        options.url = shell::WebviewUrl::app("/index.html");
        options.load_after = window.webviews().front().label();
        options.load_after_limit = limit;
        auto made = window.add_child(std::move(options), {0, 0}, {300, 40});
        EXPECT_TRUE(made.has_value()) << made.error().text();
        if (!made) return std::nullopt;
        return *made;
    }

    std::optional<shell::App> app_;
};

TEST_F(DeferredLoad, AHiddenWindowsPageWaitsForTheWindowToBeShown) {
    auto window = make_window("hidden", false);
    ASSERT_TRUE(window.has_value());
    const shell::Webview view = window->webviews().front();
    EXPECT_FALSE(pump_until([&] { return documents(*window) > 0; }, 1s)) << "loaded while hidden";
    const auto url = view.url();
    ASSERT_TRUE(url.has_value());
    EXPECT_NE(url->find("/index.html"), std::string::npos) << *url;  // reports the page it will show

    ASSERT_TRUE(window->show().has_value());
    EXPECT_TRUE(pump_until([&] { return documents(*window) > 0; }, 60s));
}

TEST_F(DeferredLoad, AHiddenWindowBroughtOnScreenByFocusLoadsItsPage) {
    auto window = make_window("focused", false);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(window->set_focus().has_value());  // presents the window, which shows it
    EXPECT_TRUE(pump_until([&] { return documents(*window) > 0; }, 60s));
}

TEST_F(DeferredLoad, AShownWindowOrANavigationLoadsAtOnce) {
    auto shown = make_window("shown", true);
    auto hidden = make_window("navigated", false);
    ASSERT_TRUE(shown.has_value() && hidden.has_value());
    const shell::Webview view = hidden->webviews().front();
    const auto url = view.url();
    ASSERT_TRUE(url.has_value());
    ASSERT_TRUE(view.navigate(*url).has_value());
    // A bound, not a wait: a web process starting on a machine busy with a build can take half a minute.
    EXPECT_TRUE(pump_until([&] { return documents(*shown) > 0 && documents(*hidden) > 0; }, 60s));
}

TEST_F(DeferredLoad, AViewMadeToLoadAfterAnotherWaitsForThatPageToLoad) {
    auto window = make_window("leader", false);
    ASSERT_TRUE(window.has_value());
    auto waiting = follower(*window, 60s);
    ASSERT_TRUE(waiting.has_value());
    EXPECT_FALSE(pump_until([&] { return documents(*waiting) > 0; }, 1s))
        << "loaded before the page it waits for";
    const auto url = waiting->url();
    ASSERT_TRUE(url.has_value());
    EXPECT_NE(url->find("/index.html"), std::string::npos) << *url;

    ASSERT_TRUE(window->show().has_value());
    EXPECT_TRUE(pump_until([&] { return documents(*window) > 0 && documents(*waiting) > 0; }, 60s));
}

TEST_F(DeferredLoad, AViewStopsWaitingAtTheLimitOrWhenThePageItWaitsForCloses) {
    auto by_limit = make_window("limit", false);
    auto by_close = make_window("closed", false);
    ASSERT_TRUE(by_limit.has_value() && by_close.has_value());
    auto after_limit = follower(*by_limit, 200ms);
    auto after_close = follower(*by_close, 60s);
    ASSERT_TRUE(after_limit.has_value() && after_close.has_value());
    ASSERT_TRUE(by_close->webviews().front().close().has_value());
    EXPECT_TRUE(pump_until([&] { return documents(*after_limit) > 0 && documents(*after_close) > 0; }, 60s));
    EXPECT_EQ(documents(*by_limit), 0);  // the page waited for still waits for its window
}

TEST_F(DeferredLoad, AWaitingViewToldToNavigateLoadsOnceAndAClosedOneIsForgotten) {
    auto window = make_window("navigated-follower", false);
    ASSERT_TRUE(window.has_value());
    auto navigated = follower(*window, 60s);
    ASSERT_TRUE(navigated.has_value());
    const auto url = navigated->url();
    ASSERT_TRUE(url.has_value());
    ASSERT_TRUE(navigated->navigate(*url).has_value());
    EXPECT_TRUE(pump_until([&] { return documents(*navigated) > 0; }, 60s));

    // A second waiting view, closed before the page it waits for has loaded: that load must not reach it.
    shell::WebviewOptions options;
    options.label = "closed-follower";
    options.load_after = window->webviews().front().label();
    auto closed = window->add_child(std::move(options), {0, 0}, {300, 40});
    ASSERT_TRUE(closed.has_value());
    ASSERT_TRUE(closed->close().has_value());

    ASSERT_TRUE(window->show().has_value());
    EXPECT_TRUE(pump_until([&] { return documents(*window) > 0; }, 60s));
    // The release that came with that load did not load the navigated view a second time.
    EXPECT_FALSE(pump_until([&] { return documents(*navigated) > 1; }, 500ms));
}

}  // namespace
