#include "shell/src/core/bridge/access_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/src/core/bridge/pattern_match.hpp"
#include "table_fixture.hpp"

namespace shell::detail {
namespace {

using Outcome = AccessDecision::Outcome;

TEST(AccessCheck, TableOfCalls) {
    const CommandAccessTable table = program_table();
    struct Case {
        const char* key;
        const char* url;
        const char* window;
        Outcome outcome;
        std::size_t passed = 0;
    };
    const Case cases[] = {
        // Pages of the loopback server, with any port or none, any path, query and fragment.
        {"plugin:window-manager|add_tab", "http://localhost:8123/app/x?y=1#z", "w1", Outcome::Admitted, 1},
        {"plugin:window-manager|add_tab", "http://localhost/qelt/", "any-label", Outcome::Admitted, 1},
        {"plugin:window-manager|add_tab", "http://LOCALHOST:80/", "w1", Outcome::Admitted, 1},
        // Scheme and host are matched as they are: no https, no IP address for localhost.
        {"plugin:window-manager|add_tab", "https://localhost:8123/", "w1", Outcome::Refused},
        {"plugin:window-manager|add_tab", "http://127.0.0.1:8123/", "w1", Outcome::Refused},
        {"plugin:window-manager|add_tab", "http://localhost.evil.example/", "w1", Outcome::Refused},
        // Credentials put the real host after the "@": this page is on evil.example.
        {"plugin:window-manager|add_tab", "http://localhost:80@evil.example/", "w1", Outcome::Refused},
        {"plugin:window-manager|add_tab", "http://localhost@localhost/", "w1", Outcome::Refused},
        // A trusted HTTPS site: its subdomains at the default port; not plain HTTP, not another port.
        {"plugin:window-manager|add_tab", "https://app.trusted.example/path", "w1", Outcome::Admitted, 1},
        {"plugin:window-manager|add_tab", "https://app.trusted.example:443/", "w1", Outcome::Admitted, 1},
        {"plugin:window-manager|add_tab", "https://app.trusted.example:8443/", "w1", Outcome::Refused},
        {"plugin:window-manager|add_tab", "http://app.trusted.example/", "w1", Outcome::Refused},
        {"plugin:window-manager|add_tab", "https://trusted.example.evil/", "w1", Outcome::Refused},
        // The app's own pages are the Local origin.
        {"plugin:window-manager|add_tab", "app://localhost/index.html", "splashscreen", Outcome::Admitted, 1},
        {"plugin:window-manager|add_tab", "file:///home/user/page.html", "w1", Outcome::Refused},
        {"plugin:window-manager|add_tab", "not a url", "w1", Outcome::Refused},
        // Keys are exact: case, unknown commands, and prefixes of granted keys are refused.
        {"plugin:window-manager|Add_tab", "http://localhost/", "w1", Outcome::Refused},
        {"plugin:window-manager|close_window", "http://localhost/", "w1", Outcome::Refused},
        {"plugin:window-manager|add", "http://localhost/", "w1", Outcome::Refused},
        // A key that holds the list twice admits the same calls; both copies pass.
        {"plugin:event|listen", "http://localhost:1/", "w1", Outcome::Admitted, 2},
        {"plugin:event|listen", "http://127.0.0.1/", "w1", Outcome::Refused},
        // Window label patterns.
        {"plugin:only-main|run", "http://localhost/", "main", Outcome::Admitted, 1},
        {"plugin:only-main|run", "http://localhost/", "mainx", Outcome::Refused},
        // App commands are not checked and go to the app's own handler.
        {"add_tab", "https://evil.example/", "w1", Outcome::AppCommand},
    };
    // Forwards, then backwards: the check keeps the last page URL it read, and no case may get the origin of
    // the one before it.
    std::vector<const Case*> order;
    for (const Case& c : cases) order.push_back(&c);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case* c : order) {
            SCOPED_TRACE(std::string(c->key) + " from " + c->url + " in " + c->window);
            const AccessDecision decision = check_access(table, c->key, {c->url, "webview-1", c->window});
            EXPECT_EQ(decision.outcome, c->outcome);
            EXPECT_EQ(decision.entries.size(), c->passed);
        }
        std::reverse(order.begin(), order.end());
    }
}

TEST(AccessCheck, WebviewPatternsAdmitBeforeTheWindowIsAsked) {
    const CommandAccessTable table = program_table();
    EXPECT_EQ(check_access(table, "plugin:by-webview|run", {"http://localhost/", "bezel-1", "other"}).outcome,
              Outcome::Admitted);
    EXPECT_EQ(check_access(table, "plugin:by-webview|run", {"http://localhost/", "tab-1", "main"}).outcome,
              Outcome::Admitted);
    EXPECT_EQ(check_access(table, "plugin:by-webview|run", {"http://localhost/", "bezel-12", "other"}).outcome,
              Outcome::Refused);
}

TEST(AccessCheck, PassedEntriesComeInListOrder) {
    const CommandAccessTable table = program_table();
    const AccessDecision decision = check_access(table, "plugin:event|listen", {"http://localhost/", "t", "w"});
    ASSERT_EQ(decision.entries.size(), 2U);
    const AccessEntries& list = table.allowed.find("plugin:event|listen")->second;
    EXPECT_EQ(decision.entries[0], &list[1]);
    EXPECT_EQ(decision.entries[1], &list[4]);
}

TEST(AccessCheck, DeniedWinsOverAllowed) {
    CommandAccessTable table = program_table();
    table.denied["plugin:window-manager|add_tab"] = {
        entry(RemoteOrigin{url_pattern("http", "localhost", "9999")})};
    EXPECT_EQ(check_access(table, "plugin:window-manager|add_tab", {"http://localhost:9999/", "t", "w"}).outcome,
              Outcome::Refused);
    EXPECT_EQ(check_access(table, "plugin:window-manager|add_tab", {"http://localhost:9998/", "t", "w"}).outcome,
              Outcome::Admitted);
}

TEST(AccessCheck, CheckedAppCommands) {
    CommandAccessTable table = program_table();
    table.check_app_commands = true;
    table.allowed["greet"] = {entry(LocalOrigin{})};
    EXPECT_EQ(check_access(table, "greet", {"app://localhost/", "t", "w"}).outcome, Outcome::AppCommand);
    EXPECT_EQ(check_access(table, "greet", {"http://localhost/", "t", "w"}).outcome, Outcome::Refused);
    EXPECT_EQ(check_access(table, "other", {"app://localhost/", "t", "w"}).outcome, Outcome::Refused);
}

TEST(AccessCheck, RefusalText) {
    EXPECT_EQ(refusal_text("plugin:window-manager|save_state"),
              "Command plugin:window-manager|save_state not allowed by ACL");
}

TEST(PatternMatch, Globs) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    for (const Case c : {Case{"*", "", true}, Case{"*", "any label", true}, Case{"main", "main", true},
                         Case{"main", "Main", false}, Case{"main", "main2", false}, Case{"tab-*", "tab-", true},
                         Case{"tab-*-x", "tab-a-b-x", true}, Case{"tab-*-x", "tab-a-b-y", false},
                         Case{"a?c", "abc", true}, Case{"a?c", "ac", false}}) {
        EXPECT_EQ(glob_matches(glob(c.pattern), c.label), c.matches) << c.pattern << " / " << c.label;
    }
    LabelPattern digits{"[0-9]", {{GlobPart::Kind::CharClass, {}, {{'0', '9'}}, false}}};
    EXPECT_TRUE(glob_matches(digits, "7"));
    EXPECT_FALSE(glob_matches(digits, "x"));
    digits.parts[0].negated = true;
    EXPECT_TRUE(glob_matches(digits, "x"));
}

TEST(PatternMatch, ComponentsWithoutPartsMatchOnlyTheEmptyText) {
    EXPECT_TRUE(component_matches({}, ""));
    EXPECT_FALSE(component_matches({}, "8080"));
    EXPECT_TRUE(component_matches(component("*.host"), "a.b.host"));
    EXPECT_FALSE(component_matches(component("*.host"), "a.hostx"));
}

}  // namespace
}  // namespace shell::detail
