// Window-manager commands called by tab pages through the whole headless shell (access check, routing,
// the calling document): subscriptions over the page's own channel and events to another tab.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness.hpp"
#include "shell/context.hpp"
#include "tests/unit/shell/bridge/table_fixture.hpp"
#include "window_manager_plugin/window_manager/dispatcher.hpp"

using namespace window_manager_test;

namespace {

// Builds an application with the plugin registered and its commands opened to pages. The plugin's
// name has to equal the part between "plugin:" and the bar in the command keys, since calls are
// routed by it.
shell::App app_with_window_manager_plugin() {
    auto context = std::make_shared<shell::AppContext>();
    context->config.product.identifier = "com.example.windows.pages";
    context->product_info.name = "Windows";
    context->product_info.version = sirm::semver::parse("1.0.0").value();
    // A page's call passes the access check before it is routed, so each command used by these
    // tests needs its entry. `listen` belongs to the event plugin and is here for the test of
    // `emit_to`.
    for (const char* key : {"plugin:window-manager|subscribe_to_tab_events", "plugin:window-manager|emit_to",
                            "plugin:window-manager|add_tab", "plugin:window-manager|switch_tab",
                            "plugin:window-manager|close_tab", "plugin:event|listen"})
        context->authority.access_table.allowed[key] = shell::detail::main_entries();
    shell::Plugin plugin;
    plugin.name = "window-manager";
    plugin.on_invoke = wm::handle_window_manager_invoke;
    shell::AppBuilder builder;
    builder.plugin(std::move(plugin));
    auto app = std::move(builder).build(shell::context_view_of(std::move(context)));
    if (!app) throw std::runtime_error(app.error().text());
    return std::move(app).value();
}

struct PageAnswer {
    bool ok = false;
    nlohmann::json value;
};

class PageCalls : public ::testing::Test {
protected:
    // The harness takes the finished application, because plugin and access table must be in place
    // before the driver starts.
    PageCalls() : h(app_with_window_manager_plugin(), kPort) {}

    // A call from the page in `webview`, as its page script sends it; waits for the answer.
    PageAnswer call(const std::string& webview, const std::string& cmd, const nlohmann::json& args) {
        // Ids are counted across all pages and not reused, so an answer can be picked out of a
        // page's pushes even though those of earlier calls are still in the list.
        const std::uint64_t id = ++next_id_;
        h.driver.call_from_page(webview, nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
        std::optional<PageAnswer> answer;
        EXPECT_TRUE(h.driver.pump_until([&] {
            const auto view = h.driver.webview(webview);
            // The page's whole push history is searched on each try. Channel messages share the
            // list and may carry the same number as a call, so the kind is checked along with the
            // id.
            for (const auto& push : view->pushes)
                if (push.id == id && (push.kind == "resolve" || push.kind == "reject"))
                    answer = PageAnswer{push.kind == "resolve", nlohmann::json::parse(push.json)};
            return answer.has_value();
        })) << cmd;
        // A call that gets no answer has already failed the expectation above; the default, not ok
        // and null, lets the test go on to its own checks.
        return answer.value_or(PageAnswer{});
    }
    PageAnswer command(const std::string& webview, const std::string& name, const nlohmann::json& args) {
        return call(webview, "plugin:window-manager|" + name, args);
    }

    // What reached channel `id` of the page in `webview`, in order, from its `from`-th message on.
    std::vector<nlohmann::json> channel(const std::string& webview, std::uint64_t id, std::size_t from = 0) {
        std::vector<nlohmann::json> out;
        const auto view = h.driver.webview(webview);
        if (!view) return out;
        for (const auto& push : view->pushes)
            if (push.kind == "channel" && push.id == id) out.push_back(nlohmann::json::parse(push.json));
        // Without this check a `from` beyond the end would form an invalid iterator range.
        if (from >= out.size()) return {};
        return {out.begin() + static_cast<std::ptrdiff_t>(from), out.end()};
    }
    // Waits for at least `count` messages, counted from the start of the history and not from the
    // last check.
    bool wait_for_messages(const std::string& webview, std::uint64_t id, std::size_t count) {
        return h.driver.pump_until([&] { return channel(webview, id).size() >= count; });
    }

    Harness h;
    std::uint64_t next_id_ = 0;
};

nlohmann::json active_changed(const std::string& id) {
    return {{"event", "activeTabChanged"}, {"data", {{"active_tab_id", id}}}};
}

// The subscription belongs to page A, while the even steps are called from page B and the odd ones
// go straight to the window. A's channel must still show a single order that matches the order of
// the calls.
TEST_F(PageCalls, SubscriptionSendsTheTabListThenEveryEventInOrder) {
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    // The channel is passed as a string with a fixed prefix and a number; messages then arrive in
    // page A under that number, 7.
    const PageAnswer subscribed = command("A", "subscribe_to_tab_events", {{"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(subscribed.ok) << subscribed.value;
    EXPECT_EQ(subscribed.value, nullptr);

    const PageAnswer added = command("A", "add_tab", {{"url", "http://localhost/C/"}});
    ASSERT_TRUE(added.ok) << added.value;
    const std::string c = added.value.get<std::string>();
    std::vector<nlohmann::json> expected{
        {{"event", "tabsInitialized"},
         {"data",
          {{"active_tab_id", "A"},
           {"tabs", {{{"id", "A"}, {"url", "http://localhost/A/"}}, {{"id", "B"}, {"url", "http://localhost/B/"}}}}}}},
        {{"event", "tabAdded"}, {"data", {{"tab_id", c}, {"url", "http://localhost/C/"}}}},
        active_changed(c),
    };
    // Switches from the page and from the window's own side interleave in one order.
    const std::string order[] = {"A", "B", "A", c, "B", "A", c, "B", "B", "A"};
    // Steps 7 and 8 both switch to B: a switch to the tab that is already active still sends an
    // event. With the three messages before the loop, 13 are expected in all.
    for (std::size_t i = 0; i < std::size(order); ++i) {
        if (i % 2 == 0)
            ASSERT_TRUE(command("B", "switch_tab", {{"tabId", order[i]}}).ok);
        else
            ASSERT_TRUE(window->switch_to_tab(order[i]).has_value());
        expected.push_back(active_changed(order[i]));
    }
    ASSERT_TRUE(wait_for_messages("A", 7, expected.size()));
    EXPECT_EQ(channel("A", 7), expected);
}

TEST_F(PageCalls, ASubscriptionEndsWhenItsPageReloadsOrCloses) {
    auto window = h.open(config_with_tabs("W", {"A", "B", "C"}));
    ASSERT_NE(window, nullptr);
    // The window's own task also listens, so the count is taken before subscribing and later
    // checks are relative to it.
    const std::size_t base = window->tab_event_receivers();  // the window's change-notice task
    ASSERT_TRUE(command("A", "subscribe_to_tab_events", {{"onEvent", "__CHANNEL__:7"}}).ok);
    ASSERT_TRUE(command("B", "subscribe_to_tab_events", {{"onEvent", "__CHANNEL__:1"}}).ok);
    ASSERT_TRUE(wait_for_messages("A", 7, 1));
    EXPECT_EQ(window->tab_event_receivers(), base + 2);

    // A reloads and subscribes again with the same channel number: only the new subscription reaches the
    // new document; the old one stops at its first refused message and lets go of the window's events at
    // the next one.
    h.driver.page_navigated("A", "http://localhost:4321/A/");
    ASSERT_TRUE(command("A", "subscribe_to_tab_events", {{"onEvent", "__CHANNEL__:7"}}).ok);
    ASSERT_TRUE(window->switch_to_tab("C").has_value());
    // The old document's tab list is still in the history, so three messages mean one old and two
    // new: the fresh tab list and the switch to C. Reading from index 1 leaves the old one out.
    ASSERT_TRUE(wait_for_messages("A", 7, 3));
    const auto after_reload = channel("A", 7, 1);
    ASSERT_EQ(after_reload.size(), 2u);
    EXPECT_EQ(after_reload[0]["event"], "tabsInitialized");
    EXPECT_EQ(after_reload[1], active_changed("C"));

    // B's web view closes with its tab, so B's subscription ends the same way.
    ASSERT_TRUE(command("A", "close_tab", {{"tabId", "B"}}).ok);
    ASSERT_TRUE(window->switch_to_tab("A").has_value());
    ASSERT_TRUE(wait_for_messages("A", 7, 5));  // tabClosed B, then activeTabChanged A
    EXPECT_EQ(channel("A", 7, 3),
              (std::vector<nlohmann::json>{{{"event", "tabClosed"}, {"data", {{"tab_id", "B"}}}}, active_changed("A")}));
    // A relay learns that its page is gone when it hands on the next event, so it may take one more.
    bool ended = false;
    // Each round causes one more event, which gives a relay whose page is gone the chance to
    // notice, and then waits up to 100 ms. The goal is one receiver above the base: A's second
    // subscription, the only one with a living page.
    for (int i = 0; i < 20 && !ended; ++i) {
        ASSERT_TRUE(window->switch_to_tab(i % 2 ? "A" : "C").has_value());
        ended = h.driver.pump_until([&] { return window->tab_event_receivers() == base + 1; }, 100ms);
    }
    EXPECT_TRUE(ended);
}

// A bare number lacks the prefix and "x" is not a number, and both are refused with the value, the
// argument and the command named. A missing argument is a different error, of which only the key
// is checked.
TEST_F(PageCalls, SubscribeRefusesWhatIsNoChannel) {
    ASSERT_NE(h.open(config_with_tabs("W", {"A"})), nullptr);
    struct Case {
        nlohmann::json args;
        std::string text;
    };
    const Case cases[] = {
        {{{"onEvent", "7"}},
         "invalid channel reference \"7\" for argument \"onEvent\" of command subscribe_to_tab_events"},
        {{{"onEvent", "__CHANNEL__:x"}},
         "invalid channel reference \"__CHANNEL__:x\" for argument \"onEvent\" of command subscribe_to_tab_events"},
    };
    for (const auto& c : cases) {
        const PageAnswer answer = command("A", "subscribe_to_tab_events", c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, c.text);
    }
    const PageAnswer missing = command("A", "subscribe_to_tab_events", nlohmann::json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.value.get<std::string>().find("onEvent"), std::string::npos);
}

TEST_F(PageCalls, EmitToReachesTheListenersOfTheNamedTabOnly) {
    ASSERT_NE(h.open(config_with_tabs("W", {"A", "B"})), nullptr);
    // Both pages listen under the same number. Channels are told apart by web view, so an event
    // sent to the wrong tab would show up in A's list.
    for (const char* tab : {"A", "B"})
        ASSERT_TRUE(call(tab, "plugin:event|listen", {{"event", "ping"}, {"handler", "__CHANNEL__:3"}}).ok);

    struct Case {
        nlohmann::json args;
        bool ok;
        nlohmann::json answer;
    };
    const Case cases[] = {
        {{{"tabId", "B"}, {"event", "ping"}, {"payload", {{"n", 1}}}}, true, nullptr},
        {{{"tabId", "B"}, {"event", "ping"}}, true, nullptr},
        {{{"tabId", "X"}, {"event", "ping"}}, false, "Failed to get webview label: Tab not found: X"},
        {{{"tabId", "B"}, {"event", "bad name"}},
         false,
         "Event names may hold only letters, digits, \"-\", \"/\", \":\" and \"_\": bad name"},
    };
    for (const auto& c : cases) {
        const PageAnswer answer = command("A", "emit_to", c.args);
        EXPECT_EQ(answer.ok, c.ok) << c.args;
        EXPECT_EQ(answer.value, c.answer) << c.args;
    }
    // Of the four calls two get through: the unknown tab and the illegal event name are refused
    // before anything is sent. The call without a payload still delivers one, as null.
    const auto got = channel("B", 3);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["event"], "ping");
    EXPECT_EQ(got[0]["payload"], (nlohmann::json{{"n", 1}}));
    EXPECT_EQ(got[1]["payload"], nullptr);
    EXPECT_TRUE(channel("A", 3).empty());
}

}  // namespace
