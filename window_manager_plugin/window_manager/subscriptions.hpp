#pragma once
// Tab-event subscriptions of pages: every tab event of a window reaches the page's channel, in order.
#include <functional>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace window_manager_plugin::window_manager {

// A page's channel as a subscription sees it: sends one JSON text; false once the page that made it is gone
// (navigated away, reloaded or closed).
using PageChannel = std::function<bool(const std::string& json_text)>;

// The first message is "tabsInitialized" with the window's tabs and active tab; then every tab event of
// the window, in order, until the window is gone or the page's channel refuses a message.
[[nodiscard]] sirm::Result<void, shell::Error> subscribe_to_tab_events(const shell::AppHandle& app,
                                                                       const std::string& window_label,
                                                                       PageChannel channel);

}  // namespace window_manager_plugin::window_manager
