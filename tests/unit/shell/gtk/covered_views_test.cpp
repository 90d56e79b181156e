// Web views that an opaque view above hides entirely leave the screen and come back, with their page, as
// soon as something of them can be seen again; what the shell reports as visible stays as it was asked.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "gtk/gtk_backend.hpp"
#include "one_page_app.hpp"
#include "shell/app.hpp"

namespace {

using shell::Color;
using shell::LogicalPosition;
using shell::LogicalRect;
using shell::LogicalSize;
using shell::gtk::GtkBackend;
using shell::gtk_test::pump_until;

// Everything below a 40 pixel strip in the 600 x 400 window: x from 0 to 600, y from 40 to 400.
const LogicalRect tab_area{{0, 40}, {600, 360}};

// Owns one application with one undecorated window; each test stacks child views in it and
// compares two things: whether GTK has the view's widget mapped, and what the shell says about its
// visibility.
class CoveredViews : public ::testing::Test {
protected:
    void SetUp() override {
        // Every view shows the same small page of the application's own.
        auto built = shell::AppBuilder{}.build(shell::gtk_test::one_page_context("com.example.covered"));
        ASSERT_TRUE(built.has_value()) << built.error().text();
        app_.emplace(std::move(built).value());
        shell::WindowOptions options;
        options.label = "window";
        options.inner_size = {600, 400};
        options.position = LogicalPosition{20, 20};
        options.decorations = false;
        auto made = app_->handle().create_window(std::move(options));
        // A fatal failure here makes gtest skip the test body, so tests can use window_ without
        // checking it.
        ASSERT_TRUE(made.has_value()) << made.error().text();
        window_.emplace(*made);
    }

    // Views added later lie above earlier ones. With the default rectangle and no background a
    // view covers whatever was added before it in the tab area.
    shell::Webview add(const std::string& label, LogicalRect rect = tab_area,
                       std::optional<Color> background = std::nullopt) {
        shell::WebviewOptions options;
        options.label = label;
        options.url = shell::WebviewUrl::app("/index.html");
        options.background_color = background;
        auto view = window_->add_child(std::move(options), rect.position, rect.size);
        // An EXPECT, since ASSERT macros return without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(view.has_value()) << view.error().text();
        return *view;
    }

    // Once the window is on screen and the last visibility asked for has been applied.
    bool settle(const shell::Webview& top) {
        // Waiting for the topmost view works because nothing covers it, so it is bound to be
        // mapped in the end.
        return pump_until([&] { return on_screen(top); });
    }

    static GtkWidget* widget(const shell::Webview& view) {
        return GTK_WIDGET(GtkBackend::of(*view.record()).view);
    }
    // Mapped means really on screen, unlike gtk_widget_get_visible, which only tells whether the
    // widget was asked to show.
    static bool on_screen(const shell::Webview& view) { return gtk_widget_get_mapped(widget(view)) != 0; }
    // The backend's count of committed page loads; a value that stays at 1 proves that the page
    // was not loaded again.
    static int documents(const shell::Webview& view) { return GtkBackend::of(*view.record()).commits; }

    // Declared before window_, so the window handle is destroyed first.
    std::optional<shell::App> app_;
    std::optional<shell::Window> window_;
};

TEST_F(CoveredViews, AFullyCoveredViewLeavesTheScreenButStaysVisibleToTheShell) {
    // The strip ends at y = 40, where the tab area begins, so the views below never overlap it and
    // it must stay mapped.
    shell::Webview strip = add("strip", {{0, 0}, {600, 40}});
    shell::Webview first = add("first");
    shell::Webview second = add("second");
    shell::Webview third = add("third");
    ASSERT_TRUE(settle(third));
    ASSERT_TRUE(pump_until([&] { return on_screen(strip); }));
    EXPECT_FALSE(on_screen(first));
    EXPECT_FALSE(on_screen(second));
    for (const shell::Webview* view : {&strip, &first, &second, &third}) {
        EXPECT_EQ(view->is_visible(), true) << view->label();
        // The covered widgets keep their GTK visible flag as well; only their mapping changes.
        EXPECT_TRUE(gtk_widget_get_visible(widget(*view))) << view->label();
    }
}

TEST_F(CoveredViews, AViewThatStaysPartlyInSightStaysOnScreen) {
    struct Case {
        const char* name;
        LogicalRect upper;
        std::optional<Color> upper_background;
    };
    // The first three uppers miss one line of the lower view: the column at x = 599, the row at y
    // = 40 and the column at x = 0. The last two have the full rectangle but an alpha below 255,
    // and 254 is already enough not to cover.
    const std::vector<Case> cases{
        {"narrower", {{0, 40}, {599, 360}}, std::nullopt},
        {"lower", {{0, 41}, {600, 360}}, std::nullopt},
        {"offset to the right", {{1, 40}, {600, 360}}, std::nullopt},
        {"transparent", tab_area, Color{0, 0, 0, 0}},
        {"translucent", tab_area, Color{255, 255, 255, 254}},
    };
    int n = 0;
    for (const Case& c : cases) {
        shell::Webview lower = add("lower-" + std::to_string(n));
        shell::Webview upper = add("upper-" + std::to_string(n), c.upper, c.upper_background);
        ++n;
        ASSERT_TRUE(settle(upper)) << c.name;
        EXPECT_TRUE(pump_until([&] { return on_screen(lower); })) << c.name;
        // Both views go before the next case, otherwise this upper one would still take part in
        // the covering there.
        ASSERT_TRUE(upper.close().has_value());
        ASSERT_TRUE(lower.close().has_value());
    }
}

TEST_F(CoveredViews, ACoveredViewComesBackAtOnceWithItsPage) {
    struct Case {
        const char* name;
        // Returns nothing, so the lambdas may use ASSERT; a failure there leaves only the lambda,
        // not the test.
        std::function<void(const shell::Webview& upper)> uncover;
    };
    // Moving to y = 80 bares the band from 40 to 80; shrinking to a height of 100 covers 40 to 140
    // and bares the rest. Partial exposure must bring the view back just as hiding or closing
    // does.
    const std::vector<Case> cases{
        {"the coverer hides", [](const shell::Webview& upper) { ASSERT_TRUE(upper.hide().has_value()); }},
        {"the coverer moves", [](const shell::Webview& upper) {
             ASSERT_TRUE(upper.set_position({0, 80}).has_value());
         }},
        {"the coverer shrinks", [](const shell::Webview& upper) {
             ASSERT_TRUE(upper.set_size({600, 100}).has_value());
         }},
        {"the coverer turns transparent", [](const shell::Webview& upper) {
             ASSERT_TRUE(upper.set_background_color(Color{0, 0, 0, 0}).has_value());
         }},
        {"the coverer closes", [](const shell::Webview& upper) { ASSERT_TRUE(upper.close().has_value()); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        shell::Webview lower = add("lower-" + std::to_string(n));
        shell::Webview upper = add("upper-" + std::to_string(n));
        ++n;
        ASSERT_TRUE(settle(upper)) << c.name;
        // The page loads even while covered. Waiting for that first commit matters: only then does
        // a later count of 2 mean a reload.
        ASSERT_TRUE(pump_until([&] { return documents(lower) == 1; })) << c.name;
        ASSERT_FALSE(on_screen(lower)) << c.name;

        c.uncover(upper);
        EXPECT_TRUE(pump_until([&] { return on_screen(lower); })) << c.name;
        EXPECT_EQ(documents(lower), 1) << c.name << ": the page was loaded again";
        EXPECT_EQ(lower.is_visible(), true) << c.name;
        // The last case has already closed the upper view, and only a living one is closed here.
        if (upper.is_alive()) {
            ASSERT_TRUE(upper.close().has_value());
        }
        ASSERT_TRUE(lower.close().has_value());
    }
}

TEST_F(CoveredViews, OnlyAVisibleOpaqueViewCoversAndEachChangeIsFollowed) {
    shell::Webview lower = add("lower");
    shell::Webview upper = add("upper", tab_area, Color{0, 0, 0, 0});
    // Settling on the transparent view is enough: the lower one must be mapped by then, without
    // further pumping.
    ASSERT_TRUE(settle(upper));
    EXPECT_TRUE(on_screen(lower));

    ASSERT_TRUE(upper.set_background_color(Color{10, 20, 30, 255}).has_value());
    EXPECT_TRUE(pump_until([&] { return !on_screen(lower); }));

    // Back in the turn of the loop that hides the coverer: no frame shows the hole.
    ASSERT_TRUE(upper.hide().has_value());
    ASSERT_TRUE(pump_until([&] { return !on_screen(upper); }));
    // Checked without pumping again: the loop stopped after the very iteration that unmapped the
    // upper view, so the lower one must have been mapped in that iteration or earlier.
    EXPECT_TRUE(on_screen(lower));
    EXPECT_EQ(upper.is_visible(), false);

    // A view hidden by the shell stays hidden whether or not it is covered.
    ASSERT_TRUE(lower.hide().has_value());
    ASSERT_TRUE(upper.show().has_value());
    ASSERT_TRUE(pump_until([&] { return on_screen(upper); }));
    EXPECT_FALSE(on_screen(lower));
    EXPECT_EQ(lower.is_visible(), false);
    ASSERT_TRUE(upper.hide().has_value());
    ASSERT_TRUE(pump_until([&] { return !on_screen(upper); }));
    // Uncovering alone must not show it, because the shell's own hide still holds until show() is
    // called.
    EXPECT_FALSE(on_screen(lower));
    ASSERT_TRUE(lower.show().has_value());
    ASSERT_TRUE(pump_until([&] { return on_screen(lower); }));

    // Shown again, the coverer takes it off screen again; the window's size changes nothing.
    ASSERT_TRUE(upper.show().has_value());
    ASSERT_TRUE(pump_until([&] { return on_screen(upper); }));
    EXPECT_FALSE(on_screen(lower));
    ASSERT_TRUE(window_->set_inner_size({300, 200}).has_value());
    // Waits until GTK has laid out the overlay at the new width, so the checks below see the state
    // after the resize.
    ASSERT_TRUE(pump_until([&] {
        return gtk_widget_get_allocated_width(GtkBackend::of(*window_->record()).overlay) == 300;
    }));
    EXPECT_FALSE(on_screen(lower));
    EXPECT_TRUE(on_screen(upper));
}

TEST_F(CoveredViews, ACoveredViewKeepsTheKeyboardFocus) {
    shell::Webview lower = add("lower");
    ASSERT_TRUE(settle(lower));
    GtkWindow* native = GTK_WINDOW(GtkBackend::of(*window_->record()).window);
    // Focus is taken while the view is still mapped and uncovered, then the cover is added on top.
    gtk_widget_grab_focus(widget(lower));
    ASSERT_EQ(gtk_window_get_focus(native), widget(lower));
    shell::Webview upper = add("upper");
    ASSERT_TRUE(settle(upper));
    // The focus check means something only once the view has really left the screen.
    ASSERT_TRUE(pump_until([&] { return !on_screen(lower); }));
    EXPECT_EQ(gtk_window_get_focus(native), widget(lower));
}

}  // namespace
