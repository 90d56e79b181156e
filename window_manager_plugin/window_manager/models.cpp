/*
 * Creates the configuration of a window, either fresh with a single tab or from a saved snapshot.
 * Both ways yield a first tab held apart from the further ones, so a WindowConfig cannot be
 * without a tab. Strings are moved through rather than copied where possible.
 */
#include "window_manager_plugin/window_manager/models.hpp"

#include <utility>

#include "support/ids/uuid.hpp"

namespace window_manager_plugin::window_manager {

std::string new_id() { return sirm::ids::new_uuid_v4(); }

TabInfo new_tab_info(Url url) { return TabInfo{new_id(), std::move(url)}; }

WindowConfig new_window_config(Url url) {
    // The tab is built first because its generated id is also the window's active tab id.
    TabInfo tab = new_tab_info(std::move(url));
    WindowConfig config{.id = new_id(),
                        .active_tab_id = tab.id,
                        .first_tab = std::move(tab),
                        .further_tabs = {},
                        .width = 1280,
                        .height = 720,
                        .x = 100,
                        .y = 100,
                        .maximized = false,
                        .visible = true,
                        .fullscreen = false};
    return config;
}

sirm::Result<WindowConfig, WindowManagerError> window_config_from_snapshot(WindowSnapshot snapshot) {
    // Has to come first: size() - 1 would wrap around and front() would be undefined on an empty
    // list.
    if (snapshot.tabs.empty()) return sirm::fail(WindowManagerError::empty_window_snapshot());
    auto tab_info = [](TabSnapshot& tab) { return TabInfo{std::move(tab.id), std::move(tab.url)}; };
    std::vector<TabInfo> further;
    further.reserve(snapshot.tabs.size() - 1);
    // Starts at 1 because tab 0 becomes first_tab: tabs A, B, C give A as first and B, C as
    // further, in order.
    for (std::size_t i = 1; i < snapshot.tabs.size(); ++i) further.push_back(tab_info(snapshot.tabs[i]));
    return WindowConfig{.id = std::move(snapshot.id),
                        .active_tab_id = std::move(snapshot.active_tab_id),
                        .first_tab = tab_info(snapshot.tabs.front()),
                        .further_tabs = std::move(further),
                        .width = snapshot.width,
                        .height = snapshot.height,
                        .x = snapshot.x,
                        .y = snapshot.y,
                        .maximized = snapshot.maximized,
                        .visible = snapshot.visible,
                        .fullscreen = snapshot.fullscreen};
}

}  // namespace window_manager_plugin::window_manager
