/*
 * Checks reading, writing and ordering of version numbers. parse() gives either a Version, made of
 * three numbers, a pre-release text and a build text, or an error; to_string() turns a Version
 * back into text, and compare_precedence() orders two of them. Accepted texts are written back and
 * must come out identical, so parsing may not normalise anything.
 */
#include "support/semver/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sirm::semver {
namespace {

TEST(SemverParse, AcceptsCoreAndOptionalParts) {
    struct Case {
        std::string text;
        Version expected;
    };
    // Hyphens are allowed inside identifiers, so 0-x is a name and not a number with a leading
    // zero, and -- is valid too. The last case is the largest 64-bit value.
    const std::vector<Case> cases = {
        {"0.84.0", {0, 84, 0, "", ""}},
        {"1.2.3-alpha.1", {1, 2, 3, "alpha.1", ""}},
        {"1.2.3+build.7", {1, 2, 3, "", "build.7"}},
        {"1.0.0-rc.1+exp.sha.5114f85", {1, 0, 0, "rc.1", "exp.sha.5114f85"}},
        {"1.0.0-0-x.--", {1, 0, 0, "0-x.--", ""}},
        {"1.0.0+001", {1, 0, 0, "", "001"}},  // leading zeros are fine in build metadata
        {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(to_string(*parsed), c.text);
    }
}

TEST(SemverParse, RefusesMalformedText) {
    // A numeric pre-release identifier may not have a leading zero, although build metadata may.
    // The number one past the 64-bit limit must be refused and not wrap round to 0.
    for (const char* text : {"",
                             "1",
                             "1.2",
                             "1.2.3.4",
                             "01.2.3",
                             "1.02.3",
                             "1.2.03",
                             "v1.2.3",
                             " 1.2.3",
                             "1.2.3 ",
                             "1.2.3-",
                             "1.2.3+",
                             "1.2.3-01",
                             "1.2.3-a..b",
                             "1.2.3-a_b",
                             "1.2.3+a..b",
                             "18446744073709551616.0.0",
                             "-1.2.3",
                             "1.2.-3",
                             "a.b.c"}) {
        EXPECT_FALSE(parse(text).has_value()) << '"' << text << '"';
    }
}

TEST(SemverPrecedence, FollowsTheOrderingRules) {
    // Each version has lower precedence than the next.
    const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                                "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                                "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                                "1.1.0",       "2.0.0",         "10.0.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = parse(ascending[i]).value();
        const auto b = parse(ascending[i + 1]).value();
        EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        // The swapped call makes sure that the comparison is consistent in both directions.
        EXPECT_EQ(compare_precedence(b, a), std::strong_ordering::greater);
    }
    // Build metadata takes no part in precedence, so different builds of one version are equal
    // here.
    EXPECT_EQ(compare_precedence(parse("1.0.0+a").value(), parse("1.0.0+b").value()),
              std::strong_ordering::equal);
    // Numeric identifiers compare as numbers even past 64 bits.
    EXPECT_EQ(compare_precedence(parse("1.0.0-99999999999999999999").value(),
                                 parse("1.0.0-100000000000000000000").value()),
              std::strong_ordering::less);
}

}  // namespace
}  // namespace sirm::semver
