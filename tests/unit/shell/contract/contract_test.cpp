// The shell's contract: the same cases against each backend (see probe.hpp). The GTK build runs them
// under a display, once at scale 1 and once with GDK_SCALE=2; the headless build runs them too, so the
// fake stays honest.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "probe.hpp"
#include "shell/app.hpp"

namespace {

using shell::LogicalPosition;
using shell::LogicalRect;
using shell::LogicalSize;
using shell::WebviewOptions;
using shell::WebviewUrl;
using shell::WindowOptions;

// The transparent comparison std::less<> lets the asset lookup search with a string_view without
// building a string. The script in /frames.html copies startupRuns while the page loads, which
// shows later whether the startup script had already run by then.
const std::map<std::string, std::string, std::less<>> pages{
    {"/index.html", "<!DOCTYPE html><html><head><title>Index</title></head><body>index</body></html>"},
    {"/frames.html",
     "<!DOCTYPE html><html><head><script>window.seenByPageScript = window.startupRuns;</script></head>"
     "<body><iframe src=\"/child.html\"></iframe></body></html>"},
    {"/child.html", "<!DOCTYPE html><html><body>child</body></html>"},
    {"/assets/app.js", "export const answer = 42;"},
};

// The smallest context the shell can be built from: a name, a version and pages held in memory.
shell::ContextView test_context() {
    shell::ContextView context;
    context.identifier = "com.example.contract";
    context.product_name = "Contract";
    context.version = "0.1.0";
    // Answers only for exact paths and returns nothing for the rest. Any fallback, as for a
    // missing script, is therefore the shell's doing and not that of the test's data.
    context.asset = [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        auto it = pages.find(path);
        if (it == pages.end()) return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    };
    return context;
}

// Without decorations the content is the whole window, so inner and outer geometry can be compared
// directly. The position is fixed so that a later move is a real change.
WindowOptions frameless(std::string label, LogicalSize size = {800, 600}) {
    WindowOptions options;
    options.label = std::move(label);
    // Reads the label back from the options, because the parameter has been moved from by now.
    options.title = options.label;
    options.inner_size = size;
    options.position = LogicalPosition{20, 20};
    options.decorations = false;
    return options;
}

WebviewOptions page(std::string label, WebviewUrl url = WebviewUrl::app("/")) {
    WebviewOptions options;
    options.label = std::move(label);
    options.url = std::move(url);
    return options;
}

// Each test gets a freshly built app that is not run. The tests drive it through the probe, which
// plays the user and reports what the backend really shows, while the shell's own handles report
// what it believes.
class ShellContract : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = shell::AppBuilder{}.build(test_context());
        // A failed build ends the set-up here, before the empty app_ could be used.
        ASSERT_TRUE(built.has_value()) << built.error().text();
        app_.emplace(std::move(built).value());
        probe_->attach(handle());
    }

    shell::AppHandle handle() const { return app_->handle(); }

    // For windows whose creation is taken for granted. A test that expects a refusal calls
    // create_window itself and looks at the error.
    shell::Window window(WindowOptions options) {
        auto made = handle().create_window(std::move(options));
        EXPECT_TRUE(made.has_value()) << made.error().text();
        return *made;
    }

    // Declared before app_ and so destroyed after it: the probe outlives the app it is attached
    // to.
    std::unique_ptr<contract::Probe> probe_ = contract::make_probe();
    std::optional<shell::App> app_;
};

TEST_F(ShellContract, LabelsInUseAreRefusedAndFreeAgainAfterDestruction) {
    shell::Window first = window(frameless("main"));
    auto again = handle().create_window(frameless("main"));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind(), shell::ErrorKind::LabelInUse);

    shell::Window other = window(frameless("other"));
    // View labels are unique across the whole app: a view in the first window blocks the same
    // label in the second.
    ASSERT_TRUE(first.add_child(page("view"), {0, 0}, {10, 10}).has_value());
    auto twice = other.add_child(page("view"), {0, 0}, {10, 10});
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().kind(), shell::ErrorKind::LabelInUse);

    // Destroying a window takes its views along, which frees both labels at once.
    ASSERT_TRUE(first.destroy().has_value());
    EXPECT_FALSE(handle().get_window("main").has_value());
    EXPECT_FALSE(handle().get_webview("view").has_value());
    // A new window now carries the label main, yet the old handle must not come to stand for it:
    // it goes on answering Closed.
    EXPECT_TRUE(handle().create_window(frameless("main")).has_value());
    EXPECT_TRUE(other.add_child(page("view"), {0, 0}, {10, 10}).has_value());
    // A handle of the destroyed window stays harmless.
    EXPECT_EQ(first.show().error().kind(), shell::ErrorKind::Closed);
}

TEST_F(ShellContract, OverlappingChildrenSitAtTheirRectanglesLaterOnTop) {
    shell::Window w = window(frameless("layout"));
    // The last two views share one rectangle on purpose, so only the stacking order tells them
    // apart.
    auto strip = w.add_child(page("strip"), {0, 0}, {800, 40});
    auto lower = w.add_child(page("lower"), {0, 40}, {800, 560});
    auto upper = w.add_child(page("upper"), {0, 40}, {800, 560});
    ASSERT_TRUE(strip && lower && upper);
    const LogicalRect below{{0, 40}, {800, 560}};
    // The backend may need some turns of its event loop to lay out the views, so the drawn
    // rectangle is waited for and not read at once.
    EXPECT_TRUE(probe_->pump_until([&] { return probe_->drawn_bounds(*upper) == below; }));
    EXPECT_EQ(probe_->drawn_bounds(*strip), (LogicalRect{{0, 0}, {800, 40}}));
    EXPECT_EQ(probe_->drawn_bounds(*lower), below);
    // Listed from bottom to top, in the order in which the views were added.
    EXPECT_EQ(probe_->stacking(w), (std::vector<std::string>{"strip", "lower", "upper"}));

    // Shrinking works (no child holds the window at its size) and a zero height is a size like any other.
    ASSERT_TRUE(upper->set_size({300, 0}).has_value());
    // Moves and shrinks in one call, which checks that position and size both arrive.
    ASSERT_TRUE(lower->set_bounds({{10, 50}, {200, 100}}).has_value());
    EXPECT_TRUE(probe_->pump_until([&] { return probe_->drawn_bounds(*lower) == LogicalRect{{10, 50}, {200, 100}}; }));
    // Only the width is compared as drawn. That the height is zero is asked of the shell's own
    // bounds in the next line.
    EXPECT_EQ(probe_->drawn_bounds(*upper).size.width, 300);
    EXPECT_EQ(upper->bounds()->size, (LogicalSize{300, 0}));
}

TEST_F(ShellContract, HideAndShowKeepThePageWithoutReloading) {
    shell::Window w = window(frameless("tabs"));
    auto first = w.add_child(page("first"), {0, 40}, {800, 560});
    // Short of the first's bottom edge: a view entirely covered by an opaque one is not drawn.
    auto second = w.add_child(page("second"), {0, 40}, {800, 500});
    ASSERT_TRUE(first && second);
    // The page must have finished loading before it is marked, or the mark could be lost with the
    // document that is replaced.
    ASSERT_TRUE(probe_->pump_until([&] { return probe_->documents_loaded(*first) == 1; }));
    // The mark lives in the page's window object, so it survives hiding but not a reload. A
    // backend that runs no scripts gives no result, and then the count of loaded documents alone
    // decides.
    const auto marked = probe_->run_script(*first, "window.keptState = 'still here'; return true;");

    ASSERT_TRUE(first->hide().has_value());
    EXPECT_TRUE(probe_->pump_until([&] { return !probe_->drawn_visible(*first); }));
    // The shell's own record has to agree with what the backend draws.
    EXPECT_EQ(first->is_visible(), false);
    ASSERT_TRUE(first->show().has_value());
    EXPECT_TRUE(probe_->pump_until([&] { return probe_->drawn_visible(*first); }));
    // Still 1: showing the view again has not loaded the page a second time.
    EXPECT_EQ(probe_->documents_loaded(*first), 1);
    if (marked) {
        EXPECT_EQ(probe_->run_script(*first, "return window.keptState;"), "\"still here\"");
    }
}

TEST_F(ShellContract, ResizeAndMoveReportPhysicalPixels) {
    shell::Window w = window(frameless("events", {400, 300}));
    auto content = w.add_child(page("content"), {0, 0}, {400, 300});
    ASSERT_TRUE(content.has_value());
    std::vector<shell::PhysicalSize> sizes;
    std::vector<shell::PhysicalPosition> positions;
    // Keeps every reported value, because a backend may report several steps on the way to the
    // final one.
    w.on_window_event([&](const shell::WindowEvent& event) {
        if (auto* resized = std::get_if<shell::window_events::Resized>(&event)) sizes.push_back(resized->size);
        if (auto* moved = std::get_if<shell::window_events::Moved>(&event)) positions.push_back(moved->position);
    });
    const double s = probe_->scale();
    EXPECT_EQ(w.scale_factor(), s);

    // The probe takes logical units. At scale 2 the 500 by 320 asked for here must be reported as
    // 1000 by 640.
    probe_->user_resize(w, {500, 320});
    const shell::PhysicalSize expected_size{static_cast<std::uint32_t>(500 * s), static_cast<std::uint32_t>(320 * s)};
    // Only the last report has to match, intermediate sizes are allowed.
    EXPECT_TRUE(probe_->pump_until([&] { return !sizes.empty() && sizes.back() == expected_size; }));
    // The query and the event have to give the same size.
    EXPECT_EQ(w.inner_size(), expected_size);

    // Positions are converted in the same way: 30, 44 becomes 60, 88 at scale 2.
    probe_->user_move(w, {30, 44});
    const shell::PhysicalPosition expected_position{static_cast<std::int32_t>(30 * s), static_cast<std::int32_t>(44 * s)};
    EXPECT_TRUE(probe_->pump_until([&] { return !positions.empty() && positions.back() == expected_position; }));
    EXPECT_EQ(w.outer_position(), expected_position);
}

TEST_F(ShellContract, APreventedCloseKeepsTheWindowUntilItIsDestroyed) {
    shell::Window w = window(frameless("closing"));
    ASSERT_TRUE(w.add_child(page("inside"), {0, 0}, {800, 600}).has_value());
    int close_requests = 0;
    int destroyed = 0;
    // The same handler counts both events, so the test can tell a request to close from the end of
    // the window.
    w.on_window_event([&](const shell::WindowEvent& event) {
        if (auto* close = std::get_if<shell::window_events::CloseRequested>(&event)) {
            ++close_requests;
            // Without this call the window would be destroyed once the handlers return, as the
            // next test shows.
            close->prevent_close();
        }
        if (std::holds_alternative<shell::window_events::Destroyed>(event)) ++destroyed;
    });
    probe_->press_close_button(w);
    EXPECT_TRUE(probe_->pump_until([&] { return close_requests == 1; }));
    EXPECT_TRUE(w.is_alive());
    EXPECT_TRUE(handle().get_window("closing").has_value());

    ASSERT_TRUE(w.destroy().has_value());
    EXPECT_EQ(close_requests, 1);  // destroying raises no close request
    // Read without pumping: the event has been delivered by the time destroy returns, and just
    // once.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(handle().get_window("closing").has_value());
    EXPECT_FALSE(handle().get_webview("inside").has_value());
}

TEST_F(ShellContract, AnUnpreventedCloseDestroysTheWindow) {
    shell::Window w = window(frameless("plain"));
    // No handler is registered, so nothing objects and the request leads to destruction by
    // default.
    probe_->press_close_button(w);
    EXPECT_TRUE(probe_->pump_until([&] { return !w.is_alive(); }));
    EXPECT_FALSE(handle().get_window("plain").has_value());
}

TEST_F(ShellContract, StartupScriptsRunInTheTopFrameOnlyBeforeThePagesOwn) {
    shell::Window w = window(frameless("scripts"));
    WebviewOptions options = page("framed", WebviewUrl::app("/frames.html"));
    // Counts its runs, so a script that ran twice in one document would leave 2 and not 1.
    options.initialization_scripts = {"window.startupRuns = (window.startupRuns || 0) + 1;"};
    auto view = w.add_child(options, {0, 0}, {800, 600});
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->url(), "app://localhost/frames.html");
    // Waits for the inner frame first, since reading it too early would find an empty document.
    // The three values are the runs in the top frame, the count the page's own script saw, and the
    // frame's count, where null stands for no run.
    const auto seen = probe_->run_script(*view, R"(
        const frame = document.querySelector('iframe');
        if (!frame.contentDocument || frame.contentDocument.readyState !== 'complete')
            await new Promise(resolve => frame.addEventListener('load', resolve));
        return [window.startupRuns, window.seenByPageScript, frame.contentWindow.startupRuns ?? null];)");
    // A backend that does not run scripts gives no result, and this part is left out there.
    if (seen) {
        EXPECT_EQ(*seen, "[1,1,null]");
    }
}

TEST_F(ShellContract, AppSchemeServesAssetsWithFallbacks) {
    shell::Window w = window(frameless("assets"));
    auto view = w.add_child(page("app"), {0, 0}, {800, 600});
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->url(), "app://localhost/");
    // Fetches an asset that exists and two paths that do not. Fifteen characters are enough to
    // tell a page from a script, as "<!DOCTYPE html>" is exactly that long.
    const auto answers = probe_->run_script(*view, R"(
        const get = async path => { const r = await fetch(path);
            return [r.status, r.headers.get('content-type'), (await r.text()).slice(0, 15)]; };
        return [document.title, await get('/assets/app.js'), await get('/assets/missing.js'), await get('/child')];)");
    if (answers) {
        // The title "Index" shows that the root serves /index.html. Both paths without an asset
        // answer with status 200 and a page, not with an error.
        EXPECT_EQ(nlohmann::json::parse(*answers),
                  nlohmann::json::parse(R"(["Index", [200, "text/javascript", "export const an"],
                      [200, "text/html", "<!DOCTYPE html>"], [200, "text/html", "<!DOCTYPE html>"]])"));
    }
}

TEST_F(ShellContract, AMenuEventReachesTheHandler) {
    shell::Window w = window(frameless("menu"));
    ASSERT_TRUE(w.add_child(page("menu-page"), {0, 0}, {800, 600}).has_value());
    std::vector<std::string> ids;
    // The handler is set before the menu is installed and a single one serves all items, which are
    // told apart by their id.
    handle().on_menu_event([&](const shell::AppHandle& app, const shell::MenuEvent& event) {
        EXPECT_TRUE(app.is_main_thread());
        ids.push_back(event.id);
    });
    shell::Menu menu{{{"Help",
                       {shell::MenuItem::text_item("open_logs", "Open Logs"), shell::MenuItem::separator(),
                        shell::MenuItem::text_item("clear_cache", "Clear Cache")}}}};
    ASSERT_TRUE(handle().set_menu(menu).has_value());
    probe_->activate_menu_item("clear_cache");
    EXPECT_TRUE(probe_->pump_until([&] { return !ids.empty(); }));
    // Exactly one event arrives, and it carries the item's id and not its visible text.
    EXPECT_EQ(ids, std::vector<std::string>{"clear_cache"});
    EXPECT_TRUE(probe_->menu_pops_up_on_f10(w));
}

// The example: an app with a plugin, an undecorated window with a 40-pixel strip and two overlapping
// views below it, switched by hiding and showing, closed through a prevented close request.
TEST_F(ShellContract, ExampleApplication) {
    // The example builds its own app, so the fixture's is destroyed first and two are never alive
    // together.
    app_.reset();
    // State shared by the plugin, the set-up, the worker thread and the watcher, which all fetch
    // or hold the same object.
    struct Tabs {
        std::vector<shell::Webview> views;
    };
    std::vector<std::string> run_events;
    shell::Plugin tabs_plugin;
    tabs_plugin.name = "example-tabs";
    // Registers the state that the set-up below fetches and uses at once, so the plugin has to be
    // initialized before the set-up runs.
    tabs_plugin.initialize = [](const shell::AppHandle& app, const nlohmann::json&) -> sirm::Result<void, std::string> {
        app.manage(std::make_shared<Tabs>());
        return {};
    };
    // Every event that is not an exit is recorded as "ready", so an extra one would show in the
    // final comparison.
    tabs_plugin.on_event = [&](const shell::AppHandle&, const shell::RunEvent& event) {
        run_events.push_back(event.is_exit() ? "exit" : "ready");
    };
    int close_requests = 0;
    // A plain bool is enough, because it is written and read on the main thread only: the worker
    // posts the assignment there.
    bool switched = false;
    shell::AppBuilder builder;
    builder.plugin(tabs_plugin).setup([&](const shell::AppHandle& app) -> sirm::Result<void, std::string> {
        // Errors are handed back as text and not asserted, so a failing step stops the set-up and
        // shows in the build or run result.
        auto made = app.create_window(frameless("example"));
        if (!made) return sirm::fail(made.error().text());
        shell::Window w = *made;
        auto tabs = app.get_state<Tabs>();
        // The order fixes the indexes used later: 0 is the strip, 1 is tab-1 and 2 is tab-2. Both
        // tabs fill the same area, so tab-2 starts on top.
        for (auto [label, rect] : {std::pair{"bezel", LogicalRect{{0, 0}, {800, 40}}},
                                   std::pair{"tab-1", LogicalRect{{0, 40}, {800, 560}}},
                                   std::pair{"tab-2", LogicalRect{{0, 40}, {800, 560}}}}) {
            auto view = w.add_child(page(label), rect.position, rect.size);
            if (!view) return sirm::fail(view.error().text());
            tabs->views.push_back(*view);
        }
        // The app and the window are captured by value because the handler lives on after the
        // set-up returns. The counter belongs to the test body, which waits for run to end.
        w.on_window_event([&close_requests, app, w](const shell::WindowEvent& event) {
            if (auto* close = std::get_if<shell::window_events::CloseRequested>(&event)) {
                ++close_requests;
                // The window is kept for now and destroyed by a task posted to the main thread, so
                // it is not torn down while its own event is still being handled.
                close->prevent_close();
                // The program decides: it tears the window down a moment later.
                app.run_on_main_thread([w] { (void)w.destroy(); });
            }
        });
        // Switch to the first tab, then back to the second, from a worker thread as commands do.
        std::thread([app, tabs, &switched] {
            (void)tabs->views[2].hide();
            (void)tabs->views[1].show();
            (void)tabs->views[1].hide();
            (void)tabs->views[2].show();
            (void)app.run_on_main_thread_and_wait([&switched] { switched = true; });
        }).detach();
        return {};
    });
    auto built = std::move(builder).build(test_context());
    ASSERT_TRUE(built.has_value()) << built.error().text();
    shell::App app = std::move(built).value();
    probe_->attach(app.handle());
    // Once switched, the user presses the close button.
    std::function<void()> watch;
    shell::AppHandle handle = app.handle();
    // Posts itself again until the worker is done, so the event loop keeps turning and can run the
    // worker's requests. The function is captured by reference, which lets it name itself, and it
    // stays in scope until run has returned.
    watch = [&] {
        if (!switched) {
            handle.run_on_main_thread(watch);
            return;
        }
        auto tabs = handle.get_state<Tabs>();
        // The worker's last calls hid tab-1 and showed tab-2, and they have taken effect by the
        // time the flag is set.
        EXPECT_FALSE(*tabs->views[1].is_visible());
        EXPECT_TRUE(*tabs->views[2].is_visible());
        probe_->press_close_button(*handle.get_window("example"));
    };
    handle.run_on_main_thread(watch);
    // Returns once the last window is gone, with 0 for a normal end.
    EXPECT_EQ(app.run(), 0);
    // One request only: the destruction that follows raises no second one.
    EXPECT_EQ(close_requests, 1);
    EXPECT_EQ(run_events, (std::vector<std::string>{"ready", "exit"}));
}

TEST_F(ShellContract, GeometryAndStateQueriesFollowAMoveAndAResize) {
    shell::Window w = window(frameless("geometry", {400, 300}));
    ASSERT_TRUE(w.add_child(page("geometry-content"), {0, 0}, {400, 300}).has_value());
    const double s = probe_->scale();
    // Positions are signed and sizes unsigned, hence two conversions with the same factor.
    const auto px = [s](double logical) { return static_cast<std::int32_t>(logical * s); };
    const auto length = [s](double logical) { return static_cast<std::uint32_t>(logical * s); };

    probe_->user_resize(w, {500, 320});
    probe_->user_move(w, {30, 44});
    const shell::PhysicalSize size{length(500), length(320)};
    const shell::PhysicalPosition position{px(30), px(44)};
    // Size and position may settle at different moments, so both are waited for together before
    // the other queries are compared with them.
    ASSERT_TRUE(probe_->pump_until([&] { return w.inner_size() == size && w.outer_position() == position; }));
    // A frameless window has no frame: its content is the whole window.
    EXPECT_EQ(w.outer_size(), size);
    EXPECT_EQ(w.inner_position(), position);
    EXPECT_EQ(w.is_visible(), true);

    // Only the decorations were switched off when the window was made, so the other flags show
    // their defaults.
    const auto flags = w.flags();
    ASSERT_TRUE(flags.has_value());
    EXPECT_FALSE(flags->decorated);
    EXPECT_TRUE(flags->resizable);
    EXPECT_TRUE(flags->closable);
    EXPECT_TRUE(flags->enabled);
    EXPECT_FALSE(flags->always_on_top);
    EXPECT_FALSE(flags->minimized);
    const auto theme = w.theme();
    // Only the presence of a theme is checked, because its value depends on the desktop the test
    // runs on.
    ASSERT_TRUE(theme.has_value());

    ASSERT_TRUE(w.hide().has_value());
    // Visibility is polled, as the backend may apply it only after some turns of the event loop.
    EXPECT_TRUE(probe_->pump_until([&] { return w.is_visible() == false; }));
    ASSERT_TRUE(w.show().has_value());
    EXPECT_TRUE(probe_->pump_until([&] { return w.is_visible() == true; }));
}

TEST_F(ShellContract, MonitorsHoldTheWindowsAndThePointer) {
    // With one monitor the first, the primary and the window's current monitor have to be the
    // same, whatever screens the machine has.
    probe_->use_single_monitor();
    shell::Window w = window(frameless("monitors", {400, 300}));
    const auto monitors = handle().available_monitors();
    ASSERT_TRUE(monitors.has_value());
    ASSERT_FALSE(monitors->empty());
    const shell::Monitor& first = monitors->front();
    EXPECT_GT(first.size.width, 0U);
    // The work area is the part of the screen left for windows, so it can be as wide as the screen
    // but not wider.
    EXPECT_GE(first.size.width, first.work_area_size.width);
    EXPECT_EQ(first.scale_factor, probe_->scale());

    const auto primary = handle().primary_monitor();
    // Two layers: the query itself may fail, and a successful one may still find no monitor. Both
    // are checked before the double dereference.
    ASSERT_TRUE(primary.has_value() && primary->has_value());
    EXPECT_EQ(**primary, first);
    // The window may not be placed on a screen right after its creation, so its monitor is waited
    // for.
    ASSERT_TRUE(probe_->pump_until([&] {
        const auto current = w.current_monitor();
        return current.has_value() && current->has_value() && **current == first;
    }));
    // One pixel inside the top-left corner, measured from the monitor's own position, which need
    // not be 0, 0.
    const auto at_origin = handle().monitor_from_point({first.position.x + 1, first.position.y + 1});
    ASSERT_TRUE(at_origin.has_value() && at_origin->has_value());
    EXPECT_EQ(**at_origin, first);
    const auto nowhere = handle().monitor_from_point({-100000, -100000});
    // A point off every screen is no error: the query succeeds and its answer is empty.
    ASSERT_TRUE(nowhere.has_value());
    EXPECT_FALSE(nowhere->has_value());
    // Where the pointer is depends on the machine, so only the success of the query is checked.
    EXPECT_TRUE(handle().cursor_position().has_value());
}

}  // namespace
