/*
 * Checks how command arguments are read from the JSON a page sends: required and optional values
 * by type, then channel references. Many cases read one shared constant object, so changing an
 * entry there affects several tests. Failed reads are compared by their full message, which names
 * the command, the key and the reason.
 */
#include "shell/args.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace shell {
namespace {

const nlohmann::json args = {{"url", "http://localhost/"}, {"count", 3},   {"negative", -2},
                             {"flag", true},               {"ratio", 1.5}, {"nothing", nullptr},
                             {"onEvent", "__CHANNEL__:17"}};

TEST(Arguments, ReadByKeyAndType) {
    EXPECT_EQ(argument<std::string>("add_tab", args, "url").value(), "http://localhost/");
    EXPECT_EQ(argument<std::uint64_t>("c", args, "count").value(), 3U);
    EXPECT_EQ(argument<std::int64_t>("c", args, "negative").value(), -2);
    EXPECT_EQ(argument<bool>("c", args, "flag").value(), true);
    EXPECT_EQ(argument<double>("c", args, "ratio").value(), 1.5);
    // The integer 3 also reads as a double, so a whole number need not be written as 3.0.
    EXPECT_EQ(argument<double>("c", args, "count").value(), 3.0);
    // A required argument that holds null counts as present and yields JSON null. The optional
    // reader below treats the same null like a missing key and yields nullopt.
    EXPECT_EQ(argument<nlohmann::json>("c", args, "nothing").value(), nullptr);
    EXPECT_EQ(optional_argument<nlohmann::json>("emit_to", args, "nothing").value(), std::nullopt);
    EXPECT_EQ(optional_argument<std::string>("emit_to", args, "payload").value(), std::nullopt);
    EXPECT_EQ(optional_argument<std::string>("emit_to", args, "url").value(), "http://localhost/");
}

TEST(Arguments, ErrorsNameTheCommandAndTheKey) {
    struct Case {
        sirm::Result<void, std::string> outcome;
        std::string text;
    };
    // The reads have different value types. Dropping the value and keeping the error lets their
    // outcomes share one array.
    auto drop = [](auto result) -> sirm::Result<void, std::string> {
        if (!result) return sirm::fail(result.error());
        return {};
    };
    // Keys match by exact case, so "URL" is missing although "url" exists. A string where a
    // boolean belongs is an invalid type, while -2 is an integer outside the unsigned range and so
    // an invalid value.
    const Case cases[] = {
        {drop(argument<std::string>("add_tab", args, "tabId")), "invalid argument \"tabId\" of command add_tab: missing"},
        {drop(argument<std::string>("add_tab", args, "URL")), "invalid argument \"URL\" of command add_tab: missing"},
        {drop(argument<std::string>("add_tab", args, "count")),
         "invalid argument \"count\" of command add_tab: invalid type: integer `3`, expected a string"},
        {drop(argument<std::uint64_t>("c", args, "negative")),
         "invalid argument \"negative\" of command c: invalid value: integer `-2`, expected an unsigned integer"},
        {drop(optional_argument<bool>("c", args, "url")),
         "invalid argument \"url\" of command c: invalid type: string \"http://localhost/\", expected a boolean"},
        {drop(argument<std::string>("c", nlohmann::json::array(), "url")), "invalid argument \"url\" of command c: missing"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.error(), c.text);
    }
}

TEST(Arguments, Channels) {
    EXPECT_EQ(channel_argument("subscribe_to_tab_events", args, "onEvent").value(), ChannelId{17});
    EXPECT_EQ(channel_reference_text(ChannelId{17}), "__CHANNEL__:17");
    // Covers a prefix without digits, a letter in place of or after the digits, another prefix,
    // and a number above the 32-bit limit of 4294967295.
    for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:x", "__CHANNEL__:1x", "channel:1", "__CHANNEL__:99999999999"}) {
        const auto read = channel_argument("subscribe_to_tab_events", {{"onEvent", bad}}, "onEvent");
        ASSERT_FALSE(read) << bad;
        EXPECT_EQ(read.error(), "invalid channel reference \"" + std::string(bad) +
                                    "\" for argument \"onEvent\" of command subscribe_to_tab_events");
    }
    const auto not_text = channel_argument("s", {{"onEvent", 5}}, "onEvent");
    ASSERT_FALSE(not_text);
    EXPECT_EQ(not_text.error(), "invalid argument \"onEvent\" of command s: invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace shell
