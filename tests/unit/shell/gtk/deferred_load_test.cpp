// A web view made with load_when_shown in a hidden window loads its page only when the window comes on
// screen (shown or presented); in a window already shown, or when told to navigate, it loads at once.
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

}  // namespace
