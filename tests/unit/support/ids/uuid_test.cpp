/*
 * Checks that generated ids pass the module's own recogniser and do not repeat, and that the
 * recogniser refuses near misses.
 */
#include "support/ids/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(Uuid, FreshIdsAreVersionFourLowerCaseAndDistinct) {
    // A set drops duplicates, so its final size equals the number of rounds only if no id came
    // twice.
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = sirm::ids::new_uuid_v4();
        ASSERT_TRUE(sirm::ids::is_uuid_v4(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, RecognisesOnlyCanonicalVersionFourText) {
    struct Case { const char* text; bool ok; };
    // Each refused text but the empty one breaks one rule. For the variant, the fourth group must
    // start with 8, 9, a or b, so "cf1a" fails.
    const Case cases[] = {
        {"3f2b8c1e-9a4d-4e6b-8f1a-0c2d3e4f5a6b", true},
        {"3F2B8C1E-9A4D-4E6B-8F1A-0C2D3E4F5A6B", false},  // upper case
        {"3f2b8c1e-9a4d-1e6b-8f1a-0c2d3e4f5a6b", false},  // version 1
        {"3f2b8c1e-9a4d-4e6b-cf1a-0c2d3e4f5a6b", false},  // wrong variant
        {"3f2b8c1e9a4d4e6b8f1a0c2d3e4f5a6b", false},      // no hyphens
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sirm::ids::is_uuid_v4(c.text), c.ok) << c.text;
}
