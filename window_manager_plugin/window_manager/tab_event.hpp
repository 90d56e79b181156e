#pragma once
// A change of a window's tabs. Every managed window has one broadcast of these (capacity 100, held as
// 128): the tab operations send on it; the window's change-notice task and every page subscription read it.
#include <string>
#include <variant>
#include <vector>

#include "support/async/broadcast.hpp"
#include "support/json/error.hpp"
#include "window_manager_plugin/window_manager/models.hpp"

namespace window_manager_plugin::window_manager {

namespace tab_events {

struct TabAdded {
    std::string tab_id;
    Url url;  // as given, without the local server's port
};
struct TabClosed {
    std::string tab_id;
};
struct ActiveTabChanged {
    std::string active_tab_id;
};
// Only ever the first message of a page subscription; never sent on the broadcast.
struct TabsInitialized {
    std::vector<TabInfo> tabs;
    std::string active_tab_id;
};
struct UrlChanged {
    std::string tab_id;
    Url url;
};

}  // namespace tab_events

using TabEvent = std::variant<tab_events::TabAdded, tab_events::TabClosed, tab_events::ActiveTabChanged,
                              tab_events::TabsInitialized, tab_events::UrlChanged>;

using TabEventBroadcast = sirm::async::Broadcast<TabEvent>;
using TabEventSender = TabEventBroadcast::Sender;
using TabEventReceiver = TabEventBroadcast::Receiver;

inline constexpr std::size_t kTabEventCapacity = 100;

// The event's name as pages know it: "tabAdded", "tabClosed", "activeTabChanged", "tabsInitialized",
// "urlChanged".
[[nodiscard]] const char* tab_event_name(const TabEvent& event);

// The page form: compact JSON, members in ascending name order: {"data":{...},"event":"tabAdded"}.
[[nodiscard]] sirm::json::Result<std::string> serialize_tab_event(const TabEvent& event);

}  // namespace window_manager_plugin::window_manager
