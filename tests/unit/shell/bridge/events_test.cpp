/*
 * Checks how values travel from the program to pages: event name rules, channels bound to one
 * document, and the registry that fans events out to listening channels. A fake page stands at the
 * end of the path and records what its link pushes, so the tests compare the recorded document,
 * kind, id and JSON. Navigation and closing are simulated on the link, after which older channels
 * must fail and their listeners must disappear.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/src/core/bridge/channel_sender.hpp"
#include "shell/src/core/bridge/event_name.hpp"
#include "shell/src/core/bridge/event_registry.hpp"
#include "shell/src/core/bridge/page_link.hpp"

namespace shell::detail {
namespace {

struct Pushed {
    std::uint64_t document;
    std::string kind;
    std::uint64_t id;
    std::string json;
};

// A web view's page as the bridge sees it, recording every push.
struct FakePage {
    // The push callback captures this, so a FakePage must stay at its address while its link can
    // still push; copying or moving one would leave the callback writing to the old object.
    explicit FakePage(std::string label)
        : link(std::make_shared<PageLink>(label, "window-1", [this](std::uint64_t d, std::string k, std::uint64_t i,
                                                                    std::string j, std::shared_ptr<CallReply>) {
              pushed.push_back({d, std::move(k), i, std::move(j)});
          })) {}
    // Binds the channel to the document current at this moment. A later new_document() therefore
    // leaves it stale, even though it shares the link.
    ChannelSender channel(std::uint32_t id) const { return ChannelSender(link, link->document(), ChannelId{id}); }
    std::vector<Pushed> pushed;
    std::shared_ptr<PageLink> link;
};

TEST(EventNames, LettersDigitsAndFourMarks) {
    // Letters and digits of other scripts count too, not just ASCII ones.
    for (const char* name : {"tabAdded", "a-b/c:d_e", "Ünïcødé", "事件", "٣", "x1", ""}) {
        EXPECT_TRUE(is_valid_event_name(name)) << name;
    }
    // An emoji is neither letter nor digit, and the last name is not valid UTF-8.
    for (const char* name : {"has space", "dot.ted", "semi;", "quote'", "new\nline", "emoji😀", "\xff\xfe"}) {
        EXPECT_FALSE(is_valid_event_name(name)) << name;
    }
    EXPECT_TRUE(illegal_event_name_text("bad name").ends_with(": bad name"));
}

TEST(Channels, DeliverInOrderToTheDocumentThatMadeThem) {
    FakePage page("tab-1");
    const ChannelSender channel = page.channel(4);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.send(nlohmann::json{{"n", i}}));
    ASSERT_EQ(page.pushed.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page.pushed[i].kind, push_channel);
        EXPECT_EQ(page.pushed[i].id, 4U);
        EXPECT_EQ(page.pushed[i].json, nlohmann::json({{"n", i}}).dump());
        // A new link starts at document 1.
        EXPECT_EQ(page.pushed[i].document, 1U);
    }
}

TEST(Channels, FailAfterTheirPageNavigatedOrClosed) {
    FakePage page("tab-1");
    const ChannelSender old_channel = page.channel(1);
    page.link->new_document();
    const auto sent = old_channel.send("late");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "the page that made this channel is gone from web view tab-1");
    EXPECT_FALSE(old_channel.is_open());
    EXPECT_TRUE(page.pushed.empty());

    // The same channel id works again because this sender belongs to the new document.
    const ChannelSender new_channel = page.channel(1);
    EXPECT_TRUE(new_channel.send("fresh"));
    page.link->close();
    EXPECT_FALSE(new_channel.send("after close"));
    // Only "fresh" was recorded; neither refused send reached the page.
    EXPECT_EQ(page.pushed.size(), 1U);
}

TEST(Events, ListenEmitAndUnlisten) {
    FakePage tab("tab-1");
    FakePage bezel("bezel");
    EventRegistry events;
    const auto first = events.listen("tabAdded", tab.channel(1));
    const auto second = events.listen("tabAdded", bezel.channel(9));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);

    ASSERT_TRUE(events.emit("tabAdded", {{"id", "t"}}));
    ASSERT_EQ(tab.pushed.size(), 1U);
    ASSERT_EQ(bezel.pushed.size(), 1U);
    // The payload arrives wrapped with the event name and the id that listen() returned. That id
    // is separate from the channel id, which travels beside the JSON, as the 9 below shows.
    EXPECT_EQ(nlohmann::json::parse(tab.pushed[0].json),
              (nlohmann::json{{"event", "tabAdded"}, {"payload", {{"id", "t"}}}, {"id", *first}}));
    EXPECT_EQ(bezel.pushed[0].id, 9U);

    // Only the web view with this label gets the event: bezel goes from one push to two and tab
    // stays at one.
    ASSERT_TRUE(events.emit_to("bezel", "tabAdded", nullptr));
    EXPECT_EQ(tab.pushed.size(), 1U);
    EXPECT_EQ(bezel.pushed.size(), 2U);
    ASSERT_TRUE(events.emit("otherEvent", 1));
    EXPECT_EQ(tab.pushed.size(), 1U);

    events.unlisten("tabAdded", *first, "bezel");  // not bezel's listener: stays
    EXPECT_EQ(events.listener_count(), 2U);
    events.unlisten("tabAdded", *first, "tab-1");
    // Bezel's third push shows that removing tab's listener left the other one in place.
    ASSERT_TRUE(events.emit("tabAdded", 2));
    EXPECT_EQ(tab.pushed.size(), 1U);
    EXPECT_EQ(bezel.pushed.size(), 3U);
}

TEST(Events, ListenersOfAGonePageAreDropped) {
    FakePage tab("tab-1");
    EventRegistry events;
    ASSERT_TRUE(events.listen("urlChanged", tab.channel(1)));
    tab.link->new_document();
    // An emit whose only listener is gone still succeeds, and afterwards the registry no longer
    // holds that listener.
    ASSERT_TRUE(events.emit("urlChanged", "x"));
    EXPECT_TRUE(tab.pushed.empty());
    EXPECT_EQ(events.listener_count(), 0U);
}

TEST(Events, IllegalNamesAreRefused) {
    FakePage tab("tab-1");
    EventRegistry events;
    const auto listened = events.listen("bad name", tab.channel(1));
    ASSERT_FALSE(listened);
    EXPECT_TRUE(listened.error().ends_with("bad name"));
    // The name is refused although nobody listens for it, so a bad name never passes as an event
    // without listeners.
    const auto emitted = events.emit_to("tab-1", "tab added", nullptr);
    ASSERT_FALSE(emitted);
    EXPECT_EQ(emitted.error(), illegal_event_name_text("tab added"));
}

}  // namespace
}  // namespace shell::detail
