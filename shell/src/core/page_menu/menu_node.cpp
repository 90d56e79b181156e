/*
 * Builds menus as a graph of shared nodes and tells watchers when something in it changes. A node
 * owns its items through shared_ptr and knows the nodes that hold it through weak_ptr, one link
 * per occurrence, so an item may sit in several menus or twice in one. insert, remove and
 * remove_at keep items_ and parents_ in step; they and the setters end in changed, which climbs
 * the parent links to the watchers above. insert refuses cycles, which would make the recursive
 * searches endless.
 */
#include "menu_node.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace shell::detail {

namespace {

// Read in both directions by the two lookups below; a kind without an entry would be named "Menu"
// and could not be found by name.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kind_names{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
    {MenuKind::Predefined, "Predefined"},
}};

struct PredefinedName {
    PredefinedItem item;
    std::string_view name;
    std::string_view text;
};

constexpr std::array<PredefinedName, 13> predefined_names{{
    {PredefinedItem::Separator, "Separator", ""},
    {PredefinedItem::Copy, "Copy", "Copy"},
    {PredefinedItem::Cut, "Cut", "Cut"},
    {PredefinedItem::Paste, "Paste", "Paste"},
    {PredefinedItem::SelectAll, "SelectAll", "Select All"},
    {PredefinedItem::Undo, "Undo", "Undo"},
    {PredefinedItem::Redo, "Redo", "Redo"},
    {PredefinedItem::Minimize, "Minimize", "Minimize"},
    {PredefinedItem::Maximize, "Maximize", "Maximize"},
    {PredefinedItem::Fullscreen, "Fullscreen", "Toggle Full Screen"},
    {PredefinedItem::CloseWindow, "CloseWindow", "Close Window"},
    {PredefinedItem::Quit, "Quit", "Quit"},
    {PredefinedItem::About, "About", "About"},
}};

std::string new_item_id() {
    // Atomic, so two threads cannot draw the same number; the first id is "menu-item-1".
    static std::atomic<std::uint64_t> next{1};
    return "menu-item-" + std::to_string(next.fetch_add(1));
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
    for (const auto& [k, name] : kind_names) {
        if (k == kind) return name;
    }
    return "Menu";
}

sirm::Result<MenuKind, Error> menu_kind_from_name(std::string_view name) {
    for (const auto& [kind, n] : kind_names) {
        if (n == name) return kind;
    }
    return sirm::fail(Error::invalid_argument("unknown menu kind \"" + std::string(name) +
                              "\": expected Menu, Submenu, MenuItem, Check, Icon or Predefined"));
}

sirm::Result<PredefinedItem, Error> predefined_item_from_name(std::string_view name) {
    for (const auto& entry : predefined_names) {
        if (entry.name == name) return entry.item;
    }
    return sirm::fail(Error::invalid_argument("unknown predefined menu item \"" + std::string(name) + "\""));
}

std::string_view predefined_item_text(PredefinedItem item) {
    for (const auto& entry : predefined_names) {
        if (entry.item == item) return entry.text;
    }
    return "";
}

std::shared_ptr<MenuNode> MenuNode::make(MenuKind kind, std::string id) {
    if (id.empty()) id = new_item_id();
    return std::shared_ptr<MenuNode>(new MenuNode(kind, std::move(id)));
}

void MenuNode::set_text(std::string text) {
    text_ = std::move(text);
    changed();
}

void MenuNode::set_enabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void MenuNode::set_checked(bool checked) {
    checked_ = checked;
    changed();
}

void MenuNode::set_accelerator(std::optional<Accelerator> accelerator) {
    accelerator_ = std::move(accelerator);
    changed();
}

void MenuNode::set_icon(std::shared_ptr<const Image> icon) {
    icon_ = std::move(icon);
    changed();
}

bool MenuNode::contains(const MenuNode& node) const {
    for (const auto& item : items_) {
        if (item.get() == &node || item->contains(node)) return true;
    }
    return false;
}

void MenuNode::check_insertable(std::span<const std::shared_ptr<MenuNode>> items,
                                sirm::Result<void, Error>& out) const {
    if (!is_container()) {
        out = sirm::fail(Error::invalid_argument("a " + std::string(menu_kind_name(kind_)) + " holds no items"));
        return;
    }
    for (const auto& item : items) {
        if (item->kind() == MenuKind::Menu) {
            out = sirm::fail(Error::invalid_argument("a Menu cannot be an item of another menu; make it a Submenu"));
            return;
        }
        // Adding a node to itself or to something below it would close a loop: with A holding B,
        // inserting A into B stops here because A contains B.
        if (item.get() == this || item->contains(*this)) {
            out = sirm::fail(Error::invalid_argument("menu item " + item->id() + " holds the menu it would be added to"));
            return;
        }
    }
}

sirm::Result<void, Error> MenuNode::insert(std::span<const std::shared_ptr<MenuNode>> items, std::size_t position) {
    sirm::Result<void, Error> ok;
    check_insertable(items, ok);
    if (!ok) return ok;
    if (position > items_.size()) {
        return sirm::fail(Error::invalid_argument("position " + std::to_string(position) + " is out of range: the menu has " +
                                  std::to_string(items_.size()) + " items"));
    }
    // All checks are done by now, so a refused call leaves the menu untouched. A position equal to
    // the size appends, and watchers hear once for the whole batch.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
    for (const auto& item : items) item->parents_.push_back(weak_from_this());
    changed();
    return {};
}

sirm::Result<void, Error> MenuNode::append(std::span<const std::shared_ptr<MenuNode>> items) {
    return insert(items, items_.size());
}

sirm::Result<void, Error> MenuNode::prepend(std::span<const std::shared_ptr<MenuNode>> items) {
    return insert(items, 0);
}

namespace {

// One parent link per occurrence: drop one that points at `parent`.
void drop_parent(std::vector<std::weak_ptr<MenuNode>>& parents, const MenuNode* parent) {
    for (auto it = parents.begin(); it != parents.end(); ++it) {
        if (it->lock().get() == parent) {
            parents.erase(it);
            return;
        }
    }
}

}  // namespace

bool MenuNode::remove(const MenuNode& item) {
    // Only the first occurrence goes: from a, b, a it leaves b, a, and the node a keeps one parent
    // link.
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == &item; });
    if (it == items_.end()) return false;
    // Keeps the node alive through the erase, which may drop the last other reference, so that its
    // parents_ can still be updated.
    std::shared_ptr<MenuNode> removed = *it;
    items_.erase(it);
    drop_parent(removed->parents_, this);
    changed();
    return true;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
    if (position >= items_.size()) return nullptr;
    std::shared_ptr<MenuNode> removed = items_[position];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    drop_parent(removed->parents_, this);
    changed();
    return removed;
}

// Searches depth first in item order, an item before what it holds, so among duplicate ids the
// first in that order wins; this node itself is not tested.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
    for (const auto& item : items_) {
        if (item->id() == id) return item;
        if (auto below = item->find(id)) return below;
    }
    return nullptr;
}

std::shared_ptr<MenuNode> MenuNode::find_accelerated(const Accelerator& accelerator) const {
    for (const auto& item : items_) {
        // An item without an accelerator never matches; otherwise the key and all four modifier
        // flags must be equal.
        if (item->accelerator_ == accelerator) return item;
        if (auto below = item->find_accelerated(accelerator)) return below;
    }
    return nullptr;
}

void MenuNode::close() {
    // The menus holding this node may be its only owners, and the removals below would then
    // destroy it while close still runs.
    const auto keep = shared_from_this();
    // Collected first, because each remove erases from parents_, which would upset a loop over it.
    // A menu holding the node twice is listed twice, and its second turn removes nothing.
    std::vector<std::shared_ptr<MenuNode>> holders;
    for (const auto& parent : parents_) {
        if (auto p = parent.lock()) holders.push_back(std::move(p));
    }
    for (const auto& holder : holders) {
        while (holder->remove(*this)) {
        }
    }
    parents_.clear();
    // Emptied before the calls, so each watcher hears of the closing once and may call unwatch
    // without disturbing this loop. They get true for closed, where changed passes false.
    const auto watchers = std::exchange(watchers_, {});
    for (const auto& [token, watcher] : watchers) watcher(true);
}

int MenuNode::watch(Watcher watcher) {
    const int token = next_watch_++;
    watchers_.emplace(token, std::move(watcher));
    return token;
}

void MenuNode::unwatch(int token) { watchers_.erase(token); }

// Collects this node and every node above it, not just the topmost. The test for a known node
// keeps one reached by two routes from being listed twice: an item in A and B, both held by M,
// gives item, A, M, B.
void MenuNode::collect_roots(std::vector<std::shared_ptr<MenuNode>>& roots) {
    if (std::find(roots.begin(), roots.end(), shared_from_this()) != roots.end()) return;
    roots.push_back(shared_from_this());
    for (const auto& parent : parents_) {
        if (auto p = parent.lock()) p->collect_roots(roots);
    }
}

// Every node above (and this one) hears of it: a watched node need not be a root.
void MenuNode::changed() {
    std::vector<std::shared_ptr<MenuNode>> above;
    collect_roots(above);
    for (const auto& node : above) {
        // A copy, so a watcher may add or remove watchers meanwhile; one removed during the loop
        // is still called this time.
        const auto watchers = node->watchers_;
        for (const auto& [token, watcher] : watchers) watcher(false);
    }
}

void MenuNode::activate() {
    // Toggled first, so the watchers and then activation_ find the new state.
    if (kind_ == MenuKind::Check) set_checked(!checked_);
    if (activation_) activation_(id_);
}

}  // namespace shell::detail
