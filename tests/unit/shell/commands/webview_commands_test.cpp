// Web views and web-view windows that pages make, and the web-view commands on existing views.
#include <gtest/gtest.h>

#include "config/context.hpp"
#include "core/app_core.hpp"
#include "page_fixture.hpp"

namespace shell::testing {
namespace {

// Every test starts with a single window, main, that holds a single view, tab. An Answer pairs
// "resolve" or "reject" with a JSON value, so one comparison checks both the outcome and the
// payload or error text.
class WebviewCommands : public PageFixture {
protected:
    void SetUp() override {
        auto context = sirm::config::build_context();
        ASSERT_TRUE(context) << context.error().description;
        start(std::make_shared<AppContext>(std::move(*context)));
        // A scale of 2 keeps logical and physical pixels apart: the child placed at 10, 60 has to
        // report 20, 120, so a missing or doubled conversion shows up in the numbers.
        driver_->set_default_scale_factor(2.0);
        open_window("main", "tab");
    }
    // Sends the command as a call from the page `from`. Without a "label" argument the command
    // acts on the calling view, which is why the caller matters as much as the arguments.
    Answer webview(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                   const std::string& from = "tab") {
        return answer(from, "plugin:webview|" + command, args);
    }
    // Starts from a complete, valid set of options and lets the keys in `extra` replace the
    // defaults. With {"width": -1} only the width changes, so a refusal can be put down to that
    // one argument.
    static nlohmann::json child_options(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json options = {{"label", "child"}, {"url", "panel.html"}, {"x", 10}, {"y", 60}, {"width", 200}, {"height", 100}};
        options.update(extra);
        return options;
    }
};

TEST_F(WebviewCommands, APagesOwnWebViewLiesOnTopAtItsRectangleAndGetsThePageScripts) {
    // The url is given as a bare "panel.html", so it can only be resolved with the help of the
    // page that makes the call.
    ASSERT_EQ(webview("create_webview", {{"windowLabel", "main"}, {"options", child_options()}}), Answer("resolve", nullptr));
    const auto child = driver_->webview("child");
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->url, "http://localhost:4000/app/panel.html");  // read against the calling page
    EXPECT_EQ(child->bounds, (LogicalRect{{10, 60}, {200, 100}}));
    // The list runs from bottom to top: the view added last comes last and covers the ones before
    // it.
    EXPECT_EQ(driver_->window("main")->children, (std::vector<std::string>{"tab", "child"}));
    const auto tab_scripts = driver_->webview("tab")->scripts;
    ASSERT_EQ(child->scripts.size(), tab_scripts.size());
    // Script 0 holds the view's own label and so differs between views. The comparison starts at
    // 1, and the size check above keeps the index valid in both lists.
    for (std::size_t i = 1; i < tab_scripts.size(); ++i) EXPECT_EQ(child->scripts[i], tab_scripts[i]);
    EXPECT_NE(child->scripts[0].find("\"child\""), std::string::npos);

    // Physical pixels at the window's scale, inside its content area.
    EXPECT_EQ(webview("webview_position", {{"label", "child"}}), Answer("resolve", {{"x", 20}, {"y", 120}}));
    EXPECT_EQ(webview("webview_size", {{"label", "child"}}), Answer("resolve", {{"width", 400}, {"height", 200}}));
    // A physical size is divided by the window's scale before it is stored: 300 by 50 at scale 2
    // becomes 150 by 25 logical.
    EXPECT_EQ(webview("set_webview_size", {{"label", "child"}, {"value", {{"type", "Physical"}, {"width", 300}, {"height", 50}}}}),
              Answer("resolve", nullptr));
    EXPECT_EQ(driver_->webview("child")->bounds.size, (LogicalSize{150, 25}));
    // A logical size is stored as given, so 120 by 80 reads back in physical pixels as 240 by 160.
    EXPECT_EQ(webview("set_webview_size", {{"label", "child"}, {"value", {{"type", "Logical"}, {"width", 120}, {"height", 80}}}}),
              Answer("resolve", nullptr));
    EXPECT_EQ(webview("webview_size", {{"label", "child"}}), Answer("resolve", {{"width", 240}, {"height", 160}}));
    // The child is listed before the tab although the tab was made first, so the expected order is
    // not the order of creation.
    EXPECT_EQ(webview("get_all_webviews"),
              Answer("resolve", {{{"label", "child"}, {"windowLabel", "main"}}, {{"label", "tab"}, {"windowLabel", "main"}}}));

    // It calls the shell as every page does.
    EXPECT_EQ(answer("child", "plugin:app|name"), Answer("resolve", "QELT Sirm"));
    // No label is passed, so the child is asked about itself and reports the size that the tab set
    // above.
    EXPECT_EQ(answer("child", "plugin:webview|webview_size"), Answer("resolve", {{"width", 240}, {"height", 160}}));

    // Hiding leaves the view in place with its visible flag cleared, while closing removes it,
    // after which its label is unknown to every later command.
    ASSERT_EQ(webview("webview_hide", {{"label", "child"}}), Answer("resolve", nullptr));
    EXPECT_FALSE(driver_->webview("child")->visible);
    ASSERT_EQ(webview("webview_show", {{"label", "child"}}), Answer("resolve", nullptr));
    EXPECT_TRUE(driver_->webview("child")->visible);
    ASSERT_EQ(webview("webview_close", {{"label", "child"}}), Answer("resolve", nullptr));
    EXPECT_FALSE(driver_->webview("child").has_value());
    EXPECT_EQ(webview("webview_size", {{"label", "child"}}), Answer("reject", "webview not found: child"));
    // The tab itself is a view like any other: at the window's top-left here.
    EXPECT_EQ(webview("webview_position"), Answer("resolve", {{"x", 0}, {"y", 0}}));
}

TEST_F(WebviewCommands, AWebViewWindowIsAPlainWindowWithOneView) {
    // The decorations are switched off because a default window has them, which makes the option's
    // effect visible.
    const nlohmann::json options = {{"label", "popup"}, {"url", "https://example.org/p"}, {"title", "Pop"},
                                    {"width", 300}, {"height", 200}, {"x", 5}, {"y", 6}, {"decorations", false}};
    ASSERT_EQ(webview("create_webview_window", {{"options", options}}), Answer("resolve", nullptr));
    const auto window = driver_->window("popup");
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->title, "Pop");
    EXPECT_FALSE(window->decorations);
    EXPECT_EQ(window->inner_size, (LogicalSize{300, 200}));
    // The window's only view takes the window's label, so "popup" finds both the window and its
    // view.
    EXPECT_EQ(window->children, (std::vector<std::string>{"popup"}));
    EXPECT_EQ(driver_->webview("popup")->url, "https://example.org/p");
    // The same size in physical pixels: 300 by 200 logical at scale 2.
    EXPECT_EQ(answer("tab", "plugin:window|inner_size", {{"label", "popup"}}), Answer("resolve", {{"width", 600}, {"height", 400}}));
    // Only the outcome is compared here, the wording of the error is left open.
    EXPECT_EQ(webview("create_webview_window", {{"options", options}}).first, "reject");  // the label is taken
    // Its page is checked as every page is: a site the table does not trust calls nothing.
    EXPECT_EQ(answer("popup", "plugin:window|close"), Answer("reject", "Command plugin:window|close not allowed by ACL"));
    // The same command passes when the tab sends it: the right to call depends on the calling
    // page, not on the window it acts on.
    ASSERT_EQ(answer("tab", "plugin:window|close", {{"label", "popup"}}), Answer("resolve", nullptr));
    EXPECT_FALSE(driver_->window("popup").has_value());
}

TEST_F(WebviewCommands, WhatAPageMayNotMakeIsRefusedWithTheArgumentNamed) {
    // Each row spoils one thing and keeps the rest valid, so the expected text can name exactly
    // the argument at fault.
    const struct {
        std::string command;
        nlohmann::json args;
        std::string expected;
    } cases[] = {
        {"create_webview", {{"windowLabel", "nope"}, {"options", child_options()}}, "window not found: nope"},
        {"create_webview", {{"options", child_options()}}, "invalid argument \"windowLabel\" of command create_webview: missing"},
        {"create_webview", {{"windowLabel", "main"}, {"options", "x"}}, "invalid argument \"options\" of command create_webview: expected an object"},
        {"create_webview", {{"windowLabel", "main"}, {"options", child_options({{"url", "javascript:alert(1)"}})}},
         "invalid argument \"url\" of command create_webview: only http and https pages may be loaded"},
        {"create_webview", {{"windowLabel", "main"}, {"options", child_options({{"url", "file:///etc/passwd"}})}},
         "invalid argument \"url\" of command create_webview: only http and https pages may be loaded"},
        {"create_webview", {{"windowLabel", "main"}, {"options", child_options({{"width", -1}})}},
         "invalid argument \"width\" of command create_webview: must not be negative"},
        {"create_webview", {{"windowLabel", "main"}, {"options", child_options({{"label", "tab"}})}},
         "a webview with label 'tab' exists"},
        {"create_webview_window", {{"options", {{"url", "/x"}}}}, "invalid argument \"label\" of command create_webview_window: missing"},
        {"set_webview_size", {{"value", {{"width", 1}, {"height", 1}}}},
         "invalid argument \"value\" of command set_webview_size: expected {type: \"Logical\" | \"Physical\", width, height}"},
        {"set_webview_size", {{"value", {{"type", "Inches"}, {"width", 1}, {"height", 1}}}},
         "invalid argument \"value\" of command set_webview_size: type must be \"Logical\" or \"Physical\""},
        {"set_webview_size", {{"value", {{"type", "Logical"}, {"width", -3}, {"height", 1}}}},
         "invalid argument \"value\" of command set_webview_size: width and height must not be negative"},
        {"webview_hide", {{"label", "nope"}}, "webview not found: nope"},
    };
    // The command and arguments are printed on failure, since otherwise a failing row could not be
    // told from the others.
    for (const auto& c : cases) EXPECT_EQ(webview(c.command, c.args), Answer("reject", c.expected)) << c.command << " " << c.args;
    // A refused creation must leave nothing behind: the window still holds just the tab.
    EXPECT_EQ(driver_->window("main")->children, (std::vector<std::string>{"tab"}));
}

TEST_F(WebviewCommands, AClosedViewTakesItsResourcesAndNoOtherViewsOnes) {
    ASSERT_EQ(webview("create_webview", {{"windowLabel", "main"}, {"options", child_options()}}), Answer("resolve", nullptr));
    // Adds one to the test's counter for each release, so a resource released twice would show as
    // well as one never released.
    struct Counted : detail::Resource {
        explicit Counted(int& released) : released(released) {}
        void release() override { ++released; }
        int& released;
    };
    int released = 0;
    auto core = app_->handle().core();
    // Resource ids are counted per view: the child's second resource has rid 2, while the tab,
    // with a single resource, has no such id.
    core->find_webview("child")->resources.add(std::make_shared<Counted>(released));
    core->find_webview("child")->resources.add(std::make_shared<Counted>(released));
    core->find_webview("tab")->resources.add(std::make_shared<Counted>(released));
    // The tab has no rid 2; the child's rid 2 is out of its reach.
    EXPECT_EQ(answer("tab", "plugin:resources|close", {{"rid", 2}}), Answer("reject", "resource not found: 2"));
    // The refused call must not have released the child's resource that carries the same number.
    EXPECT_EQ(released, 0);
    // The child closes itself.
    driver_->call_from_page("child", R"({"id":900,"cmd":"plugin:webview|webview_close","args":{}})");
    // Lets the work started by the page's message finish, so that the checks below see the view
    // gone.
    driver_->pump();
    EXPECT_FALSE(driver_->webview("child").has_value());
    // Exactly the child's two resources are released, and the tab's one stays registered.
    EXPECT_EQ(released, 2);
    EXPECT_EQ(core->find_webview("tab")->resources.size(), 1U);
}

}  // namespace
}  // namespace shell::testing
