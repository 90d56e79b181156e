/*
 * Checks the permission manifests as data: which exist, how many permissions and default members
 * each has, and that names follow one rule. The counts come first, then a sweep over all entries,
 * then closer looks at the opener and window-manager manifests and at the sort order. The access
 * table depends on these contents, so a change here usually shifts its counts too.
 */
#include "config/permission_manifests.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <tuple>

namespace sirm::config {
namespace {

class PermissionManifestsTest : public ::testing::Test {
  protected:
    shell::PermissionManifests manifests = make_permission_manifests();
};

TEST_F(PermissionManifestsTest, SeventeenManifestsInKeyOrder) {
    // key, permissions, default-group members
    const std::vector<std::tuple<std::string, std::size_t, std::size_t>> expected = {
        {"clipboard-manager", 12, 0},
        {"core", 0, 9},
        {"core:app", 28, 7},
        {"core:event", 8, 4},
        {"core:image", 10, 5},
        {"core:menu", 44, 22},
        {"core:path", 16, 8},
        {"core:resources", 2, 1},
        {"core:tray", 22, 11},
        {"core:webview", 36, 4},
        {"core:window", 152, 26},
        {"log", 2, 1},
        {"opener", 7, 3},
        {"os", 16, 7},
        {"process", 4, 2},
        {"updater", 8, 4},
        {"window-manager", 24, 9},
    };
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> actual;
    for (const auto& [key, manifest] : manifests) {
        // Must hold before the group is read below; a manifest without one ends the test here.
        ASSERT_TRUE(manifest.default_group.has_value()) << key;
        actual.emplace_back(key, manifest.permissions.size(), manifest.default_group->members.size());
        EXPECT_EQ(manifest.default_group->identifier, "default");
        EXPECT_EQ(manifest.default_group->description, "");
        EXPECT_TRUE(manifest.groups.empty());
        EXPECT_FALSE(manifest.global_scope_schema.has_value());
    }
    // The manifests are visited in map order, so comparing the lists checks the key order along
    // with the counts.
    EXPECT_EQ(actual, expected);
}

TEST_F(PermissionManifestsTest, EveryEntryFollowsTheNamingRuleButOne) {
    for (const auto& [key, manifest] : manifests) {
        for (const auto& [identifier, entry] : manifest.permissions) {
            EXPECT_EQ(entry.identifier, identifier);
            EXPECT_FALSE(entry.version || entry.description || entry.platforms) << identifier;
            // The one exception skips only the checks on scopes and commands; its identifier and
            // unset optional fields were already checked above.
            if (key == "opener" && identifier == "allow-default-urls") continue;
            EXPECT_FALSE(entry.scope.allow || entry.scope.deny) << key << " " << identifier;
            const bool allow = identifier.starts_with("allow-");
            // The prefix decides which list must hold the single command, and the opposite list
            // must be empty. An identifier with neither prefix is handled as a deny entry and
            // fails the name check below.
            const auto& commands = allow ? entry.allowed_commands : entry.denied_commands;
            ASSERT_EQ(commands.size(), 1u) << key << " " << identifier;
            EXPECT_TRUE((allow ? entry.denied_commands : entry.allowed_commands).empty());
            // Rebuilds the identifier from the command, whose underscores become hyphens:
            // "update_url" gives "allow-update-url".
            EXPECT_EQ(identifier, allow ? allow_permission(commands[0]) : deny_permission(commands[0]));
        }
        // Every group member names a permission of its manifest or another manifest's default group.
        for (const std::string& member : manifest.default_group->members) {
            if (const auto colon = member.rfind(':'); colon != std::string::npos) {
                // Another manifest can be pulled in only as a whole default group, never by a
                // single permission.
                EXPECT_EQ(member.substr(colon + 1), "default");
                EXPECT_TRUE(manifests.contains(member.substr(0, colon))) << member;
            } else {
                EXPECT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
            }
        }
    }
}

TEST_F(PermissionManifestsTest, OpenerScopeEntry) {
    const auto& opener = manifests.at("opener");
    // Sorts ahead of the command entries, so it is the first in the map.
    EXPECT_EQ(opener.permissions.begin()->first, "allow-default-urls");
    const auto& entry = opener.permissions.at("allow-default-urls");
    // With no commands in either list, this permission grants no command by itself; it only
    // supplies the URL scope that the access table holds for the opener.
    EXPECT_TRUE(entry.allowed_commands.empty());
    EXPECT_TRUE(entry.denied_commands.empty());
    ASSERT_TRUE(entry.scope.allow.has_value());
    EXPECT_FALSE(entry.scope.deny.has_value());
    std::vector<std::string> urls;
    for (const auto& value : *entry.scope.allow) urls.push_back(value.json().at("url").get<std::string>());
    EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST_F(PermissionManifestsTest, WindowManagerManifest) {
    const auto& wm = manifests.at("window-manager");
    std::vector<std::string> identifiers;
    for (const auto& [identifier, entry] : wm.permissions) identifiers.push_back(identifier);
    // Written in sorted order, so that adding the prefixes below gives the map's own order: all
    // allow entries, then all deny entries.
    const std::vector<std::string> commands = {"add-tab",       "close-tab",        "close-window",
                                               "create-window", "emit-to",          "get-window-state",
                                               "navigate",      "save-state",       "subscribe-to-tab-events",
                                               "switch-tab",    "update-tab-title", "update-url"};
    std::vector<std::string> expected;
    for (const auto& c : commands) expected.push_back("allow-" + c);
    for (const auto& c : commands) expected.push_back("deny-" + c);
    EXPECT_EQ(identifiers, expected);
    EXPECT_EQ(wm.permissions.at("allow-update-url").allowed_commands, std::vector<std::string>{"update_url"});
    EXPECT_EQ(wm.permissions.at("deny-update-url").denied_commands, std::vector<std::string>{"update_url"});
    // Members keep the order they were written in, not a sorted one. Nine of the twelve commands
    // are included; close-window, get-window-state and save-state are left out, and the access
    // table test expects those three to be refused.
    EXPECT_EQ(
        wm.default_group->members,
        (std::vector<std::string>{"allow-create-window", "allow-close-tab", "allow-add-tab",
                                  "allow-update-url", "allow-subscribe-to-tab-events", "allow-switch-tab",
                                  "allow-update-tab-title", "allow-emit-to", "allow-navigate"}));
}

TEST_F(PermissionManifestsTest, IdentifiersSortByteWise) {
    const auto& window = manifests.at("core:window").permissions;
    // Map iterators cannot be compared by order, so each name's distance from the start is
    // compared instead. A name that is not found counts as past the end, so the second name has to
    // exist for the check to mean anything.
    const auto before = [&](const char* a, const char* b) {
        return std::distance(window.begin(), window.find(a)) < std::distance(window.begin(), window.find(b));
    };
    // A name sorts before any longer one that starts with it, so "set-focus" precedes
    // "set-focusable". In the next pair the first difference decides, 'a' before 'e'.
    EXPECT_TRUE(before("allow-set-focus", "allow-set-focusable"));
    EXPECT_TRUE(before("allow-is-maximizable", "allow-is-maximized"));
    EXPECT_TRUE(before("allow-unminimize", "deny-available-monitors"));
    const auto& menu = manifests.at("core:menu").permissions;
    // The names part after "window", where '-' sorts before 's'.
    EXPECT_LT(std::distance(menu.begin(), menu.find("allow-set-as-window-menu")),
              std::distance(menu.begin(), menu.find("allow-set-as-windows-menu-for-nsapp")));
}

}  // namespace
}  // namespace sirm::config
