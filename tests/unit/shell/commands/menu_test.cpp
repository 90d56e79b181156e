// "plugin:menu|...": trees built, changed and read back, shown, and activations reaching the page.
#include <gtest/gtest.h>

#include "resources_fixture.hpp"

namespace shell::testing {
namespace {

using nlohmann::json;

// Menu results are arrays: position 0 holds the rid for later calls, position 1 the id and, for
// items, position 2 the kind.
class MenuCommands : public ResourcesFixture {
protected:
    // A menu with a plain item, a check item and a submenu holding a predefined Copy, made in one call.
    json file_menu() {
        // The kinds of the first two items are not stated: a "checked" key makes a check item, and
        // plain text makes a MenuItem. Channel 5 is the handler whose messages the activation
        // tests read.
        return ok("plugin:menu|new",
                  {{"kind", "Menu"},
                   {"handler", handler(5)},
                   {"options",
                    {{"id", "main"},
                     {"items",
                      json::array({json{{"id", "new"}, {"text", "New"}, {"accelerator", "CmdOrCtrl+Shift+N"}},
                                   json{{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}},
                                   json{{"kind", "Submenu"},
                                        {"id", "edit"},
                                        {"text", "Edit"},
                                        {"items", json::array({json{{"id", "copy"}, {"item", "Copy"}}})}}})}}}});
    }
    json items(const json& rid) { return ok("plugin:menu|items", {{"rid", rid}, {"kind", "Menu"}}); }
};

TEST_F(MenuCommands, TreesAreBuiltChangedAndReadBack) {
    const json menu = file_menu();
    ASSERT_TRUE(menu.is_array());
    EXPECT_EQ(menu[1], "main");
    const json rid = menu[0];
    const json listed = items(rid);
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0][1], "new");
    EXPECT_EQ(listed[0][2], "MenuItem");
    EXPECT_EQ(listed[1][2], "Check");
    EXPECT_EQ(listed[2][2], "Submenu");
    // `get` finds items below submenus too.
    const json copy = ok("plugin:menu|get", {{"rid", rid}, {"id", "copy"}});
    EXPECT_EQ(copy[1], "copy");
    EXPECT_EQ(copy[2], "Predefined");
    EXPECT_EQ(ok("plugin:menu|text", {{"rid", copy[0]}}), "Copy");
    // An unknown id answers null and is not refused.
    EXPECT_EQ(ok("plugin:menu|get", {{"rid", rid}, {"id", "nothing"}}), nullptr);

    // Made on its own first, so that the insert below can name an existing item by rid and kind;
    // prepend then describes a new one in place.
    const json later = ok("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"id", "later"}, {"text", "Later"}}}});
    ok("plugin:menu|insert", {{"rid", rid}, {"items", json::array({json::array({later[0], "MenuItem"})})}, {"position", 1}});
    ok("plugin:menu|prepend", {{"rid", rid}, {"items", json::array({json{{"id", "first"}, {"text", "First"}}})}});
    // Positions count from zero. The insert gave new, later, wrap, edit; the prepend then gave
    // first, new, later, wrap, edit, so position 3 is "wrap".
    const json removed = ok("plugin:menu|remove_at", {{"rid", rid}, {"position", 3}});  // "wrap"
    EXPECT_EQ(removed[1], "wrap");
    // A position past the end also answers null, unlike insert, which refuses one.
    EXPECT_EQ(ok("plugin:menu|remove_at", {{"rid", rid}, {"position", 9}}), nullptr);
    ok("plugin:menu|remove", {{"rid", rid}, {"item", json::array({later[0], "MenuItem"})}});
    std::vector<std::string> ids;
    for (const json& item : items(rid)) ids.push_back(item[1]);
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "new", "edit"}));

    // Item state.
    const json item = listed[0][0];
    // The rid was listed before the menu changed and still names the same item, because rids do
    // not depend on position.
    ok("plugin:menu|set_text", {{"rid", item}, {"text", "New Window"}});
    EXPECT_EQ(ok("plugin:menu|text", {{"rid", item}}), "New Window");
    ok("plugin:menu|set_enabled", {{"rid", item}, {"enabled", false}});
    EXPECT_EQ(ok("plugin:menu|is_enabled", {{"rid", item}, {"kind", "MenuItem"}}), false);
    // "wrap" was taken out of the menu above, yet its rid still works: removing an item from a
    // menu does not close it.
    ok("plugin:menu|set_checked", {{"rid", listed[1][0]}, {"checked", true}});
    EXPECT_EQ(ok("plugin:menu|is_checked", {{"rid", listed[1][0]}}), true);
    ok("plugin:menu|set_accelerator", {{"rid", item}, {"accelerator", "Alt+F4"}});
    ok("plugin:menu|popup", {{"rid", rid}});
    // The driver's record shows what would be displayed, so the edits are checked on the way out
    // as well as through the commands.
    const auto shown = driver_->popups().back().menu;
    // Index 1 is "new", since "first" was prepended; index 2 is the Edit submenu.
    EXPECT_EQ(shown.items[1].text, "New Window");
    // The accelerator reaches the driver in GTK's notation, not as the page wrote it.
    EXPECT_EQ(shown.items[1].accelerator, "<Alt>F4");
    EXPECT_FALSE(shown.items[1].enabled);
    EXPECT_EQ(shown.items[2].items[0].text, "Copy");

    // Closing an item takes it out of its menu.
    ok("plugin:resources|close", {{"rid", item}});
    // Of first, new and edit, two remain.
    EXPECT_EQ(items(rid).size(), 2U);
}

TEST_F(MenuCommands, BadInputIsRefusedAndChangesNothing) {
    const json rid = file_menu()[0];
    // A resource that exists but is no menu, for the first case below.
    const json image = ok("plugin:image|new", {{"rgba", json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}});
    const json item = items(rid)[0][0];
    // A rid of the other view that this view's table does not have.
    json elsewhere;
    // Only the last of the twenty is kept. Were its number also in tab-1's table, the cases that
    // expect "resource not found" would meet a resource of tab-1.
    for (int i = 0; i < 20; ++i) elsewhere = ok("plugin:menu|new", {{"kind", "Menu"}}, "tab-2")[0];
    // The listing is compared again after all cases, so a change left by any refused call shows
    // up.
    const json before = items(rid);
    // In the append of two items the first is valid and the second names a MenuItem as a Check.
    // The whole call is refused, so items have to be checked before the first one is added.
    // Position 4 is refused because the menu has three items.
    const struct {
        const char* cmd;
        json args;
        const char* error;
    } cases[] = {
        {"plugin:menu|append", {{"rid", image}, {"items", json::array()}}, "is not a menu or menu item"},
        {"plugin:menu|append", {{"rid", item}, {"items", json::array()}}, "is a MenuItem, not a menu or submenu"},
        {"plugin:menu|append", {{"rid", rid}, {"kind", "Submenu"}, {"items", json::array()}}, "is a Menu, not a Submenu"},
        {"plugin:menu|append", {{"rid", 999}, {"items", json::array()}}, "resource not found: 999"},
        {"plugin:menu|append",
         {{"rid", rid}, {"items", json::array({json{{"text", "ok"}}, json::array({item, "Check"})})}},
         "is a MenuItem, not a Check"},
        {"plugin:menu|append", {{"rid", rid}, {"items", json::array({json::array({rid, "Menu"})})}},
         "a Menu cannot be an item"},
        {"plugin:menu|append", {{"rid", rid}, {"items", json::array({json{{"text", "Bad"}, {"accelerator", "Ctrl+"}}})}},
         "invalid accelerator \"Ctrl+\": no key"},
        {"plugin:menu|insert", {{"rid", rid}, {"items", json::array({json{{"text", "x"}}})}, {"position", 4}},
         "position 4 is out of range: the menu has 3 items"},
        {"plugin:menu|set_accelerator", {{"rid", item}, {"accelerator", "Hyper+Q"}}, "\"Hyper\" is no modifier"},
        {"plugin:menu|set_checked", {{"rid", item}, {"checked", true}}, "a MenuItem has no set_checked"},
        {"plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", json::array({json::array({elsewhere, "Menu"})})}}}},
         "resource not found"},
        {"plugin:menu|new", {{"kind", "Widget"}}, "unknown menu kind \"Widget\""},
        {"plugin:menu|new", {{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}},
         "unknown predefined menu item \"Teleport\""},
        {"plugin:menu|popup", {{"rid", rid}, {"at", {{"type", "Logical"}, {"x", 801}, {"y", 10}}}}, "is out of range"},
        {"plugin:menu|popup", {{"rid", rid}, {"at", {{"type", "Logical"}, {"x", -1}, {"y", 10}}}}, "is out of range"},
        {"plugin:menu|popup", {{"rid", rid}, {"window", "nowhere"}}, "window not found: nowhere"},
        {"plugin:menu|set_as_window_menu", {{"rid", items(rid)[2][0]}}, "is a Submenu, not a Menu"},
        {"plugin:menu|remove", {{"rid", rid}, {"item", json::array({elsewhere, "Menu"})}}, "resource not found"},
    };
    for (const auto& c : cases) {
        const std::string text = refused(c.cmd, c.args);
        EXPECT_NE(text.find(c.error), std::string::npos) << c.cmd << " " << c.args << ": " << text;
    }
    EXPECT_EQ(items(rid), before);
    // The refused popups must fail before anything reaches the driver, and the refused window menu
    // must leave the window without one.
    EXPECT_TRUE(driver_->popups().empty());
    EXPECT_FALSE(driver_->window_menu("win-1"));
    // The other view's menu is untouched and still its own.
    EXPECT_EQ(ok("plugin:menu|items", {{"rid", elsewhere}}, "tab-2"), json::array());
}

TEST_F(MenuCommands, ActivationsReachTheHandlerChannel) {
    const json rid = file_menu()[0];
    ok("plugin:menu|popup", {{"rid", rid}, {"window", "win-1"}, {"at", {{"type", "Physical"}, {"x", 30}, {"y", 40}}}});
    const auto popup = driver_->popups().back();
    EXPECT_EQ(popup.window_label, "win-1");
    ASSERT_TRUE(popup.at);
    EXPECT_EQ(popup.at->x, 30);
    // Clicks go through the driver as a user's would, so the path from the shown item back to the
    // page's channel is covered.
    ASSERT_TRUE(driver_->click_popup_item("new"));
    ASSERT_TRUE(driver_->click_popup_item("wrap"));  // a check item toggles, then tells the page
    EXPECT_EQ(channel(5), (std::vector<json>{"new", "wrap"}));
    // The toggle came from the click, and the item's stored state has to follow it.
    EXPECT_EQ(ok("plugin:menu|is_checked", {{"rid", items(rid)[1][0]}}), true);

    // An item added later to the menu answers to the menu's handler; a disabled one does nothing.
    ok("plugin:menu|append", {{"rid", rid}, {"items", json::array({json{{"id", "late"}, {"text", "Late"}}})}});
    ok("plugin:menu|set_enabled", {{"rid", ok("plugin:menu|get", {{"rid", rid}, {"id", "new"}})[0]}, {"enabled", false}});
    // No window is named, so the menu goes to the calling view's own window, where the clicks
    // below find it.
    ok("plugin:menu|set_as_window_menu", {{"rid", rid}});
    ASSERT_TRUE(driver_->click_window_menu_item("win-1", "late"));
    // The click is accepted although the item is disabled; the proof that it did nothing is the
    // channel, which gains only "late".
    ASSERT_TRUE(driver_->click_window_menu_item("win-1", "new"));
    EXPECT_EQ(channel(5), (std::vector<json>{"new", "wrap", "late"}));

    // Predefined items act on their window: Copy on its focused web view.
    driver_->focus("win-1", true);
    ASSERT_TRUE(driver_->click_window_menu_item("win-1", "copy"));
    // Copy becomes an edit command on the web view and sends no id, so the channel still holds
    // three messages.
    EXPECT_EQ(driver_->webview("tab-1")->edit_commands, (std::vector<StandardItem>{StandardItem::Copy}));
    EXPECT_EQ(channel(5).size(), 3U);
}

TEST_F(MenuCommands, WindowAndApplicationMenusAnswerThePreviousAndGoWhenClosed) {
    // Kept whole, not just as a rid, because the set calls below answer the replaced menu in this
    // same form.
    const json first = file_menu();
    // The default menu holds Edit at index 0 and Window at index 1, which the checks further down
    // rely on.
    const json second = ok("plugin:menu|create_default");
    const json edit = ok("plugin:menu|items", {{"rid", second[0]}})[0];
    EXPECT_EQ(edit[2], "Submenu");
    EXPECT_EQ(ok("plugin:menu|text", {{"rid", edit[0]}}), "Edit");

    // Nothing was set on this window before, so there is no previous menu to answer; the next call
    // replaces this one and gets it back.
    EXPECT_EQ(ok("plugin:menu|set_as_window_menu", {{"rid", first[0]}, {"window", "win-2"}}), nullptr);
    EXPECT_EQ(ok("plugin:menu|set_as_window_menu", {{"rid", second[0]}, {"window", "win-2"}}), first);
    ASSERT_TRUE(driver_->window_menu("win-2"));
    EXPECT_EQ(driver_->window_menu("win-2")->items[1].text, "Window");
    // Naming win-2 must leave the caller's own window without a menu.
    EXPECT_FALSE(driver_->window_menu("win-1"));

    EXPECT_EQ(ok("plugin:menu|set_as_app_menu", {{"rid", first[0]}}), nullptr);  // the program's own went
    EXPECT_EQ(ok("plugin:menu|set_as_app_menu", {{"rid", second[0]}}), first);
    ASSERT_TRUE(driver_->app_menu());
    // The default Window menu really acts.
    const auto minimize = driver_->app_menu()->items[1].items[0];
    EXPECT_EQ(minimize.text, "Minimize");
    // The item's id is taken from the driver's copy of the menu because the page did not choose
    // one.
    ASSERT_TRUE(driver_->click_app_menu_item("win-1", minimize.id));
    EXPECT_TRUE(driver_->window("win-1")->minimized);

    // The other desktop's roles are accepted and do nothing.
    EXPECT_EQ(ok("plugin:menu|set_as_windows_menu_for_nsapp", {{"rid", first[0]}}), nullptr);
    EXPECT_EQ(ok("plugin:menu|set_as_help_menu_for_nsapp", {{"rid", first[0]}}), nullptr);

    // The second menu is at this point both the application's menu and win-2's, so closing the one
    // resource must clear both places.
    ok("plugin:resources|close", {{"rid", second[0]}});
    EXPECT_FALSE(driver_->app_menu());
    EXPECT_FALSE(driver_->window_menu("win-2"));
}

TEST_F(MenuCommands, AcceleratorsActWhileTheWindowHasTheMenu) {
    const json rid = file_menu()[0];
    // The same keys are pressed three times: before the menu is set, in the other window, and in
    // the window that has it. Only the last press acts.
    EXPECT_FALSE(driver_->press_accelerator("win-1", "Ctrl+Shift+N"));
    ok("plugin:menu|set_as_window_menu", {{"rid", rid}});
    EXPECT_FALSE(driver_->press_accelerator("win-2", "Ctrl+Shift+N"));
    // The menu was declared with "CmdOrCtrl+Shift+N", which answers to Ctrl here.
    ASSERT_TRUE(driver_->press_accelerator("win-1", "Ctrl+Shift+N"));
    EXPECT_EQ(channel(5), (std::vector<json>{"new"}));
}

TEST_F(MenuCommands, AViewsMenusGoWithIt) {
    // The menu belongs to tab-2 but is also shown on win-1, a window that stays open, so cleanup
    // has to follow the owner and not the window that shows it.
    const json rid = ok("plugin:menu|create_default", json::object(), "tab-2")[0];
    ok("plugin:menu|set_as_app_menu", {{"rid", rid}}, "tab-2");
    ok("plugin:menu|set_as_window_menu", {{"rid", rid}, {"window", "win-1"}}, "tab-2");
    ASSERT_TRUE(driver_->app_menu());
    // Destroying the window takes its view along, and the view's resources with it.
    ASSERT_TRUE(app_->handle().get_window("win-2")->destroy());
    EXPECT_FALSE(driver_->app_menu());
    EXPECT_FALSE(driver_->window_menu("win-1"));
}

}  // namespace
}  // namespace shell::testing
