#pragma once
// The records windows and tabs are made from, and the records of the window-session file.
//
// Window ids and tab ids are random version-4 UUID texts; an id read back from the session file is used
// exactly as stored, never parsed. A window's id is also its native window's label and title; a tab's id
// is its web view's label.
#include <cstdint>
#include <string>
#include <vector>

#include "support/result/result.hpp"
#include "support/url/url.hpp"
#include "window_manager_plugin/window_manager/error.hpp"

namespace window_manager_plugin::window_manager {

using Url = sirm::url::Url;

// A fresh id: hyphenated lower-case UUID of version 4.
[[nodiscard]] std::string new_id();

// The identity of one tab. The same shape is used for the tab list pages receive.
struct TabInfo {
    std::string id;
    Url url;
    friend bool operator==(const TabInfo&, const TabInfo&) = default;
};

// Everything window creation needs. The first tab is held apart so that a window without tabs cannot be
// described; tab order is the order windows create their tabs in.
struct WindowConfig {
    std::string id;
    std::string active_tab_id;  // not compared with the tabs
    TabInfo first_tab;
    std::vector<TabInfo> further_tabs;
    std::uint32_t width = 0;  // inner size in logical pixels
    std::uint32_t height = 0;
    std::int32_t x = 0;  // position in logical pixels
    std::int32_t y = 0;
    bool maximized = false;
    bool visible = true;
    bool fullscreen = false;
};

// One tab in the session file.
struct TabSnapshot {
    std::string id;
    Url url;  // as last reported by the page
    friend bool operator==(const TabSnapshot&, const TabSnapshot&) = default;
};

// One window in the session file.
struct WindowSnapshot {
    std::string id;
    std::string active_tab_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool maximized = false;
    bool visible = true;
    bool fullscreen = false;
    std::vector<TabSnapshot> tabs;
    friend bool operator==(const WindowSnapshot&, const WindowSnapshot&) = default;
};

// The whole session file.
struct Snapshot {
    std::vector<WindowSnapshot> windows;
    std::vector<WindowSnapshot> recent_closed;  // never filled by this program; required when reading
    std::uint64_t last_saved = 0;               // Unix seconds
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// A tab with a fresh id showing `url`.
[[nodiscard]] TabInfo new_tab_info(Url url);

// A new window with one tab at `url`: 1280 x 720 at (100, 100), visible, neither maximized nor full screen.
// The tab's id is made before the window's.
[[nodiscard]] WindowConfig new_window_config(Url url);

// The config of a saved window, values taken over unchanged; EmptyWindowSnapshot when it has no tab.
[[nodiscard]] sirm::Result<WindowConfig, WindowManagerError> window_config_from_snapshot(WindowSnapshot snapshot);

}  // namespace window_manager_plugin::window_manager
