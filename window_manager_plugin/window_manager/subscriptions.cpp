// Tab-event subscriptions of pages: a relay task moves the window's broadcast into an unbounded queue, a
// forward task moves the queue to the page's channel, so a slow page never holds up the window.
#include "window_manager_plugin/window_manager/subscriptions.hpp"

#include <utility>

#include "support/async/unbounded_queue.hpp"
#include "support/log/log.hpp"
#include "window_manager_plugin/window_manager/commands.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kSubscriptionsTarget = "window_manager_plugin::window_manager::commands";

using SubscriptionQueue = sirm::async::UnboundedQueue<TabEvent>;

// Ends when the broadcast closes (the window and its tabs are gone), when this receiver falls more than
// the broadcast holds behind, or when the forward task has ended (its page is gone).
sirm::async::Task<void> relay_tab_events(TabEventReceiver events, SubscriptionQueue::Sender queue) {
    for (;;) {
        auto event = co_await events.recv();
        if (!event) co_return;  // closed or lagged
        if (!queue.send(std::move(*event))) co_return;
    }
}

// Ends when the queue is closed and drained, or at the first message the page's channel refuses: the page
// that subscribed is gone, and a later page subscribes anew.
sirm::async::Task<void> forward_tab_events(SubscriptionQueue::Receiver queue, PageChannel channel) {
    for (;;) {
        std::optional<TabEvent> event = co_await queue.recv();
        if (!event) co_return;
        auto text = serialize_tab_event(*event);
        if (!text) continue;
        if (!channel(*text)) co_return;
    }
}

}  // namespace

sirm::Result<void, shell::Error> subscribe_to_tab_events(const shell::AppHandle& app,
                                                         const std::string& window_label, PageChannel channel) {
    SIRM_LOG_DEBUG(kSubscriptionsTarget, "Command: subscribe_to_tab_events for window {}", window_label);
    auto manager = app.get_state<WindowManager>();
    if (!manager) return sirm::fail(shell::Error::failed_to_receive_message());
    auto window = manager->get_window(window_label);
    if (!window) return sirm::fail(to_shell_error(std::move(window).error()));

    // Two separate readings, "tabs" then "state", never both locks at once.
    std::vector<TabInfo> tabs = (*window)->get_tabs();
    std::string active_tab_id = (*window)->get_active_tab_id();

    auto [sender, receiver] = SubscriptionQueue::create();
    (void)sender.send(tab_events::TabsInitialized{std::move(tabs), std::move(active_tab_id)});
    sirm::async::Runtime& runtime = manager->runtime();
    TabEventReceiver events = (*window)->subscribe_tab_events();
    runtime.spawn(relay_tab_events(std::move(events), std::move(sender)), "tab events relay");
    runtime.spawn(forward_tab_events(std::move(receiver), std::move(channel)), "tab events forward");
    return {};
}

}  // namespace window_manager_plugin::window_manager
