#pragma once
// The events the shell itself sends to pages: a window's changes reach the listeners of its web views
// (and those that target it); new windows and web views are announced to every page.
#include <optional>
#include <string_view>

#include "shell/window_event.hpp"

namespace shell::detail {

class EventRegistry;

// "shell://resize", "shell://move", "shell://close-requested", "shell://destroyed", "shell://focus",
// "shell://blur", "shell://scale-change", "shell://theme-changed".
// `inner_size`: the window's inner size now, for the scale change's payload.
void send_window_event_to_pages(EventRegistry& events, std::string_view window_label, const WindowEvent& event,
                                std::optional<PhysicalSize> inner_size = std::nullopt);
// "shell://window-created" and "shell://webview-created", with {label}.
void announce_window_to_pages(EventRegistry& events, std::string_view window_label);
void announce_webview_to_pages(EventRegistry& events, std::string_view webview_label);

// A theme as pages see it: "light", "dark", or null.
[[nodiscard]] const char* theme_name(Theme theme);

}  // namespace shell::detail
