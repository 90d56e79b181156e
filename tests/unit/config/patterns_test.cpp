/*
 * Exercises the two small pattern compilers, one for web origins and one for window labels.
 * Compiled origin patterns are rendered back to one line of text, so a whole result can be
 * compared with a single string. Label globs are checked part by part. Both groups also list
 * inputs that must be refused, since a compiler reports a bad pattern through its result.
 */
#include <gtest/gtest.h>

#include "config/label_glob.hpp"
#include "config/origin_pattern.hpp"

namespace sirm::config {
namespace {

// A compact rendering of compiled parts: fixed text as is, a wildcard as "<*>".
std::string render(const shell::UrlPatternComponent& component) {
    std::string out;
    for (const auto& part : component) {
        out += part.kind == shell::UrlPatternPart::Kind::FullWildcard ? "<*>" : part.value;
    }
    return out;
}

// The eight components are printed in a fixed order. An empty one leaves a gap between the bars,
// which keeps "must be empty" apart from the "matches anything" of a wildcard.
std::string render(const shell::UrlPattern& p) {
    return render(p.protocol) + " | " + render(p.username) + " | " + render(p.password) + " | " +
           render(p.hostname) + " | " + render(p.port) + " | " + render(p.pathname) + " | " +
           render(p.search) + " | " + render(p.hash);
}

TEST(OriginPattern, CompilesComponents) {
    // The cases show the defaults. A missing path, search or hash becomes a wildcard, and so does
    // a lone "/" or an empty "?" or "#". A missing port stays empty, and so does the scheme's own
    // port, 443 for https or 80 for http. The host is lowercased.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://localhost:*", "http |  |  | localhost | <*> | <*> | <*> | <*>"},
        {"https://example.com", "https |  |  | example.com |  | <*> | <*> | <*>"},
        {"https://*.example.com/", "https |  |  | <*>.example.com |  | <*> | <*> | <*>"},
        {"https://Example.COM:8443/app/*", "https |  |  | example.com | 8443 | /app/<*> | <*> | <*>"},
        {"https://example.com:443/x", "https |  |  | example.com |  | /x | <*> | <*>"},
        {"http://example.com:80/a?b=1#top", "http |  |  | example.com |  | /a | b=1 | top"},
        {"https://example.com/?#", "https |  |  | example.com |  | <*> | <*> | <*>"},
    };
    for (const auto& [text, expected] : cases) {
        const auto pattern = compile_origin_pattern(text);
        ASSERT_TRUE(pattern.has_value()) << text << ": " << pattern.error().description;
        EXPECT_EQ(render(*pattern), expected) << text;
        // The original text is kept as written, so "Example.COM" keeps its capitals here although
        // the compiled host does not.
        EXPECT_EQ(pattern->text, text);
    }
}

TEST(OriginPattern, RefusesWhatTheFormDoesNotCover) {
    for (const char* text :
         {"", "localhost", "://x", "http//x", "http://", "http://user@x", "http://x:99999", "http://x:8a",
          "http://x:", "http://x/:id", "http://x/(a|b)", "http://x/{a}?", "http://x/a+", "http://x/\\*",
          "http://exa mple.com", "ht tp://x", "http://x?a?b"}) {
        EXPECT_FALSE(compile_origin_pattern(text).has_value()) << '"' << text << '"';
    }
}

TEST(LabelGlob, CompilesParts) {
    using Kind = shell::GlobPart::Kind;
    // Neighbouring stars collapse into one run, as a second one would match nothing more.
    const auto star = compile_label_glob("**").value();
    ASSERT_EQ(star.parts.size(), 1u);
    EXPECT_EQ(star.parts[0].kind, Kind::AnyRun);

    const auto main = compile_label_glob("main").value();
    ASSERT_EQ(main.parts.size(), 1u);
    EXPECT_EQ(main.parts[0].kind, Kind::Literal);
    EXPECT_EQ(main.parts[0].text, "main");

    // The glob itself holds one backslash. The escaped star becomes plain text and joins the "x"
    // after it, so the parts are "tab-", any character, the negated class and "*x".
    const auto mixed = compile_label_glob("tab-?[!a-c]\\*x").value();
    ASSERT_EQ(mixed.parts.size(), 4u);
    EXPECT_EQ(mixed.parts[0].text, "tab-");
    EXPECT_EQ(mixed.parts[1].kind, Kind::AnyChar);
    EXPECT_EQ(mixed.parts[2].kind, Kind::CharClass);
    EXPECT_TRUE(mixed.parts[2].negated);
    ASSERT_EQ(mixed.parts[2].ranges.size(), 1u);
    EXPECT_EQ(mixed.parts[2].ranges[0].first, 'a');
    EXPECT_EQ(mixed.parts[2].ranges[0].last, 'c');
    EXPECT_EQ(mixed.parts[3].text, "*x");

    // A closing bracket right after the opening one is a member of the class, not its end. Each
    // single character is stored as a range, hence two ranges for "]" and "a".
    const auto bracket = compile_label_glob("[]a]").value();
    ASSERT_EQ(bracket.parts.size(), 1u);
    EXPECT_EQ(bracket.parts[0].ranges.size(), 2u);
}

TEST(LabelGlob, RefusesBrokenPatternsWithTheirPosition) {
    // Positions count from 0 and point at the cause: the unclosed bracket at 3, the trailing
    // backslash at 1, and for "[z-a]" the range's upper end at 3.
    for (const auto& [text, position] : std::vector<std::pair<std::string, std::string>>{
             {"win[ab", "position 3"}, {"x\\", "position 1"}, {"[z-a]", "position 3"}}) {
        const auto compiled = compile_label_glob(text);
        ASSERT_FALSE(compiled.has_value()) << text;
        EXPECT_NE(compiled.error().description.find(position), std::string::npos)
            << compiled.error().description;
    }
}

}  // namespace
}  // namespace sirm::config
