/*
 * Exercises the menu tree behind page menus: ordered edits, lookup by id or shortcut, change
 * notices and activation. Nodes are shared pointers made by MenuNode::make, and one node may sit
 * in several menus at once. A change to a node is therefore heard by watchers on each menu that
 * holds it, directly or through a submenu. Edits take a whole array of nodes and either apply all
 * of it or refuse all of it.
 */
#include "core/page_menu/menu_node.hpp"

#include <gtest/gtest.h>

namespace shell::detail {
namespace {

// The ids of the direct children in display order; submenus are not entered.
std::vector<std::string> ids(const MenuNode& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) out.push_back(item->id());
    return out;
}

std::shared_ptr<MenuNode> item(const std::string& id) { return MenuNode::make(MenuKind::MenuItem, id); }

// Positions count from zero and name the slot the first new node takes: inserting m and n at 2
// into z, a, b gives z, a, m, n, b.
TEST(MenuNode, TreeOperationsKeepOrderAndRefuseWholeOnBadInput) {
    auto menu = MenuNode::make(MenuKind::Menu, "root");
    const std::shared_ptr<MenuNode> first[] = {item("a"), item("b")};
    ASSERT_TRUE(menu->append(first));
    const std::shared_ptr<MenuNode> front[] = {item("z")};
    ASSERT_TRUE(menu->prepend(front));
    const std::shared_ptr<MenuNode> middle[] = {item("m"), item("n")};
    ASSERT_TRUE(menu->insert(middle, 2));
    EXPECT_EQ(ids(*menu), (std::vector<std::string>{"z", "a", "m", "n", "b"}));

    // Each refusal leaves the menu as it was.
    const std::shared_ptr<MenuNode> late[] = {item("late")};
    auto beyond = menu->insert(late, 6);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().text(), "position 6 is out of range: the menu has 5 items");
    // The acceptable item comes first on purpose. If append added nodes while still checking them,
    // "ok" would be left in the menu, and the comparison of ids below would fail.
    const std::shared_ptr<MenuNode> with_menu[] = {item("ok"), MenuNode::make(MenuKind::Menu, "other")};
    EXPECT_FALSE(menu->append(with_menu));
    const std::shared_ptr<MenuNode> itself[] = {menu};
    EXPECT_FALSE(menu->append(itself));
    auto leaf = item("leaf");
    // A plain item holds no children. The "late" node can be offered again because the refused
    // insert did not attach it anywhere.
    EXPECT_FALSE(leaf->append(late));
    EXPECT_EQ(ids(*menu), (std::vector<std::string>{"z", "a", "m", "n", "b"}));

    EXPECT_EQ(menu->remove_at(1)->id(), "a");
    // Four items are left after the removal above, at positions 0 to 3, so 4 is just past the end
    // and gives null, not an error.
    EXPECT_EQ(menu->remove_at(4), nullptr);
    EXPECT_TRUE(menu->remove(*menu->items()[0]));
    // The leaf was never in this menu, so remove reports false and changes nothing.
    EXPECT_FALSE(menu->remove(*leaf));
    EXPECT_EQ(ids(*menu), (std::vector<std::string>{"m", "n", "b"}));
}

// The tree is root, file, recent, open, put together from the inside out. Both lookups have to go
// down through two submenus to reach the item.
TEST(MenuNode, FindsBelowAndRefusesCycles) {
    auto root = MenuNode::make(MenuKind::Menu, "root");
    auto file = MenuNode::make(MenuKind::Submenu, "file");
    auto recent = MenuNode::make(MenuKind::Submenu, "recent");
    auto open = item("open");
    open->set_accelerator(parse_accelerator("Ctrl+O").value());
    const std::shared_ptr<MenuNode> in_recent[] = {open};
    ASSERT_TRUE(recent->append(in_recent));
    const std::shared_ptr<MenuNode> in_file[] = {recent};
    ASSERT_TRUE(file->append(in_file));
    const std::shared_ptr<MenuNode> in_root[] = {file};
    ASSERT_TRUE(root->append(in_root));

    EXPECT_EQ(root->find("open"), open);
    EXPECT_EQ(root->find("nothing"), nullptr);
    // Shortcuts are compared in parsed form, so "Ctrl+O" and "CmdOrCtrl+o" find the same item
    // although their texts differ.
    EXPECT_EQ(root->find_accelerated(parse_accelerator("CmdOrCtrl+o").value()), open);
    // Having a parent already is no reason for refusal, since a node may have several. The ring
    // is: nodes own their children through shared pointers, so file and recent would keep each
    // other alive, and a walk down the tree would not end.
    const std::shared_ptr<MenuNode> outer[] = {file};
    EXPECT_FALSE(recent->append(outer));  // file holds recent
}

// The item sits in edit, which sits in bar, and also directly in tray. One change to it thus has
// two ways up, and the watcher at each top is called once.
TEST(MenuNode, ChangesReachTheWatchersOfEveryMenuAboveAndCloseLeavesThem) {
    auto bar = MenuNode::make(MenuKind::Menu, "bar");
    auto tray = MenuNode::make(MenuKind::Menu, "tray");
    auto edit = MenuNode::make(MenuKind::Submenu, "edit");
    auto shared = item("shared");
    const std::shared_ptr<MenuNode> one[] = {shared};
    ASSERT_TRUE(edit->append(one));
    const std::shared_ptr<MenuNode> sub[] = {edit};
    ASSERT_TRUE(bar->append(sub));
    ASSERT_TRUE(tray->append(one));

    // The watchers are added after the tree is built, so the appends above leave no entries in
    // this list.
    std::vector<std::string> heard;
    (void)bar->watch([&](bool closed) { heard.push_back(closed ? "bar closed" : "bar"); });
    (void)tray->watch([&](bool closed) { heard.push_back(closed ? "tray closed" : "tray"); });
    shared->set_text("Shared");
    EXPECT_EQ(heard, (std::vector<std::string>{"bar", "tray"}));

    heard.clear();
    // Closing the item takes it out of both parents. To the menus above this is an ordinary
    // change, so their watchers get closed = false.
    shared->close();  // leaves edit and tray
    EXPECT_TRUE(edit->items().empty());
    EXPECT_TRUE(tray->items().empty());
    EXPECT_EQ(heard, (std::vector<std::string>{"bar", "tray"}));

    heard.clear();
    // Only the watchers of the closed menu itself hear closed = true. The bar no longer shares
    // anything with the tray and stays silent.
    tray->close();
    EXPECT_EQ(heard, (std::vector<std::string>{"tray closed"}));
}

// Each activation flips the check mark and then or before that hands the id to the callback, so
// two activations end unchecked with "wrap" sent twice.
TEST(MenuNode, ActivationTogglesACheckItemAndSendsTheId) {
    std::vector<std::string> sent;
    auto check = MenuNode::make(MenuKind::Check, "wrap");
    check->set_activation([&](const std::string& id) { sent.push_back(id); });
    check->activate();
    EXPECT_TRUE(check->checked());
    check->activate();
    EXPECT_FALSE(check->checked());
    // An empty id asks for a generated one, which must differ from node to node because find and
    // the activation callback tell items apart by id.
    auto plain = MenuNode::make(MenuKind::MenuItem, "");
    EXPECT_FALSE(plain->id().empty());
    EXPECT_NE(plain->id(), MenuNode::make(MenuKind::MenuItem, "")->id());
    EXPECT_EQ(sent, (std::vector<std::string>{"wrap", "wrap"}));
}

}  // namespace
}  // namespace shell::detail
