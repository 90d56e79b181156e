// The window commands and the window events, as pages see them on the headless backend.
#include <gtest/gtest.h>

#include "config/context.hpp"
#include "page_fixture.hpp"

namespace shell::testing {
namespace {

// A push carries its message as JSON text. Malformed text makes parse throw, which fails the test
// that reads it.
nlohmann::json channel_message(const headless::PagePush& push) { return nlohmann::json::parse(push.json); }

// Two windows stand side by side, and the calls come from the page in main. The window called
// other differs from main in title, size, position and several flags, so an answer taken from the
// wrong window does not match.
class WindowCommands : public PageFixture {
protected:
    void SetUp() override {
        auto context = sirm::config::build_context();
        ASSERT_TRUE(context) << context.error().description;
        start(std::make_shared<AppContext>(std::move(*context)));
        // No scale factor is set in this fixture, and the windows report 1.0, so logical and
        // physical numbers are the same until a test changes the scale.
        open_window("main", "tab", {800, 600}, LogicalPosition{100, 50});
        WindowOptions other;
        other.label = "other";
        other.title = "Other";
        other.inner_size = {400, 300};
        other.position = LogicalPosition{10, 20};
        // These three flags are set against their defaults, so the queries cannot pass by
        // answering with a default value.
        other.decorations = false;
        other.resizable = false;
        other.always_on_top = true;
        other.content = WebviewOptions{.label = "other-tab", .url = WebviewUrl::external(tab_url)};
        ASSERT_TRUE(app_->handle().create_window(std::move(other)));
    }
    // Calls come from tab in the window main. Leaving out "label" therefore asks about main, and
    // {"label", "other"} reaches across to the second window.
    Answer window(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        return answer("tab", "plugin:window|" + command, args);
    }
    // The channel messages that reached `webview` since `from`.
    std::vector<nlohmann::json> messages(const std::string& webview, std::size_t from) {
        // `from` is an index into all pushes, taken by the caller as the size of the list before
        // the events. Pushes of another kind are skipped here and still count towards that index.
        std::vector<nlohmann::json> out;
        const auto all = pushes(webview);
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].kind == "channel") out.push_back(channel_message(all[i]));
        }
        return out;
    }
};

// The rows with empty arguments ask about the caller's own window. is_decorated appears both ways:
// false for other and true for main, so the label must really be used.
TEST_F(WindowCommands, QueriesAnswerForTheWindowTheLabelNames) {
    const nlohmann::json other = {{"label", "other"}};
    const struct {
        std::string command;
        nlohmann::json args;
        nlohmann::json expected;
    } cases[] = {
        {"outer_size", other, {{"width", 400}, {"height", 300}}},
        {"inner_size", nlohmann::json::object(), {{"width", 800}, {"height", 600}}},
        {"inner_position", other, {{"x", 10}, {"y", 20}}},
        {"outer_position", nlohmann::json::object(), {{"x", 100}, {"y", 50}}},
        {"title", other, "Other"},
        {"is_decorated", other, false},
        {"is_decorated", nlohmann::json::object(), true},
        {"is_resizable", other, false},
        {"is_always_on_top", other, true},
        {"is_closable", other, true},
        {"is_maximizable", other, true},
        {"is_minimizable", other, true},
        {"is_enabled", other, true},
        {"is_visible", other, true},
        {"is_minimized", other, false},
        {"is_maximized", other, false},
        {"is_fullscreen", other, false},
        {"scale_factor", other, 1.0},
        {"theme", other, "light"},
        {"get_all_windows", nlohmann::json::object(), {"main", "other"}},
    };
    // The expected values are compared as JSON, so a number, a string, a flag or an object all go
    // through the same check.
    for (const auto& c : cases) {
        EXPECT_EQ(window(c.command, c.args), Answer("resolve", c.expected)) << c.command << " " << c.args;
    }
}

// Changes come from two sides, from the driver as the desktop would make them and from commands,
// and the queries have to reflect both.
TEST_F(WindowCommands, StateFollowsWhatHappensToTheWindow) {
    driver_->resize("other", {640, 480});
    // A position may be negative, as for a window partly off the screen, and the sign has to
    // survive into the answer.
    driver_->move("other", {-5, 7});
    driver_->set_theme("other", Theme::Dark);
    ASSERT_EQ(window("minimize", {{"label", "other"}}), Answer("resolve", nullptr));
    // Minimized and fullscreen are separate states: setting the second must not clear the first,
    // as both are read back as true below.
    ASSERT_EQ(window("set_fullscreen", {{"label", "other"}, {"value", true}}), Answer("resolve", nullptr));
    EXPECT_EQ(window("inner_size", {{"label", "other"}}), Answer("resolve", {{"width", 640}, {"height", 480}}));
    EXPECT_EQ(window("outer_position", {{"label", "other"}}), Answer("resolve", {{"x", -5}, {"y", 7}}));
    EXPECT_EQ(window("theme", {{"label", "other"}}), Answer("resolve", "dark"));
    EXPECT_EQ(window("is_minimized", {{"label", "other"}}), Answer("resolve", true));
    EXPECT_EQ(window("is_fullscreen", {{"label", "other"}}), Answer("resolve", true));
    // A theme that is not known is answered with null and not with a default such as "light".
    driver_->set_theme("other", std::nullopt);
    EXPECT_EQ(window("theme", {{"label", "other"}}), Answer("resolve", nullptr));
    // The caller's own window saw none of it.
    EXPECT_EQ(window("is_minimized"), Answer("resolve", false));
    // The window starts out not maximized, so one toggle has to end in true.
    ASSERT_EQ(window("toggle_maximize"), Answer("resolve", nullptr));
    EXPECT_EQ(window("is_maximized"), Answer("resolve", true));
}

TEST_F(WindowCommands, BadLabelsAndArgumentsAreRefusedWithTheirNames) {
    // Labels are matched exactly, including case: "Main" does not find the window main. The other
    // rows leave out a required argument and expect its name in the error.
    const struct {
        std::string command;
        nlohmann::json args;
        std::string expected;
    } cases[] = {
        {"is_visible", {{"label", "nope"}}, "window not found: nope"},
        {"close", {{"label", "Main"}}, "window not found: Main"},
        {"set_fullscreen", {{"label", "other"}}, "invalid argument \"value\" of command set_fullscreen: missing"},
        {"monitor_from_point", {{"x", 1}}, "invalid argument \"y\" of command monitor_from_point: missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(window(c.command, c.args), Answer("reject", c.expected)) << c.command;
    // For values of the wrong type only the start of the message is fixed, up to the colon. It has
    // to name the argument and the command, and the rest may be worded freely.
    for (const auto& [command, args, key] : {std::tuple{"outer_size", nlohmann::json{{"label", 5}}, "label"},
                                             std::tuple{"set_fullscreen", nlohmann::json{{"value", "yes"}}, "value"},
                                             std::tuple{"monitor_from_point", nlohmann::json{{"x", "1"}, {"y", 2}}, "x"}}) {
        const Answer got = window(command, args);
        // Stops the test before the value is read as a string, because get throws when a command
        // unexpectedly resolved with something else.
        ASSERT_EQ(got.first, "reject") << command;
        EXPECT_TRUE(got.second.get<std::string>().starts_with("invalid argument \"" + std::string(key) +
                                                              "\" of command " + command + ": "))
            << got.second;
    }
    // None of the refused calls may have touched the window they named.
    EXPECT_TRUE(app_->handle().get_window("other").has_value());
}

TEST_F(WindowCommands, MonitorsAndThePointerAreTheScreens) {
    // The monitors lie side by side: Left covers x from 0 to 1919, and Right from 1920 to 4479.
    // The primary one is second in the list, so taking the first entry as primary would fail.
    const Monitor left{.name = "Left", .position = {0, 0}, .size = {1920, 1080}, .work_area_position = {0, 0},
                       .work_area_size = {1920, 1040}, .scale_factor = 1.0, .primary = false};
    const Monitor right{.name = "Right", .position = {1920, 0}, .size = {2560, 1440}, .work_area_position = {1920, 32},
                        .work_area_size = {2560, 1408}, .scale_factor = 2.0, .primary = true};
    driver_->set_monitors({left, right});
    // At x 2000 the window lies on Right, while main stays at 100, 50 on Left, so current_monitor
    // has to give two different answers.
    driver_->move("other", {2000, 100});
    driver_->set_cursor_position({2100, 700});
    // The page's form nests the work area as a size and a position and has no field for the
    // primary flag.
    const nlohmann::json left_json = {{"name", "Left"}, {"size", {{"width", 1920}, {"height", 1080}}},
                                      {"position", {{"x", 0}, {"y", 0}}},
                                      {"workArea", {{"size", {{"width", 1920}, {"height", 1040}}}, {"position", {{"x", 0}, {"y", 0}}}}},
                                      {"scaleFactor", 1.0}};
    const nlohmann::json right_json = {{"name", "Right"}, {"size", {{"width", 2560}, {"height", 1440}}},
                                       {"position", {{"x", 1920}, {"y", 0}}},
                                       {"workArea", {{"size", {{"width", 2560}, {"height", 1408}}}, {"position", {{"x", 1920}, {"y", 32}}}}},
                                       {"scaleFactor", 2.0}};
    EXPECT_EQ(window("available_monitors"), Answer("resolve", {left_json, right_json}));
    EXPECT_EQ(window("primary_monitor"), Answer("resolve", right_json));
    EXPECT_EQ(window("current_monitor"), Answer("resolve", left_json));
    EXPECT_EQ(window("current_monitor", {{"label", "other"}}), Answer("resolve", right_json));
    // A fractional x of 1919.4 is still left of the border at 1920. The next point sits on Right's
    // first column and last row, since the height of 1440 ends at y 1439.
    EXPECT_EQ(window("monitor_from_point", {{"x", 1919.4}, {"y", 5}}), Answer("resolve", left_json));
    EXPECT_EQ(window("monitor_from_point", {{"x", 1920}, {"y", 1439}}), Answer("resolve", right_json));
    EXPECT_EQ(window("monitor_from_point", {{"x", -1}, {"y", 0}}), Answer("resolve", nullptr));
    // 1e300 fits no integer type, so it has to be ruled out as a point on any monitor before or
    // instead of a plain conversion.
    EXPECT_EQ(window("monitor_from_point", {{"x", 1e300}, {"y", 0}}), Answer("resolve", nullptr));
    EXPECT_EQ(window("cursor_position"), Answer("resolve", {{"x", 2100}, {"y", 700}}));
    // With no monitors at all the single query answers null, and the list is an empty array and
    // not null.
    driver_->set_monitors({});
    EXPECT_EQ(window("primary_monitor"), Answer("resolve", nullptr));
    EXPECT_EQ(window("available_monitors"), Answer("resolve", nlohmann::json::array()));
}

TEST_F(WindowCommands, WindowEventsReachTheListenersOfItsViewsAndThoseThatTargetIt) {
    // "tab" listens to everything of its own window; "other-tab" to what happens to "main".
    ASSERT_EQ(answer("tab", "plugin:event|listen", {{"event", "shell://resize"}, {"handler", "__CHANNEL__:1"}}).first, "resolve");
    // An explicit target replaces the default of the caller's own window, so this page hears about
    // main and not about the window it lives in.
    ASSERT_EQ(answer("other-tab", "plugin:event|listen",
                     {{"event", "shell://resize"}, {"handler", "__CHANNEL__:2"}, {"target", {{"kind", "Window"}, {"label", "main"}}}})
                  .first,
              "resolve");
    // All these events share one channel, so their messages arrive in a single sequence whose
    // order can be compared.
    for (const char* name : {"shell://move", "shell://focus", "shell://blur", "shell://scale-change",
                             "shell://theme-changed", "shell://close-requested", "shell://window-created",
                             "shell://webview-created"}) {
        ASSERT_EQ(answer("tab", "plugin:event|listen", {{"event", name}, {"handler", "__CHANNEL__:3"}}).first, "resolve");
    }
    // Taken after all listeners are registered, so that the pushes caused by registering are not
    // counted as events.
    const std::size_t tab_from = pushes("tab").size();
    const std::size_t other_from = pushes("other-tab").size();
    driver_->resize("main", {1000, 700});
    driver_->resize("other", {10, 10});  // nobody listens to "other"
    driver_->move("main", {3, 4});
    driver_->focus("main", true);
    driver_->focus("main", false);
    driver_->change_scale_factor("main", 2.0);
    driver_->set_theme("main", Theme::Dark);
    // The close is prevented so that main and its page stay alive to hear of the window that is
    // opened afterwards.
    app_->handle().get_window("main")->on_window_event([](const WindowEvent& event) {
        if (const auto* close = std::get_if<window_events::CloseRequested>(&event)) close->prevent_close();
    });
    driver_->request_close("main");
    // Opening a window with a view raises two events, the window's first and then the view's.
    open_window("third", "third-tab");
    driver_->pump();

    std::vector<std::pair<std::string, nlohmann::json>> heard;
    for (const nlohmann::json& message : messages("tab", tab_from)) heard.emplace_back(message["event"], message["payload"]);
    // The new scale comes with the new physical size: 1000 by 700 logical at scale 2 is 2000 by
    // 1400. Events that have nothing to tell carry null.
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {
        {"shell://resize", {{"width", 1000}, {"height", 700}}},
        {"shell://move", {{"x", 3}, {"y", 4}}},
        {"shell://focus", nullptr},
        {"shell://blur", nullptr},
        {"shell://scale-change", {{"scaleFactor", 2.0}, {"size", {{"width", 2000}, {"height", 1400}}}}},
        {"shell://theme-changed", "dark"},
        {"shell://close-requested", nullptr},
        {"shell://window-created", {{"label", "third"}}},
        {"shell://webview-created", {{"label", "third-tab"}}},
    };
    // Comparing the whole list fixes the order and also rules out extras, such as a resize heard
    // from the window other.
    EXPECT_EQ(heard, expected);
    const auto other = messages("other-tab", other_from);
    // A single message: main's resize. The resize of its own window to 10 by 10 does not reach
    // this page.
    ASSERT_EQ(other.size(), 1U);
    EXPECT_EQ(other[0]["payload"], (nlohmann::json{{"width", 1000}, {"height", 700}}));
}

TEST_F(WindowCommands, ADestroyedWindowIsAnnouncedToWhoTargetsIt) {
    // Here the target is a plain string, which stands for a window label. The object form with
    // kind and label is used in the test above.
    ASSERT_EQ(answer("tab", "plugin:event|listen",
                     {{"event", "shell://destroyed"}, {"handler", "__CHANNEL__:4"}, {"target", "other"}})
                  .first,
              "resolve");
    const std::size_t from = pushes("tab").size();
    // The window has no handler that prevents the close, so the command ends in its destruction.
    EXPECT_EQ(window("close", {{"label", "other"}}), Answer("resolve", nullptr));
    driver_->pump();
    EXPECT_FALSE(app_->handle().get_window("other").has_value());
    const auto heard = messages("tab", from);
    // The listener lives in another window, so it outlasts the destroyed one and hears of the end
    // exactly once.
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0]["event"], "shell://destroyed");
    // "Tab" is not a known kind, so the target is refused as a whole and no listener is registered
    // for it.
    EXPECT_EQ(answer("tab", "plugin:event|listen",
                     {{"event", "x"}, {"handler", "__CHANNEL__:5"}, {"target", {{"kind", "Tab"}, {"label", "a"}}}}),
              Answer("reject", "invalid argument \"target\" of command listen: expected a window label or {kind, label}"));
}

}  // namespace
}  // namespace shell::testing
