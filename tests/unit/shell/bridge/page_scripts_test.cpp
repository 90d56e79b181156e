/*
 * Checks the scripts that are put into pages: one per plugin in a fixed order, and a labels script
 * whose values are escaped as string literals.
 */
#include "shell/js/page_scripts.hpp"

#include <gtest/gtest.h>

namespace shell::detail {
namespace {

TEST(PageScripts, OnePerPluginInByteOrderOfTheirNames) {
    std::vector<std::string_view> names;
    for (const PluginPageScript& script : plugin_page_scripts()) {
        names.push_back(script.plugin);
        // Each plugin script must leave quietly on a page that has no shell object.
        EXPECT_NE(script.source.find("if (!shell) return;"), std::string_view::npos) << script.plugin;
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"clipboard-manager", "log", "opener", "os", "process", "updater"}));
    EXPECT_NE(page_api_script().find("__SHELL__"), std::string_view::npos);
    EXPECT_NE(relay_script().find("__shell__"), std::string_view::npos);
    EXPECT_TRUE(plugin_page_script("window-manager").empty());
}

TEST(PageScripts, LabelsCannotEndTheirLiteral) {
    const std::string script = page_labels_script("a\"}); alert(1); ({\"", "w\xe2\x80\xa8x");
    EXPECT_EQ(script,
              "Object.defineProperty(window, '__SHELL_LABELS__', {value: Object.freeze({webview: "
              "\"a\\\"}); alert(1); ({\\\"\", window: \"w\\u2028x\"})});");
}

}  // namespace
}  // namespace shell::detail
