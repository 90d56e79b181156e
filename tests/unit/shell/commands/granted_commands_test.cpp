// The program's own access table against the shell's command tables: every granted key of the shell's
// modules reaches its handler, and what the table does not grant stays refused.
#include <gtest/gtest.h>

#include <set>

#include "config/context.hpp"
#include "core/commands/command_modules.hpp"
#include "page_fixture.hpp"

namespace shell::testing {
namespace {

constexpr const char* modules_under_test[] = {"app",  "event",   "image",   "menu",  "path",
                                             "tray", "webview", "window", "resources"};

bool under_test(std::string_view key) {
    for (const char* module : modules_under_test) {
        if (key.starts_with(std::string("plugin:") + module + "|")) return true;
    }
    return false;
}

class GrantedCommands : public PageFixture {
protected:
    void SetUp() override {
        auto context = sirm::config::build_context();
        ASSERT_TRUE(context) << context.error().description;
        context_ = std::make_shared<AppContext>(std::move(*context));
        start(context_);
        open_window("keeper", "keeper-tab");  // keeps the run going while the windows under test close
    }
    std::shared_ptr<const AppContext> context_;
};

TEST_F(GrantedCommands, EveryGrantedKeyOfTheShellsModulesReachesItsHandler) {
    std::size_t reached = 0;
    int n = 0;
    for (const auto& [key, entries] : context_->authority.access_table.allowed) {
        if (!under_test(key)) continue;
        SCOPED_TRACE(key);
        // A window of its own for each call: some close their window or web view.
        const std::string window = "w-" + std::to_string(++n);
        const std::string tab = "t-" + std::to_string(n);
        open_window(window, tab);
        const Answer got = answer(tab, key);
        if (got.first.empty()) {
            // Only a call that closed its own page goes unanswered.
            EXPECT_FALSE(driver_->webview(tab).has_value());
        } else if (got.first == "reject") {
            const std::string text = got.second.get<std::string>();
            EXPECT_EQ(text.find("not found"), std::string::npos) << text;
            EXPECT_EQ(text.find("not allowed"), std::string::npos) << text;
        }
        if (auto open = app_->handle().get_window(window)) (void)open->destroy();
        ++reached;
    }
    EXPECT_GT(reached, 0U);
}

TEST_F(GrantedCommands, EveryRowOfTheShellsTablesIsGrantedOnceNamed) {
    const auto& allowed = context_->authority.access_table.allowed;
    std::set<std::string> names;
    for (const detail::CommandModule* module : detail::shell_command_modules()) {
        for (const detail::CommandRow& row : module->rows) {
            const std::string key = "plugin:" + std::string(module->name) + "|" + std::string(row.name);
            EXPECT_TRUE(names.insert(key).second) << key << " is in the tables twice";
            EXPECT_TRUE(allowed.contains(key)) << key << " has a row but no grant";
        }
    }
}

TEST_F(GrantedCommands, KeysTheTableDoesNotGrantStayRefused) {
    for (const char* key : {"plugin:window|set_title", "plugin:window|center", "plugin:window|set_size",
                            "plugin:window|unmaximize", "plugin:window|start_resize_dragging",
                            "plugin:webview|set_webview_position", "plugin:webview|print",
                            "plugin:app|app_show", "plugin:app|set_app_theme", "plugin:app|default_window_icon",
                            "plugin:core:path|join", "plugin:Window|title", "plugin:path|join_all"}) {
        EXPECT_EQ(answer("keeper-tab", key), (Answer{"reject", std::string("Command ") + key + " not allowed by ACL"}));
    }
}

}  // namespace
}  // namespace shell::testing
