// The tab operations of a managed window. Each takes what it needs out of "state" and "tabs" under the
// locks, then calls the shell and announces the change with no lock held.
#include <utility>

#include "support/log/log.hpp"
#include "window_manager_plugin/window_manager/window.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kTarget = "window_manager_plugin::window_manager::window";

}  // namespace

// Returns the view by value and releases the lock on return, so callers can hide, show or navigate
// the tab without blocking other users of the map.
std::optional<TabView> ManagedWindow::find_tab_view(const std::string& tab_id) {
    std::lock_guard lock(tabs_->mutex);
    if (auto* tab = tabs_->map.find(tab_id)) return (*tab)->view();
    return std::nullopt;
}

sirm::Result<std::string, WindowManagerError> ManagedWindow::add_tab(TabInfo info) {
    SIRM_LOG_DEBUG(kTarget, "Adding tab with URL: {} to window {}", info.url.href(), label_);
    // The tab is built before the map is locked; if that fails, the error is returned with the map
    // and the active tab unchanged.
    SIRM_TRY(std::unique_ptr<Tab> tab, Tab::create(window_, menu_url_, info, tab_events_, port_));
    std::optional<std::unique_ptr<Tab>> replaced;
    {
        std::lock_guard lock(tabs_->mutex);
        replaced = tabs_->map.insert(info.id, std::move(tab));
    }
    replaced.reset();  // a tab of the same id goes, its web view closing outside the lock
    // Announced before the switch, so listeners hear of the tab before it is named as the active
    // one.
    announce(tab_events::TabAdded{info.id, info.url});
    SIRM_TRY_VOID(switch_to_tab(info.id));
    SIRM_LOG_DEBUG(kTarget, "Added tab {} to window {}", info.id, label_);
    // A member of a parameter is not moved implicitly on return, hence the explicit move; info.id
    // must not be used afterwards.
    return std::move(info.id);
}

sirm::Result<void, WindowManagerError> ManagedWindow::switch_to_tab(const std::string& tab_id) {
    std::string old_id;
    {
        std::lock_guard lock(state_->mutex);
        // Reading the old id and storing the new one under one lock gives each of two concurrent
        // switches the id it really replaced.
        old_id = std::exchange(state_->value.active_tab_id, tab_id);
    }
    // An old id with no tab behind it, such as an empty one, is skipped. Hiding comes before
    // showing, so selecting the tab that is already active still ends with it shown.
    if (auto old_tab = find_tab_view(old_id)) tab_hide(*old_tab);
    if (auto new_tab = find_tab_view(tab_id)) tab_show(*new_tab);
    announce(tab_events::ActiveTabChanged{tab_id});
    SIRM_LOG_DEBUG(kTarget, "Switched to tab {}", tab_id);
    return {};
}

sirm::Result<void, WindowManagerError> ManagedWindow::close_tab(const std::string& tab_id) {
    SIRM_LOG_DEBUG(kTarget, "Closing tab {}", tab_id);
    std::optional<std::unique_ptr<Tab>> removed;
    std::string old_active;
    std::string new_active;
    bool last_tab = false;
    {
        // Both locks are held so that no snapshot sees the tab gone while its id is still the
        // active one. The order, state before tabs, must match save_window_state, or the two could
        // deadlock.
        std::lock_guard state_lock(state_->mutex);
        std::lock_guard tabs_lock(tabs_->mutex);
        TabMap<std::unique_ptr<Tab>>& map = tabs_->map;
        if (map.size() == 1) {
            last_tab = true;
        } else {
            // The index has to be read before the removal, since it decides which neighbour takes
            // over.
            const std::optional<std::size_t> position = map.position(tab_id);
            removed = map.remove(tab_id);
            old_active = state_->value.active_tab_id;
            new_active = old_active;
            // Closing the active tab activates its left neighbour, or the new first tab if it
            // stood first. With tabs a, b, c, closing b (position 1) picks index 0, which is a;
            // closing a (position 0) also picks index 0, which is now b. Closing an inactive tab
            // leaves the active id alone.
            if (old_active == tab_id && position) {
                if (map.empty())
                    new_active.clear();
                else
                    new_active = map.id_at(*position > 0 ? *position - 1 : 0);
            }
            state_->value.active_tab_id = new_active;
        }
    }
    // The close callback locks the registry, so it runs only after the state and tabs locks are
    // released; a snapshot takes them in the opposite direction.
    if (last_tab) {
        // The window's destruction closes the last tab; nothing is removed and nothing announced.
        SIRM_LOG_DEBUG(kTarget, "Closing last tab");
        (*on_close_)();
        return {};
    }
    removed.reset();  // its web view closes here, with no lock held

    if (new_active.empty()) (*on_close_)();
    // True only if the closed tab was the active one and another took its place; otherwise nothing
    // needs showing and no change of active tab is announced.
    const bool active_moved = old_active == tab_id && !new_active.empty();
    if (active_moved) {
        if (auto shown = find_tab_view(new_active)) tab_show(*shown);
    }
    announce(tab_events::TabClosed{tab_id});
    if (active_moved) announce(tab_events::ActiveTabChanged{new_active});
    SIRM_LOG_DEBUG(kTarget, "Closed tab {}", tab_id);
    return {};
}

// The lookup's lock is already released when the navigation starts, and the navigation's own
// result is passed on unchanged.
sirm::Result<void, WindowManagerError> ManagedWindow::navigate_tab_in_window(const std::string& tab_id, Url url) {
    auto tab = find_tab_view(tab_id);
    if (!tab) return sirm::fail(WindowManagerError::tab_not_found(tab_id));
    return tab_navigate(*tab, std::move(url));
}

sirm::Result<std::string, WindowManagerError> ManagedWindow::tab_webview_label(const std::string& tab_id) {
    auto tab = find_tab_view(tab_id);
    if (!tab) return sirm::fail(WindowManagerError::tab_not_found(tab_id));
    return tab->webview.label();
}

// The action runs with "tabs" locked, which keeps the tab in the map for the duration of the call.
// It must therefore not call methods that take this lock, such as get_tabs or find_tab_view, nor
// keep the reference afterwards.
sirm::Result<void, WindowManagerError> ManagedWindow::with_tab(const std::string& tab_id,
                                                               const std::function<void(Tab&)>& action) {
    std::lock_guard lock(tabs_->mutex);
    auto* tab = tabs_->map.find(tab_id);
    if (!tab) return sirm::fail(WindowManagerError::tab_not_found(tab_id));
    action(**tab);
    return {};
}

std::vector<TabInfo> ManagedWindow::get_tabs() {
    std::vector<TabInfo> list;
    std::lock_guard lock(tabs_->mutex);
    list.reserve(tabs_->map.size());
    for (const auto& [id, tab] : tabs_->map) list.push_back(TabInfo{id, tab->current_url()});
    return list;
}

// The returned copy is made before the lock is released.
std::string ManagedWindow::get_active_tab_id() {
    std::lock_guard lock(state_->mutex);
    return state_->value.active_tab_id;
}

WindowSnapshot ManagedWindow::save_window_state() {
    SIRM_LOG_DEBUG(kTarget, "Saving state for window {}", label_);
    // Held until the return value is built, so the active id, the geometry and the tab list belong
    // to the same moment. The caller may hold the registry lock, so nothing in here may take it.
    std::lock_guard state_lock(state_->mutex);
    std::vector<TabSnapshot> tabs;
    {
        std::lock_guard tabs_lock(tabs_->mutex);
        tabs.reserve(tabs_->map.size());
        for (const auto& [id, tab] : tabs_->map) tabs.push_back(tab->save_state());
    }
    // A reference into the guarded state, valid to read here because state_lock lives to the end
    // of the function, unlike tabs_lock above.
    const WindowState& state = state_->value;
    return WindowSnapshot{.id = label_,
                          .active_tab_id = state.active_tab_id,
                          .width = state.width,
                          .height = state.height,
                          .x = state.x,
                          .y = state.y,
                          .maximized = state.maximized,
                          .visible = state.visible,
                          .fullscreen = state.fullscreen,
                          .tabs = std::move(tabs)};
}

}  // namespace window_manager_plugin::window_manager
