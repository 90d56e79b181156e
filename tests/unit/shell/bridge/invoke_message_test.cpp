/*
 * Checks how the text of a page's call becomes an id, a command and arguments, and how a command
 * key is split into plugin and command. Failed parses are checked for the id they could still
 * recover.
 */
#include "shell/src/core/bridge/invoke_message.hpp"

#include <gtest/gtest.h>

namespace shell::detail {
namespace {

TEST(InvokeMessages, Parse) {
    const auto message = parse_invoke_message(R"({"id":7,"cmd":"plugin:os|platform","args":{"a":1}})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 7U);
    EXPECT_EQ(message->cmd, "plugin:os|platform");
    EXPECT_EQ(message->args, (nlohmann::json{{"a", 1}}));
    // Absent arguments become an empty object, so handlers can look up keys without a null check.
    EXPECT_EQ(parse_invoke_message(R"({"id":1,"cmd":"c"})")->args, nlohmann::json::object());

    struct Case {
        const char* text;
        std::optional<std::uint64_t> id;
    };
    // The error carries the id whenever a usable one was read: 3 survives a missing command or an
    // array as args, while -1 does not fit an unsigned id and gives none.
    for (const Case c : {Case{"", {}}, Case{"[]", {}}, Case{R"({"cmd":"c"})", {}}, Case{R"({"id":-1,"cmd":"c"})", {}},
                         Case{R"({"id":3})", 3}, Case{R"({"id":3,"cmd":"c","args":[1]})", 3}}) {
        const auto bad = parse_invoke_message(c.text);
        ASSERT_FALSE(bad) << c.text;
        EXPECT_EQ(bad.error().id, c.id) << c.text;
    }
}

TEST(InvokeMessages, CommandKeys) {
    const auto key = split_command_key("plugin:window-manager|add_tab");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->plugin, "window-manager");
    EXPECT_EQ(key->command, "add_tab");
    // A key needs both the plugin prefix and the bar; either one missing yields no result.
    EXPECT_FALSE(split_command_key("add_tab"));
    EXPECT_FALSE(split_command_key("plugin:os"));
    EXPECT_EQ(not_found_text("update_tab_title"), "Command update_tab_title not found");
}

}  // namespace
}  // namespace shell::detail
