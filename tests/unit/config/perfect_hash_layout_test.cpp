/*
 * Tests the search for a hash layout that gives each asset path a slot of its own. Found layouts
 * are run through the same slot function that lookups use, so the generator and the reader cannot
 * disagree. For the built-in paths the exact layout is pinned as well.
 */
#include "config/generators/perfect_hash_layout.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sirm::config::generators {
namespace {

// Every key must come back from the lookup the program uses, on a slot of its own.
void expect_lands_on_own_slots(const std::vector<std::string>& keys, const Layout& layout) {
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The table size passed in is the number of keys, so distinct slots for all of them leave
        // no slot empty.
        const auto slot =
            shell::perfect_hash_slot(layout.sip_key, layout.displacements, keys.size(), keys[i]);
        ASSERT_TRUE(slot.has_value()) << keys[i];
        EXPECT_EQ(*slot, layout.slot_of[i]) << keys[i];
        EXPECT_TRUE(slots.insert(*slot).second) << keys[i] << " shares slot " << *slot;
    }
}

TEST(PerfectHashLayout, KeepsThePreferredKeyForTheBuiltInPaths) {
    const std::vector<std::string> paths = {"/index.html", "/assets/index-C6IdxcC9.js",
                                            "/assets/index-CE8Qspvm.css"};
    const auto layout = find_perfect_hash_layout(paths);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->sip_key, preferred_sip_key);
    ASSERT_EQ(layout->displacements.size(), 1u);
    EXPECT_EQ(layout->displacements[0].d1, 0u);
    EXPECT_EQ(layout->displacements[0].d2, 0u);
    // Each path keeps its listed position, the order in which the asset table test expects the
    // stored entries.
    EXPECT_EQ(layout->slot_of, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(PerfectHashLayout, PlacesOtherPathSets) {
    for (std::size_t count : {1u, 2u, 4u, 5u, 9u, 17u, 40u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".js");
        const auto layout = find_perfect_hash_layout(keys);
        ASSERT_TRUE(layout.has_value()) << count << " keys";
        expect_lands_on_own_slots(keys, *layout);
    }
}

TEST(PerfectHashLayout, RefusesDuplicateKeys) {
    // Equal keys hash alike under every key and displacement, so no layout can separate them.
    EXPECT_FALSE(find_perfect_hash_layout({"/a", "/b", "/a"}).has_value());
}

}  // namespace
}  // namespace sirm::config::generators
