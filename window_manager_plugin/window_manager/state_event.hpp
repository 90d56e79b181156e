#pragma once
// Change notices to the StateManager. A notice only says that something of a window changed: the saver
// reads no field of it and collects the session fresh from the live windows.
#include <cstdint>
#include <string>
#include <variant>

#include "support/async/channel.hpp"
#include "window_manager_plugin/window_manager/models.hpp"

namespace window_manager_plugin::window_manager {

namespace state_events {

struct WindowAdded {
    std::string window_id;
};
struct WindowClosed {  // a closed window simply leaves the next save; nothing sends this
    std::string window_id;
};
struct TabAdded {
    std::string window_id;
    std::string tab_id;
    Url url;
};
struct TabClosed {
    std::string window_id;
    std::string tab_id;
};
struct ActiveTabChanged {
    std::string window_id;
    std::string active_tab_id;
};
struct UrlChanged {
    std::string window_id;
    std::string tab_id;
    Url url;
};
struct WindowMoved {
    std::string window_id;
};
struct WindowResized {
    std::string window_id;
};
// The window's tab-event reader fell behind its broadcast and lost `missed` events: something changed.
struct TabEventsMissed {
    std::string window_id;
    std::uint64_t missed = 0;
};

}  // namespace state_events

using WindowStateEvent =
    std::variant<state_events::WindowAdded, state_events::WindowClosed, state_events::TabAdded,
                 state_events::TabClosed, state_events::ActiveTabChanged, state_events::UrlChanged,
                 state_events::WindowMoved, state_events::WindowResized, state_events::TabEventsMissed>;

using StateEventChannel = sirm::async::Channel<WindowStateEvent>;
using StateEventSender = StateEventChannel::Sender;
using StateEventReceiver = StateEventChannel::Receiver;

inline constexpr std::size_t kStateEventCapacity = 100;

// Debug form for the log: WindowMoved { window_id: "w1" }, TabAdded { window_id: "w1", tab_id: "t1",
// url: "http://localhost/a/" }.
[[nodiscard]] std::string describe(const WindowStateEvent& notice);

}  // namespace window_manager_plugin::window_manager
