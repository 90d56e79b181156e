/*
 * Checks the two script templates that load the menu into a page, the filling in of the menu's
 * address, and the choice between the two forms. The templates are compared by exact size and by
 * their first and last characters, so any edit to them has to be matched here.
 */
#include "window_manager_plugin/window_manager/init_script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace wm = window_manager_plugin::window_manager;

namespace {

// The search resumes one character after each hit, so overlapping matches count too.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(InitScript, TemplatesAreExactInSizeAndShape) {
    EXPECT_EQ(wm::kProdInjectScript.size(), 624u);
    EXPECT_EQ(wm::kViteInjectScript.size(), 467u);
    EXPECT_EQ(count(wm::kProdInjectScript, "[MENU_URL]"), 2u);
    EXPECT_EQ(count(wm::kViteInjectScript, "[MENU_URL]"), 1u);
    for (auto script : {wm::kProdInjectScript, wm::kViteInjectScript}) {
        EXPECT_TRUE(script.starts_with("(function() {\n"));
        EXPECT_TRUE(script.ends_with("})();\n\n"));
        EXPECT_EQ(script.find('\r'), std::string_view::npos);
    }
}

TEST(InitScript, FillsEveryPlaceholder) {
    const std::string text = wm::fill_menu_url(wm::kProdInjectScript, "http://localhost:4321/menu/");
    EXPECT_EQ(count(text, "[MENU_URL]"), 0u);
    EXPECT_NE(text.find("styleElement.href = \"http://localhost:4321/menu/assets/index.css\";"), std::string::npos);
    EXPECT_NE(text.find("scriptElement.src = \"http://localhost:4321/menu/assets/index.js\";"), std::string::npos);
    // Each of the two 10-character placeholders gives way to a 27-character address: 624 + 2 * 17
    // = 658.
    EXPECT_EQ(text.size(), 624u + 2 * (std::string("http://localhost:4321/menu/").size() - 10));
}

// The test is a plain search for ":300", so it matches port 3000 and even a path, while ":30/"
// falls short.
TEST(InitScript, DevelopmentFormIsChosenByColonThreeHundredAnywhere) {
    EXPECT_TRUE(wm::uses_development_menu("http://localhost:3000/"));
    EXPECT_TRUE(wm::uses_development_menu("http://localhost/menu:300/"));
    EXPECT_FALSE(wm::uses_development_menu("http://localhost:30/"));
    EXPECT_FALSE(wm::uses_development_menu("http://localhost/qelt-sirm-menu/"));
}
