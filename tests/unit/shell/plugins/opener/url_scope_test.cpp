/*
 * Checks which addresses the opener may hand on, given globs in a list of allowed and a list of
 * denied entries. An address passes when an allow glob matches it and no deny glob does. The first
 * two tests go through UrlScope::allows, the last one calls the glob matcher directly to pin down
 * its wildcards.
 */
#include "shell/plugins/opener/url_scope.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace shell::opener {
namespace {

// Wraps each glob as an object such as {"url": "tel:*"}, the form in which scope entries are read.
std::vector<JsonValue> urls(std::initializer_list<const char*> globs) {
    std::vector<JsonValue> values;
    for (const char* glob : globs) values.emplace_back(nlohmann::json{{"url", glob}});
    return values;
}

TEST(OpenerScope, TheProgramsScope) {
    // Four allow globs and no deny entries, so a refusal below can only mean that nothing matched.
    const UrlScope scope(urls({"mailto:*", "tel:*", "http://*", "https://*"}), {});
    for (const char* url : {"mailto:someone@example.com", "tel:+123", "http://example.com/a/b?c#d", "https://x/",
                            "http://"}) {
        EXPECT_TRUE(scope.allows(url)) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "HTTP://upper", "ftp://host/", " http://x",
                            "xhttp://x", "", "/usr/bin/xterm", "--help"}) {
        EXPECT_FALSE(scope.allows(url)) << url;
    }
}

TEST(OpenerScope, DenyWinsAndOddValuesAreIgnored) {
    std::vector<JsonValue> allow = urls({"https://*"});
    // The parentheses make this a bare JSON string, in contrast to the braces on the next line,
    // which make an object.
    allow.emplace_back(nlohmann::json("https://*"));  // not an object
    allow.emplace_back(nlohmann::json{{"url", 5}});
    const UrlScope scope(allow, urls({"https://evil.example/*"}));
    EXPECT_TRUE(scope.allows("https://good.example/"));
    EXPECT_FALSE(scope.allows("https://evil.example/x"));
    // An empty scope allows nothing: without an allow entry there is nothing to match.
    EXPECT_FALSE(UrlScope().allows("https://good.example/"));
}

TEST(OpenerScope, Globs) {
    struct Case {
        const char* glob;
        const char* text;
        bool matches;
    };
    for (const Case c : {Case{"*", "", true}, Case{"a*c", "abbbc", true}, Case{"a*c", "abbbd", false},
                         Case{"*/x", "a/b/x", true}, Case{"a?c", "abc", true}, Case{"a?c", "ac", false},
                         Case{"**a", "bba", true}, Case{"a*b*c", "aXbYbZc", true}, Case{"abc", "abcd", false}}) {
        EXPECT_EQ(scope_glob_matches(c.glob, c.text), c.matches) << c.glob << " / " << c.text;
    }
}

}  // namespace
}  // namespace shell::opener
