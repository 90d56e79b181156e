/*
 * Checks the list of granted commands against an independent walk of the permission manifests,
 * then checks the access table entry by entry. The resolver turns the capability's permission
 * references into a count for each command key, and the first test compares those counts with the
 * grant list. The fixture builds the table from the trusted site origins. Its tests treat the
 * entries under a key as whole copies of one base list: the local origin, the localhost pattern,
 * then the sites in their given order.
 */
#include "config/access_grants.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "config/build_settings.hpp"
#include "config/permission_manifests.hpp"

namespace sirm::config {
namespace {

// Resolves the capability over the manifests on its own: every way the capability reaches an allow
// permission (through default groups, named directly) adds one copy to that command's key. Kept apart from
// the grant table so the two descriptions cannot drift.
class Resolver {
  public:
    explicit Resolver(const shell::PermissionManifests& manifests) : manifests_(manifests) {}

    // The last colon is the split point because a manifest key can hold a colon itself:
    // "core:window:default" gives "core:window" and "default". A fatal assertion returns only from
    // the function it stands in, so a bad reference fails the test while the caller goes on to the
    // next one.
    void reach(std::string_view reference) {
        const auto colon = reference.rfind(':');
        ASSERT_NE(colon, std::string_view::npos) << reference;
        reach(reference.substr(0, colon), reference.substr(colon + 1));
    }

    // Only reached commands get a key here, so comparing whole maps catches missing grants, extra
    // grants and wrong counts alike.
    std::map<std::string, int> copies;

  private:
    // Works by recursion: a default group is expanded member by member, and only a named
    // permission adds to the counts. Visited groups are not remembered, which is why a permission
    // reached twice counts twice. It also means the default groups must not refer to each other in
    // a circle.
    void reach(std::string_view manifest_key, std::string_view permission) {
        const auto manifest = manifests_.find(manifest_key);
        ASSERT_NE(manifest, manifests_.end()) << manifest_key;
        if (permission == "default") {
            ASSERT_TRUE(manifest->second.default_group.has_value()) << manifest_key;
            for (const std::string& member : manifest->second.default_group->members) {
                // A member with a colon is a full reference into another manifest; a bare name
                // belongs to the manifest being expanded.
                if (member.find(':') != std::string::npos) {
                    reach(member);
                } else {
                    reach(manifest_key, member);
                }
            }
            return;
        }
        const auto entry = manifest->second.permissions.find(permission);
        ASSERT_NE(entry, manifest->second.permissions.end()) << manifest_key << ":" << permission;
        // Command keys drop the five characters of "core:", so "core:window" yields keys starting
        // with "plugin:window|", while "window-manager" is used unchanged.
        const std::string plugin(manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key);
        for (const std::string& command : entry->second.allowed_commands)
            ++copies["plugin:" + plugin + "|" + command];
    }

    // Held by reference, so the manifests must outlive the resolver.
    const shell::PermissionManifests& manifests_;
};

TEST(AccessGrants, AgreeWithTheManifestsResolvedForTheCapability) {
    const auto manifests = make_permission_manifests();
    Resolver resolver(manifests);
    for (std::string_view permission : main_capability_permissions()) resolver.reach(permission);

    std::map<std::string, int> granted;
    std::string previous;
    for (const auto& grant : granted_commands()) {
        // The empty starting text sorts before the first key. The comparison is strict, so it
        // rejects a repeated key as well as a misplaced one; the map filled below would hide a
        // repeat by overwriting it.
        EXPECT_LT(previous, grant.key) << "grants must come in byte order, each key once";
        previous = grant.key;
        granted[grant.key] = grant.copies;
    }
    EXPECT_EQ(granted, resolver.copies);
}

TEST(AccessGrants, KeyAndCopyCounts) {
    // Maps a number of copies to how many keys have it: 93 keys once, 28 twice and one three
    // times. That makes 122 keys, the size the table test expects, and 93 + 56 + 3 = 152 copies.
    std::map<int, int> keys_by_copies;
    for (const auto& grant : granted_commands()) ++keys_by_copies[grant.copies];
    EXPECT_EQ(keys_by_copies, (std::map<int, int>{{1, 93}, {2, 28}, {3, 1}}));
}

class AccessTableTest : public ::testing::Test {
  protected:
    shell::CommandAccessTable table = make_access_table(build_settings::trusted_site_origins).value();
    // One entry for the local origin and one for the localhost pattern, plus one for each trusted
    // site; without sites the list has two entries.
    std::size_t list_size = 2 + build_settings::trusted_site_origins.size();

    // A missing key counts as 0 entries, which lets grants and refusals be checked through the
    // same helper.
    std::size_t entries_of(std::string_view key) {
        const auto it = table.allowed.find(key);
        return it == table.allowed.end() ? 0 : it->second.size();
    }
};

TEST_F(AccessTableTest, GrantsAndRefusals) {
    EXPECT_EQ(table.allowed.size(), 122u);
    // The first and last keys pin the byte order. All "window-manager" keys come before the
    // "window" ones because '-' sorts below '|'.
    EXPECT_EQ(table.allowed.begin()->first, "plugin:app|bundle_type");
    EXPECT_EQ(table.allowed.rbegin()->first, "plugin:window|toggle_maximize");
    for (const char* granted :
         {"plugin:window-manager|add_tab", "plugin:window-manager|update_tab_title",
          "plugin:window-manager|subscribe_to_tab_events", "plugin:window|start_dragging",
          "plugin:opener|open_url", "plugin:path|join", "plugin:process|restart",
          "plugin:clipboard-manager|write_text", "plugin:os|platform"}) {
        EXPECT_EQ(entries_of(granted), list_size) << granted;
    }
    // Near misses of several kinds: commands that are not granted, a different letter case, a key
    // that keeps the "core:" prefix, and a bare command without its plugin. They are refused by
    // being absent, since the denied map is empty.
    for (const char* refused :
         {"plugin:window-manager|close_window", "plugin:window-manager|get_window_state",
          "plugin:window-manager|save_state", "plugin:window-manager|Add_tab", "plugin:window|set_title",
          "plugin:window|unmaximize", "plugin:os|hostname", "plugin:opener|open_path",
          "plugin:core:path|join", "plugin:log|log", "plugin:updater|check",
          "plugin:clipboard-manager|write_html", "plugin:webview|set_webview_position",
          "plugin:app|set_app_theme", "add_tab"}) {
        EXPECT_EQ(entries_of(refused), 0u) << refused;
    }
    // Each way a command is reached contributes the full entry list again, so three ways give
    // three times the list size.
    EXPECT_EQ(entries_of("plugin:window|internal_toggle_maximize"), 3 * list_size);
    EXPECT_EQ(entries_of("plugin:webview|get_all_webviews"), 2 * list_size);
    EXPECT_EQ(entries_of("plugin:event|emit"), 2 * list_size);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_FALSE(table.check_app_commands);
}

TEST_F(AccessTableTest, EveryCopyIsTheCapabilityEntryList) {
    for (const auto& [key, entries] : table.allowed) {
        // Only a whole number of copies makes the remainder below a valid position within the base
        // list.
        ASSERT_EQ(entries.size() % list_size, 0u) << key;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            const std::size_t position = i % list_size;
            if (position == 0) {
                EXPECT_TRUE(std::holds_alternative<shell::LocalOrigin>(entry.origin)) << key;
            } else {
                // Getting the wrong alternative throws, so a local origin out of place also fails
                // the test.
                const auto& remote = std::get<shell::RemoteOrigin>(entry.origin);
                // Sites start at position 2, hence the offset: position 2 is compared with site 0.
                EXPECT_EQ(remote.pattern.text,
                          position == 1 ? std::string("http://localhost:*")
                                        : std::string(build_settings::trusted_site_origins[position - 2]));
            }
            ASSERT_EQ(entry.window_patterns.size(), 2u);
            EXPECT_EQ(entry.window_patterns[0].text, "*");
            EXPECT_EQ(entry.window_patterns[1].text, "main");
            EXPECT_TRUE(entry.webview_patterns.empty());
            EXPECT_FALSE(entry.scope_ref.has_value());
        }
    }
}

TEST_F(AccessTableTest, TrustedSitesExtendTheEntryList) {
    const std::array<std::string_view, 2> sites = {"https://*.example.com",
                                                   "https://app.example.org:8443/ui/*"};
    const auto extended = make_access_table(sites).value();
    const auto& entries = extended.allowed.at("plugin:window-manager|navigate");
    // This command is granted once, so the list is the two fixed entries plus the two sites, which
    // land at indexes 2 and 3 in the order given.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(std::get<shell::RemoteOrigin>(entries[2].origin).pattern.text, sites[0]);
    EXPECT_EQ(std::get<shell::RemoteOrigin>(entries[3].origin).pattern.text, sites[1]);

    // Parentheses are outside the accepted pattern form. One bad site fails the whole table
    // instead of being left out of it.
    const std::array<std::string_view, 1> broken = {"https://exa(mple).com"};
    EXPECT_FALSE(make_access_table(broken).has_value());
}

TEST_F(AccessTableTest, OpenerGlobalScope) {
    ASSERT_EQ(table.global_scopes.size(), 1u);
    const auto& opener = table.global_scopes.at("opener");
    std::vector<std::string> allow;
    for (const auto& value : opener.allow) allow.push_back(value.dump());
    EXPECT_EQ(allow, (std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                               R"({"url":"http://*"})", R"({"url":"https://*"})"}));
    EXPECT_TRUE(opener.deny.empty());
}

}  // namespace
}  // namespace sirm::config
