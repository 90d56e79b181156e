// Tab operations of a managed window: the order of the tab events and the choice of the active tab.
#include <gtest/gtest.h>

#include <set>

#include "harness.hpp"

using namespace window_manager_test;

namespace {

// Every event sent since the receiver was made, as its page text.
std::vector<std::string> drain(wm::TabEventReceiver& events) {
    // Reading uses the events up, so a second call returns only what was sent since the first. The
    // loop stops at the first read that gives no event, and a lag is such a read too: a test must
    // not let more events pile up than the broadcast holds.
    std::vector<std::string> texts;
    while (auto event = events.try_recv()) texts.push_back(wm::serialize_tab_event(*event).value());
    return texts;
}

// The id goes in unescaped, so this text matches the serializer's only for ids without quotes or
// backslashes.
std::string closed(const std::string& id) { return R"({"data":{"tab_id":")" + id + R"("},"event":"tabClosed"})"; }
std::string activated(const std::string& id) {
    return R"({"data":{"active_tab_id":")" + id + R"("},"event":"activeTabChanged"})";
}

std::vector<std::string> tab_ids(wm::ManagedWindow& window) {
    std::vector<std::string> ids;
    for (const auto& tab : window.get_tabs()) ids.push_back(tab.id);
    return ids;
}

// Only the tabs still in the window's list are asked, so a closed tab cannot show up here. Each
// listed tab must have a web view in the driver, as the lookup is dereferenced unchecked.
std::set<std::string> visible_tabs(Harness& h, wm::ManagedWindow& window) {
    std::set<std::string> visible;
    for (const auto& id : tab_ids(window))
        if (h.driver.webview(id)->visible) visible.insert(id);
    return visible;
}

}  // namespace

TEST(TabOperations, CloseChoosesTheNextActiveTabAndAnnouncesInOrder) {
    struct Case {
        std::vector<std::string> tabs;
        std::string active;
        std::string close;
        std::vector<std::string> tabs_after;
        std::string active_after;
        std::vector<std::string> events;
        bool window_closed;
    };
    // When the active tab closes, the one before it takes over, or the new first one if it was the
    // first: closing B of A, B, C gives A, closing A gives B. An id that is not in the list is
    // still announced as closed and removes nothing. If the active id itself is unknown, as with
    // Z, it is announced again as active. With no active id, closing A removes that tab and closes
    // the window, though B is still listed.
    const Case cases[] = {
        {{"A", "B", "C"}, "A", "A", {"B", "C"}, "B", {closed("A"), activated("B")}, false},
        {{"A", "B", "C"}, "B", "B", {"A", "C"}, "A", {closed("B"), activated("A")}, false},
        {{"A", "B", "C"}, "C", "C", {"A", "B"}, "B", {closed("C"), activated("B")}, false},
        {{"A", "B", "C"}, "A", "B", {"A", "C"}, "A", {closed("B")}, false},
        {{"A", "B"}, "A", "X", {"A", "B"}, "A", {closed("X")}, false},
        {{"A"}, "A", "X", {"A"}, "A", {}, true},  // the only tab: the window closes instead
        {{"A", "B"}, "", "A", {"B"}, "", {closed("A")}, true},
        {{"A", "B"}, "Z", "Z", {"A", "B"}, "Z", {closed("Z"), activated("Z")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("close " + c.close + " of active " + c.active);
        Harness h;
        auto window = h.open(config_with_tabs("W", c.tabs));
        ASSERT_NE(window, nullptr);
        // Only the active tab visible, as after switching around.
        for (const auto& id : c.tabs) ASSERT_TRUE(window->switch_to_tab(id).has_value());
        // Creation leaves the tabs visible and a switch hides only the tab that was active, so the
        // loop has to pass through them in turn before this last switch. With "" or "Z" as the
        // active id, this switch hides the last tab and shows none.
        ASSERT_TRUE(window->switch_to_tab(c.active).has_value());
        const std::set<std::string> visible_before = visible_tabs(h, *window);
        // Subscribing after the switches keeps their events out of the expected list.
        auto events = window->subscribe_tab_events();

        // The test's own pointer keeps the window object alive, so its tabs and active id can
        // still be read in the rows where the manager has already dropped it.
        ASSERT_TRUE(window->close_tab(c.close).has_value());
        EXPECT_EQ(tab_ids(*window), c.tabs_after);
        EXPECT_EQ(window->get_active_tab_id(), c.active_after);
        EXPECT_EQ(drain(events), c.events);
        EXPECT_EQ(!h.manager->get_window("W").has_value(), c.window_closed);
        // A web view goes only when the list got shorter. In the row with the only tab, the list
        // stays as it was and the window is closed as a whole.
        if (c.tabs_after.size() < c.tabs.size()) {
            EXPECT_FALSE(h.driver.webview(c.close).has_value());
        }
        // The expected set starts from what was visible, loses the closed tab and gains the
        // successor only if the closed tab was the active one. First row: {A} loses A and gains B.
        // In the Z row the active id stays Z, which has no view, so nothing is added.
        std::set<std::string> visible_after = visible_before;
        visible_after.erase(c.close);
        if (c.active == c.close && !c.active_after.empty() && c.active_after != c.close) {
            visible_after.insert(c.active_after);
        }
        EXPECT_EQ(visible_tabs(h, *window), visible_after);
    }
}

TEST(TabOperations, AddingATabPutsItLastAndSwitchesToIt) {
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->switch_to_tab("A").has_value());
    auto events = window->subscribe_tab_events();

    auto added = window->add_tab({"C", url("https://example.test/c")});
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, "C");
    EXPECT_EQ(tab_ids(*window), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(window->get_active_tab_id(), "C");
    EXPECT_EQ(drain(events),
              (std::vector<std::string>{R"({"data":{"tab_id":"C","url":"https://example.test/c"},"event":"tabAdded"})",
                                        activated("C")}));
    // Adding switches to the new tab, which hides the one that was active.
    EXPECT_FALSE(h.driver.webview("A")->visible);
    EXPECT_TRUE(h.driver.webview("C")->visible);
    EXPECT_EQ(h.driver.webview("C")->url, "https://example.test/c");  // not the local server: as it is
    EXPECT_EQ(h.driver.window("W")->children.back(), "C");  // a new web view lies on top

    // A tab the shell refuses changes nothing and announces nothing.
    auto again = window->add_tab({"A", url("http://localhost/again/")});
    // The label A already belongs to a web view, so creating the view fails, before the list, the
    // active id or the events are touched.
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind(), wm::WindowManagerError::Kind::Shell);
    EXPECT_TRUE(drain(events).empty());
    EXPECT_EQ(window->get_active_tab_id(), "C");
}

TEST(TabOperations, SwitchingToAnUnknownIdStoresItAndShowsNothing) {
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A", "B"}));
    ASSERT_NE(window, nullptr);
    auto events = window->subscribe_tab_events();
    ASSERT_TRUE(window->switch_to_tab("nope").has_value());
    EXPECT_EQ(window->get_active_tab_id(), "nope");
    // A was the active tab, and a switch hides that one even if the new id matches no tab.
    EXPECT_FALSE(h.driver.webview("A")->visible);
    EXPECT_TRUE(h.driver.webview("B")->visible);  // untouched since creation
    EXPECT_EQ(drain(events), std::vector<std::string>{activated("nope")});
}

TEST(TabOperations, UrlReportsAndNavigation) {
    Harness h;
    auto window = h.open(config_with_tabs("W", {"A"}));
    ASSERT_NE(window, nullptr);
    auto events = window->subscribe_tab_events();

    // with_tab reports only whether the tab was found, so the verdict of update_url is carried out
    // through the captured variable.
    auto report = [&](const char* text) {
        sirm::Result<void, wm::WindowManagerError> verdict;
        EXPECT_TRUE(window->with_tab("A", [&](wm::Tab& tab) { verdict = tab.update_url(url(text)); }).has_value());
        return verdict;
    };
    auto refused = report("file:///etc/passwd");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "Tab error: Invalid URL scheme 'file': only http and https schemes are allowed");
    EXPECT_TRUE(report("https://example.test/next").has_value());
    // A single event for two reports: the refused one neither announces anything nor changes the
    // stored URL.
    EXPECT_EQ(drain(events), std::vector<std::string>{
                                 R"({"data":{"tab_id":"A","url":"https://example.test/next"},"event":"urlChanged"})"});
    EXPECT_EQ(window->get_tabs()[0].url.href(), "https://example.test/next");
    EXPECT_EQ(window->with_tab("B", [](wm::Tab&) {}).error().text(), "Tab not found: B");

    // Navigation changes only what the web view loads, here with port 4321 put in. The tab's
    // stored URL changes when the page reports its new address through update_url, so no event is
    // due yet.
    ASSERT_TRUE(window->navigate_tab_in_window("A", url("http://localhost/other/")).has_value());
    EXPECT_EQ(h.driver.webview("A")->url, "http://localhost:4321/other/");
    EXPECT_EQ(window->get_tabs()[0].url.href(), "https://example.test/next");  // until the page reports
    EXPECT_TRUE(drain(events).empty());
    // Only the local server's URLs get its port; others load as they are.
    for (const auto& [target, loaded] : std::vector<std::pair<std::string, std::string>>{
             {"about:blank", "about:blank"},
             {"https://example.test/page", "https://example.test/page"},
             {"http://127.0.0.1/app/", "http://127.0.0.1:4321/app/"},
             {"http://localhost.example.test/", "http://localhost.example.test/"}}) {
        ASSERT_TRUE(window->navigate_tab_in_window("A", url(target)).has_value()) << target;
        EXPECT_EQ(h.driver.webview("A")->url, loaded);
    }
    EXPECT_EQ(window->tab_webview_label("A").value(), "A");
}

TEST(TabOperations, SavedStateHasTheWindowGeometryAndTabsInOrder) {
    Harness h;
    wm::WindowConfig config = config_with_tabs("W", {"A", "B"});
    config.active_tab_id = "B";
    config.maximized = true;
    auto window = h.open(std::move(config));
    ASSERT_NE(window, nullptr);
    const wm::WindowSnapshot saved = window->save_window_state();
    EXPECT_EQ(saved.id, "W");
    EXPECT_EQ(saved.active_tab_id, "B");
    // The normal width is kept beside the maximized flag, so neither value replaces the other.
    EXPECT_EQ(saved.width, 1280u);
    EXPECT_TRUE(saved.maximized);
    ASSERT_EQ(saved.tabs.size(), 2u);
    EXPECT_EQ(saved.tabs[0].id, "A");
    // The port is left out of the saved URL, so the state does not depend on the port of the run
    // that wrote it.
    EXPECT_EQ(saved.tabs[1].url.href(), "http://localhost/B/");
}
