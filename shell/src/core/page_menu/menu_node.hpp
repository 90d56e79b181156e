#pragma once
// The menus that pages build: a tree of nodes, each a menu, submenu or item. An item may sit in several
// menus at once. A change anywhere in a tree reaches the watchers of its roots, so what shows the tree
// (a menu bar, the application menu, a tray icon's menu) follows it. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../image/image.hpp"
#include "accelerator.hpp"
#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

enum class MenuKind : std::uint8_t { Menu, Submenu, MenuItem, Check, Icon, Predefined };

[[nodiscard]] std::string_view menu_kind_name(MenuKind kind);
[[nodiscard]] sirm::Result<MenuKind, Error> menu_kind_from_name(std::string_view name);

enum class PredefinedItem : std::uint8_t {
    Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen, CloseWindow, Quit, About,
};

[[nodiscard]] sirm::Result<PredefinedItem, Error> predefined_item_from_name(std::string_view name);
// The text a predefined item shows when the page gives none.
[[nodiscard]] std::string_view predefined_item_text(PredefinedItem item);

class MenuNode : public std::enable_shared_from_this<MenuNode> {
public:
    // Sends an item's id to the page that made it.
    using Activation = std::function<void(const std::string& id)>;
    // Runs after a change in the tree below a watched root; `closed` when the root itself was closed.
    using Watcher = std::function<void(bool closed)>;

    // An empty id gets a new unique one.
    [[nodiscard]] static std::shared_ptr<MenuNode> make(MenuKind kind, std::string id);

    [[nodiscard]] MenuKind kind() const { return kind_; }
    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] bool is_container() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }

    [[nodiscard]] const std::string& text() const { return text_; }
    void set_text(std::string text);
    [[nodiscard]] bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    [[nodiscard]] bool checked() const { return checked_; }
    void set_checked(bool checked);
    [[nodiscard]] const std::optional<Accelerator>& accelerator() const { return accelerator_; }
    void set_accelerator(std::optional<Accelerator> accelerator);
    [[nodiscard]] const std::shared_ptr<const Image>& icon() const { return icon_; }
    void set_icon(std::shared_ptr<const Image> icon);
    [[nodiscard]] PredefinedItem predefined() const { return predefined_; }
    void set_predefined(PredefinedItem item) { predefined_ = item; }
    void set_activation(Activation activation) { activation_ = std::move(activation); }
    [[nodiscard]] const Activation& activation() const { return activation_; }
    // The resource id the node has in its page's table (0 before it has one).
    std::uint32_t rid = 0;

    // ---- tree: only menus and submenus hold items ---------------------------------------------------
    [[nodiscard]] const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }
    // All or nothing: refuses a position beyond the end, a Menu as an item, and an item that holds this
    // menu (a cycle).
    sirm::Result<void, Error> insert(std::span<const std::shared_ptr<MenuNode>> items, std::size_t position);
    sirm::Result<void, Error> append(std::span<const std::shared_ptr<MenuNode>> items);
    sirm::Result<void, Error> prepend(std::span<const std::shared_ptr<MenuNode>> items);
    // Removes the first occurrence; false when the item is not in this menu.
    bool remove(const MenuNode& item);
    // The removed item, or null for a position beyond the end.
    std::shared_ptr<MenuNode> remove_at(std::size_t position);
    // The first node with this id below this one, depth first.
    [[nodiscard]] std::shared_ptr<MenuNode> find(std::string_view id) const;
    // The first item below this one whose accelerator this is.
    [[nodiscard]] std::shared_ptr<MenuNode> find_accelerated(const Accelerator& accelerator) const;
    [[nodiscard]] bool contains(const MenuNode& node) const;

    // The node's close: it leaves every menu holding it, and the watchers of a closed root hear of it.
    void close();

    [[nodiscard]] int watch(Watcher watcher);
    void unwatch(int token);

    // A check item toggles; then the id goes to the page. Predefined items are carried out by their caller.
    void activate();

private:
    MenuNode(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
    void changed();
    void collect_roots(std::vector<std::shared_ptr<MenuNode>>& roots);
    void check_insertable(std::span<const std::shared_ptr<MenuNode>> items, sirm::Result<void, Error>& out) const;

    const MenuKind kind_;
    const std::string id_;
    std::string text_;
    bool enabled_ = true;
    bool checked_ = false;
    std::optional<Accelerator> accelerator_;
    std::shared_ptr<const Image> icon_;
    PredefinedItem predefined_ = PredefinedItem::Separator;
    Activation activation_;
    std::vector<std::shared_ptr<MenuNode>> items_;
    std::vector<std::weak_ptr<MenuNode>> parents_;
    std::map<int, Watcher> watchers_;
    int next_watch_ = 1;
};

}  // namespace shell::detail
