// "plugin:tray|...": tray icons with their icon, menu and texts, the panel's clicks, and their end.
#include <gtest/gtest.h>

#include "resources_fixture.hpp"

namespace shell::testing {
namespace {

using nlohmann::json;

// Tests tray icons from both sides: pages create and change them through ok() and refused(),
// driver_->trays() shows what the panel holds, and channel() shows what clicks sent back to the
// page.
class TrayCommands : public ResourcesFixture {
protected:
    // Makes a 4 by 4 image at four bytes a pixel, hence 64 values, and returns the answer that the
    // tray commands take as "icon".
    json icon() {
        return ok("plugin:image|new", {{"rgba", json(std::vector<int>(4 * 4 * 4, 200))}, {"width", 4}, {"height", 4}});
    }
    // Returns an array whose first element is the menu's rid. Its item clicks go to channel 8,
    // apart from the tray's channel 3.
    json menu() {
        return ok("plugin:menu|new",
                  {{"kind", "Menu"},
                   {"handler", handler(8)},
                   {"options", {{"items", json::array({json{{"id", "show"}, {"text", "Show"}}})}}}});
    }
};

TEST_F(TrayCommands, AnIconShowsWhatThePageGaveAndReportsClicks) {
    const json m = menu();
    // The answer is a pair: the rid at 0, which later calls need, and the icon's id at 1. A menu
    // is passed as its rid together with its kind.
    const json made = ok("plugin:tray|new", {{"handler", handler(3)},
                                             {"options",
                                              {{"id", "status"},
                                               {"icon", icon()},
                                               {"menu", json::array({m[0], "Menu"})},
                                               {"tooltip", "All synced"},
                                               {"title", "Sirm"}}}});
    EXPECT_EQ(made[1], "status");
    // This is a copy of the panel's state, so it has to be fetched again after later commands.
    auto trays = driver_->trays();
    ASSERT_EQ(trays.size(), 1U);
    EXPECT_EQ(trays[0].tooltip, "All synced");
    EXPECT_EQ(trays[0].title, "Sirm");
    EXPECT_EQ(trays[0].icon_width, 4U);
    ASSERT_TRUE(trays[0].menu);
    EXPECT_EQ(trays[0].menu->items[0].text, "Show");

    // One click gives exactly one event, reported with the button state "Up".
    ASSERT_TRUE(driver_->tray_click("status", "Left"));
    const auto events = channel(3);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0]["type"], "Click");
    EXPECT_EQ(events[0]["id"], "status");
    EXPECT_EQ(events[0]["button"], "Left");
    EXPECT_EQ(events[0]["buttonState"], "Up");
    ASSERT_TRUE(driver_->click_tray_menu_item("status", "show"));
    // A menu item's click arrives on the menu's own channel, and the value is just the item's id.
    EXPECT_EQ(channel(8), (std::vector<json>{"show"}));

    const json rid = made[0];
    ok("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", "Offline"}});
    // Null clears a value: the title becomes empty, the icon's width drops to 0 and the menu is
    // gone, as the checks below show.
    ok("plugin:tray|set_title", {{"rid", rid}, {"title", nullptr}});
    ok("plugin:tray|set_visible", {{"rid", rid}, {"visible", false}});
    ok("plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}});
    ok("plugin:tray|set_menu", {{"rid", rid}, {"menu", nullptr}});
    ok("plugin:tray|set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", false}});
    // This call and the next only have to resolve; no check below looks at their effect.
    ok("plugin:tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}});
    ok("plugin:tray|set_temp_dir_path", {{"rid", rid}, {"path", "/tmp"}});
    trays = driver_->trays();
    EXPECT_EQ(trays[0].tooltip, "Offline");
    EXPECT_EQ(trays[0].title, "");
    EXPECT_FALSE(trays[0].visible);
    EXPECT_FALSE(trays[0].menu_on_left_click);
    EXPECT_EQ(trays[0].icon_width, 0U);
    EXPECT_FALSE(trays[0].menu);

    // A change to the menu reaches the panel.
    ok("plugin:tray|set_menu", {{"rid", rid}, {"menu", json::array({m[0], "Menu"})}});
    ok("plugin:menu|append", {{"rid", m[0]}, {"items", json::array({json{{"id", "quit"}, {"text", "Quit"}}})}});
    EXPECT_EQ(driver_->trays()[0].menu->items.size(), 2U);
}

// Follows an icon through its three ways to end: removal by id, destruction of its window, and
// closing its resource. The driver lists the icons of both views, while get_by_id searches only
// the caller's.
TEST_F(TrayCommands, IconsAreFoundByIdInTheirViewAndEndWithTheirResourceOrView) {
    const json first = ok("plugin:tray|new", {{"options", {{"id", "one"}}}});
    ok("plugin:tray|new", {{"options", {{"id", "two"}}}}, "tab-2");
    EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "one"}}), first[0]);
    EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "two"}}), nullptr);  // another view's
    // A duplicate id is refused and the first icon stays, so the count remains two.
    EXPECT_EQ(refused("plugin:tray|new", {{"options", {{"id", "one"}}}}), "a tray icon with id one exists already");
    EXPECT_EQ(driver_->trays().size(), 2U);

    ok("plugin:tray|remove_by_id", {{"id", "one"}});
    EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "one"}}), nullptr);
    // An unknown id is an error for remove_by_id, whereas get_by_id answers null.
    EXPECT_EQ(refused("plugin:tray|remove_by_id", {{"id", "one"}}), "tray icon not found: one");
    ASSERT_EQ(driver_->trays().size(), 1U);
    EXPECT_EQ(driver_->trays()[0].id, "two");
    ASSERT_TRUE(app_->handle().get_window("win-2")->destroy());
    EXPECT_TRUE(driver_->trays().empty());

    // The id is free again after the removal. The general close command ends the icon too, because
    // its rid lives in the view's resource table.
    const json again = ok("plugin:tray|new", {{"options", {{"id", "one"}}}});
    ok("plugin:resources|close", {{"rid", again[0]}});
    EXPECT_TRUE(driver_->trays().empty());
}

TEST_F(TrayCommands, BadInputIsRefusedAndChangesNothing) {
    const json m = menu();
    // The list's first entry is itself an array with the item's rid at 0, which gives a case below
    // a live rid of the wrong kind.
    const json item = ok("plugin:menu|items", {{"rid", m[0]}})[0];
    const json tray = ok("plugin:tray|new", {{"options", {{"id", "t"}, {"tooltip", "kept"}}}})[0];
    // Each error is a fragment that must occur somewhere in the refusal. The rows cover a live rid
    // of the wrong type, a kind that contradicts the rid (a Menu passed as "Submenu"), a missing
    // or mistyped argument, and a rid that names nothing.
    const struct {
        const char* cmd;
        json args;
        std::string error;
    } cases[] = {
        {"plugin:tray|new", {{"options", {{"icon", m[0]}}}}, "is not an image"},
        {"plugin:tray|new", {{"options", {{"menu", json::array({item[0], "MenuItem"})}}}},
         "a tray icon's menu must be a Menu or Submenu, not a MenuItem"},
        {"plugin:tray|new", {{"options", {{"tooltip", 5}}}}, "tooltip"},
        {"plugin:tray|set_tooltip", {{"rid", m[0]}, {"tooltip", "x"}}, "is not a tray icon"},
        {"plugin:tray|set_menu", {{"rid", tray}, {"menu", json::array({m[0], "Submenu"})}}, "is a Menu, not a Submenu"},
        {"plugin:tray|set_visible", {{"rid", tray}}, "visible"},
        {"plugin:tray|set_icon", {{"rid", tray}, {"icon", 77}}, "resource not found: 77"},
    };
    for (const auto& c : cases) {
        const std::string text = refused(c.cmd, c.args);
        EXPECT_NE(text.find(c.error), std::string::npos) << c.cmd << " " << c.args << ": " << text;
    }
    // Three of the refused calls were tray|new, so a count of one shows that none of them left an
    // icon behind. The tooltip still has its first value.
    const auto trays = driver_->trays();
    ASSERT_EQ(trays.size(), 1U);
    EXPECT_EQ(trays[0].tooltip, "kept");
}

}  // namespace
}  // namespace shell::testing
