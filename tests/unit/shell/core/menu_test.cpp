/*
 * Checks how a menu is reduced to the items this platform has, on three submenus: one that loses
 * items in the middle, one that loses nothing and one that loses everything.
 */
#include "shell/menu.hpp"

#include <gtest/gtest.h>

namespace {

using shell::MenuItem;
using shell::StandardItem;

TEST(PlatformMenu, DropsOtherPlatformsItemsAndTheSeparatorsTheyLeaveBehind) {
    shell::Menu menu{{
        {"QELT Sirm",
         {MenuItem::standard_item(StandardItem::About), MenuItem::separator(),
          MenuItem::standard_item(StandardItem::Services), MenuItem::separator(),
          MenuItem::standard_item(StandardItem::Hide), MenuItem::standard_item(StandardItem::HideOthers),
          MenuItem::standard_item(StandardItem::ShowAll), MenuItem::separator(),
          MenuItem::standard_item(StandardItem::Quit)}},
        {"Help",
         {MenuItem::text_item("open_logs", "Open Logs"), MenuItem::separator(),
          MenuItem::text_item("clear_cache", "Clear Cache")}},
        {"Only mac", {MenuItem::standard_item(StandardItem::Services), MenuItem::separator()}},
    }};
    shell::Menu shown = shell::menu_for_this_platform(menu);
    ASSERT_EQ(shown.submenus.size(), 3u);
    // Removing four items leaves About, three separators in a row and Quit; the run collapses into
    // one separator.
    EXPECT_EQ(shown.submenus[0].items,
              (std::vector<MenuItem>{MenuItem::standard_item(StandardItem::About), MenuItem::separator(),
                                     MenuItem::standard_item(StandardItem::Quit)}));
    // A separator between two kept items stays.
    EXPECT_EQ(shown.submenus[1].items, menu.submenus[1].items);
    // The emptied submenu loses its trailing separator too but remains in the menu, hence three
    // submenus above.
    EXPECT_TRUE(shown.submenus[2].items.empty());
}

}  // namespace
