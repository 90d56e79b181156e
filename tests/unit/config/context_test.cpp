/*
 * Builds the whole application context and checks that its parts fit together: product info,
 * default icon, API scripts, authority and assets. The fixture builds one context for all of its
 * tests, which only read it, so their order does not matter. Several expected numbers repeat those
 * of the tests for the single parts and must change together with them.
 */
#include "config/context.hpp"

#include <gtest/gtest.h>

namespace sirm::config {
namespace {

class ContextTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test and moves the context out of the result, so the
    // suite owns it until TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        auto built = build_context();
        ASSERT_TRUE(built.has_value()) << built.error().description;
        context = new shell::AppContext(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    // Null outside the suite's lifetime. Being inline, it needs no separate definition.
    static inline shell::AppContext* context = nullptr;
};

TEST_F(ContextTest, ProductInfo) {
    const auto& info = context->product_info;
    EXPECT_EQ(info.name, "QELT Sirm");
    EXPECT_EQ(info.version, (semver::Version{0, 84, 0, "", ""}));
    EXPECT_EQ(info.authors, "you");
    EXPECT_EQ(info.description, "QELT sirm app");
    EXPECT_EQ(info.package_name, "qelt-sirm");
    // The same texts as the configuration's, held separately.
    EXPECT_EQ(context->config.product.product_name, info.name);
    // The version is held as numbers here and as text in the configuration, so it is turned back
    // into text for the comparison.
    EXPECT_EQ(context->config.product.version, semver::to_string(info.version));
}

TEST_F(ContextTest, DefaultIconIsATileWithTransparentRoundedCorners) {
    const auto& icon = context->default_window_icon;
    ASSERT_EQ(icon.width, 256u);
    ASSERT_EQ(icon.height, 256u);
    // 256 x 256 pixels of four bytes each: red, green, blue, alpha.
    ASSERT_EQ(icon.pixels.size(), 262144u);
    // Rows are stored one after another, so y is scaled by the width: pixel (8, 8) starts at byte
    // (8 * 256 + 8) * 4 = 8224.
    const auto pixel = [&](std::size_t x, std::size_t y) { return &icon.pixels[(y * 256 + x) * 4]; };
    // Besides the four outermost corners, (8, 8) and (247, 247) must be clear too, which shows
    // that the rounding reaches at least that far inward.
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {8, 8}, {247, 247}}) {
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    }
    // Opaque blue along the edges' middles, with the light mark somewhere inside.
    for (auto [x, y] : {std::pair{128, 2}, {2, 128}, {253, 128}, {128, 253}}) {
        const auto* p = pixel(x, y);
        EXPECT_EQ(p[3], 255) << x << "," << y;
        EXPECT_GT(p[2], p[0]) << x << "," << y;
    }
    bool has_light_mark = false;
    for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
        // All four channels must be full; a white pixel that is partly transparent does not count
        // as the mark.
        if (icon.pixels[i] == 255 && icon.pixels[i + 1] == 255 && icon.pixels[i + 2] == 255 &&
            icon.pixels[i + 3] == 255) {
            has_light_mark = true;
        }
    }
    EXPECT_TRUE(has_light_mark);
    // Straight alpha: a partly covered corner pixel keeps the tile's full colour.
    bool checked_partial = false;
    // Walks the top row from the left to the first pixel that is neither clear nor opaque. With
    // premultiplied alpha its red would be scaled down, for example from 0x3A (58) to about 29 at
    // alpha 128. The flag makes the test fail if no such pixel turns up in 64 columns.
    for (std::size_t x = 0; x < 64 && !checked_partial; ++x) {
        const auto* p = pixel(x, 0);
        if (p[3] > 0 && p[3] < 255) {
            EXPECT_EQ(p[0], 0x3A);
            EXPECT_EQ(p[2], 0xFF);
            checked_partial = true;
        }
    }
    EXPECT_TRUE(checked_partial);
}

TEST_F(ContextTest, ModeScriptsAndAuthority) {
    EXPECT_EQ(context->isolation_mode, shell::IsolationMode::Plain);
    // The shell's API script first, then its six plugins' in byte order of the plugin names.
    ASSERT_TRUE(context->global_api_scripts.has_value());
    ASSERT_EQ(context->global_api_scripts->size(), 7u);
    EXPECT_NE(context->global_api_scripts->front().find("window.__SHELL__"), std::string_view::npos);
    const char* members[] = {"'clipboardManager'", "'log'", "'opener'", "'os'", "'process'", "'updater'"};
    for (std::size_t i = 0; i < 6; ++i) {
        // Index 0 is the shell's own script, so plugin i is found at i + 1.
        EXPECT_NE((*context->global_api_scripts)[i + 1].find(members[i]), std::string_view::npos) << members[i];
    }

    const auto& authority = context->authority;
    EXPECT_EQ(authority.permission_manifests.size(), 17u);
    // The same 122 keys that the access table test counts.
    EXPECT_EQ(authority.access_table.allowed.size(), 122u);
    EXPECT_TRUE(authority.access_table.denied.empty());
    EXPECT_TRUE(authority.access_table.command_scopes.empty());
    EXPECT_TRUE(authority.command_scope_caches.empty());
    // The cache object must exist from the start but hold nothing yet, even though the table
    // already has one global scope.
    ASSERT_NE(authority.global_scope_cache, nullptr);
    EXPECT_TRUE(authority.global_scope_cache->entries.empty());
    EXPECT_EQ(authority.access_table.global_scopes.size(), 1u);
    EXPECT_FALSE(authority.access_table.check_app_commands);

    ASSERT_NE(context->assets, nullptr);
    EXPECT_TRUE(context->assets->get("/index.html").has_value());
}

// Stands outside the fixture and builds a second context through the entry function.
TEST(ContextEntry, ReturnsTheBuiltContext) {
    const auto context = build_context_entry();
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->product_info.package_name, "qelt-sirm");
}

}  // namespace
}  // namespace sirm::config
