/*
 * Pins the exact page text of five tab events and the size of the backlog that the tab event
 * broadcast keeps. The text test compares whole strings, so a reordered key, an added space or a
 * lost escape fails it, and an empty tab list must still appear as an empty array. The broadcast
 * test sends without reading, to see what a slow receiver is told.
 */
#include "window_manager_plugin/window_manager/tab_event.hpp"

#include <gtest/gtest.h>

#include "tests/unit/window_manager_plugin/window_manager/test_url.hpp"

namespace wm = window_manager_plugin::window_manager;
namespace ev = wm::tab_events;

namespace {

using window_manager_test::url;

}  // namespace

TEST(TabEvent, CompactJsonWithMembersInNameOrder) {
    struct Case {
        wm::TabEvent event;
        std::string text;
    };
    const Case cases[] = {
        {ev::TabAdded{"t1", url("http://localhost/app")},
         R"({"data":{"tab_id":"t1","url":"http://localhost/app"},"event":"tabAdded"})"},
        {ev::TabClosed{"t1"}, R"({"data":{"tab_id":"t1"},"event":"tabClosed"})"},
        {ev::ActiveTabChanged{"t\"2"}, R"({"data":{"active_tab_id":"t\"2"},"event":"activeTabChanged"})"},
        {ev::TabsInitialized{{{"a", url("http://a.test/")}, {"b", url("about:blank")}}, "a"},
         R"({"data":{"active_tab_id":"a","tabs":[{"id":"a","url":"http://a.test/"},{"id":"b","url":"about:blank"}]},"event":"tabsInitialized"})"},
        {ev::TabsInitialized{{}, ""}, R"({"data":{"active_tab_id":"","tabs":[]},"event":"tabsInitialized"})"},
        {ev::UrlChanged{"t1", url("https://x.test/p?q")},
         R"({"data":{"tab_id":"t1","url":"https://x.test/p?q"},"event":"urlChanged"})"},
    };
    for (const auto& c : cases) {
        auto text = wm::serialize_tab_event(c.event);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
}

TEST(TabEvent, TheBroadcastHolds128AndReportsTheLag) {
    auto [sender, first] = wm::TabEventBroadcast::create(wm::kTabEventCapacity);
    EXPECT_EQ(sender.capacity(), 128u);
    // 129 sends are one more than the 128 slots, so event "0" is lost before the receiver reads.
    // Its first read therefore gives the lag, with missed = 129 - 128 = 1, instead of an event.
    for (int i = 0; i < 129; ++i) ASSERT_TRUE(sender.send(ev::TabClosed{std::to_string(i)}).has_value());
    auto lagged = first.try_recv();
    ASSERT_FALSE(lagged.has_value());
    EXPECT_EQ(lagged.error().kind, sirm::async::BroadcastError::Kind::lagged);
    EXPECT_EQ(lagged.error().missed, 1u);
}
