/*
 * Keeps the shown menus in step with their trees. Setting a menu drops the watch on the one it
 * replaces, stores the new menu with its watch token and hands it to the backend. From then on the
 * watcher hands the menu over again after each change, or null once it is closed. Accelerator
 * lookups read the same stored roles. Activation is a separate path that uses no role: it leads
 * from an item either to the page that made it or, for a predefined item, to the backend or the
 * core.
 */
#include "menu_roles.hpp"

#include "../app_core.hpp"

namespace shell::detail {

// The watchers capture `this`, and the menus are shared and may outlive this object, so each watch
// has to end here.
MenuRoles::~MenuRoles() {
    if (app_.menu) app_.menu->unwatch(app_.token);
    for (auto& [key, entry] : windows_) {
        if (entry.second.menu) entry.second.menu->unwatch(entry.second.token);
    }
}

// The watch ends before the reset, because the reset loses both the menu and the token needed to
// end it. An empty role passes through unchanged.
void MenuRoles::drop(Role& role) {
    if (role.menu) role.menu->unwatch(role.token);
    role = {};
}

std::shared_ptr<MenuNode> MenuRoles::set_app_menu(std::shared_ptr<MenuNode> menu) {
    // Copied before drop(), which clears the role's own reference.
    std::shared_ptr<MenuNode> previous = app_.menu;
    drop(app_);
    if (menu) {
        app_.menu = menu;
        app_.token = menu->watch([this](bool closed) {
            if (closed) {
                app_ = {};
                backend_.set_app_menu_impl(nullptr);
            } else {
                backend_.set_app_menu_impl(app_.menu);
            }
        });
    }
    backend_.set_app_menu_impl(menu);
    return previous;
}

std::shared_ptr<MenuNode> MenuRoles::set_window_menu(const std::shared_ptr<WindowRecord>& window,
                                                     std::shared_ptr<MenuNode> menu) {
    // Entries of windows that are gone go first: a new window may reuse the address.
    for (auto it = windows_.begin(); it != windows_.end();) {
        auto live = it->second.first.lock();
        // An expired pointer is not the only sign of a gone window: a record that something still
        // holds counts as gone once `alive` is false.
        if (!live || !live->alive.load()) {
            drop(it->second.second);
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
    // Creates the entry on first use. Setting a null menu leaves the entry in place with an empty
    // role.
    auto& entry = windows_[window.get()];
    entry.first = window;
    std::shared_ptr<MenuNode> previous = entry.second.menu;
    drop(entry.second);
    if (menu) {
        entry.second.menu = menu;
        // The watcher lives in the menu, so it holds the window weakly and does not prolong its
        // life. The raw pointer serves only as a map key and is not dereferenced.
        std::weak_ptr<WindowRecord> weak = window;
        const WindowRecord* key = window.get();
        entry.second.token = menu->watch([this, weak, key](bool closed) {
            auto live = weak.lock();
            auto found = windows_.find(key);
            if (found == windows_.end()) return;
            if (closed) found->second.second = {};
            // After a close the role is already empty, so this same call passes null and takes the
            // bar away.
            if (live && live->alive.load()) backend_.set_window_menu_impl(*live, found->second.second.menu);
        });
    }
    backend_.set_window_menu_impl(*window, menu);
    return previous;
}

std::shared_ptr<MenuNode> MenuRoles::window_menu(const WindowRecord& window) const {
    const auto found = windows_.find(&window);
    // The key is a bare address, so an entry counts only if its weak pointer still leads to this
    // very record. A leftover entry at a reused address gives null.
    if (found == windows_.end() || found->second.first.lock().get() != &window) return nullptr;
    return found->second.second.menu;
}

std::shared_ptr<MenuNode> MenuRoles::accelerated(const WindowRecord& window, const Accelerator& accelerator) const {
    if (auto bar = window_menu(window)) {
        if (auto item = bar->find_accelerated(accelerator)) return item;
    }
    if (app_.menu) return app_.menu->find_accelerated(accelerator);
    return nullptr;
}

namespace {

// Null when no live window has the focus; callers must expect that.
std::shared_ptr<WindowRecord> focused_window(AppCore& core) {
    for (const auto& window : core.all_windows()) {
        if (window->alive.load() && core.backend().is_focused_impl(*window)) return window;
    }
    return nullptr;
}

// Does nothing without a window or when none of its web views has the focus.
void edit(AppCore& core, WindowRecord* window, StandardItem command) {
    if (window == nullptr) return;
    if (WebviewRecord* webview = core.backend().focused_webview_impl(*window)) {
        core.backend().edit_command_impl(*webview, command);
    }
}

}  // namespace

void activate_menu_node(AppCore& core, MenuNode& node, const std::shared_ptr<WindowRecord>& shown_in) {
    if (!node.enabled() || node.is_container()) return;  // a submenu only opens
    if (node.kind() != MenuKind::Predefined) {
        node.activate();
        return;
    }
    // A closed window is treated like none given: the focused one stands in, and may be null too.
    std::shared_ptr<WindowRecord> window = shown_in && shown_in->alive.load() ? shown_in : focused_window(core);
    Backend& backend = core.backend();
    // The first switch takes the items that can do without a window. The rest leave through
    // `default`, pass the null check and reach the second switch, which dereferences the window.
    switch (node.predefined()) {
        case PredefinedItem::Separator: return;
        case PredefinedItem::Copy: return edit(core, window.get(), StandardItem::Copy);
        case PredefinedItem::Cut: return edit(core, window.get(), StandardItem::Cut);
        case PredefinedItem::Paste: return edit(core, window.get(), StandardItem::Paste);
        case PredefinedItem::SelectAll: return edit(core, window.get(), StandardItem::SelectAll);
        case PredefinedItem::Undo: return edit(core, window.get(), StandardItem::Undo);
        case PredefinedItem::Redo: return edit(core, window.get(), StandardItem::Redo);
        case PredefinedItem::Quit: return core.request_exit(0);
        case PredefinedItem::About: return backend.show_about_impl(core.context().product_name, core.context().version);
        default: break;
    }
    if (!window) return;
    switch (node.predefined()) {
        case PredefinedItem::Minimize: return backend.minimize_impl(*window);
        // A toggle: the state is read from the backend at each activation, so a window the user
        // has already maximized is restored.
        case PredefinedItem::Maximize: return backend.set_maximized_impl(*window, !backend.is_maximized_impl(*window));
        case PredefinedItem::Fullscreen:
            return backend.set_fullscreen_impl(*window, !backend.is_fullscreen_impl(*window));
        case PredefinedItem::CloseWindow: return core.handle_close_request(*window);
        default: return;
    }
}

}  // namespace shell::detail
