#pragma once
// Event listeners of pages and the emission of named events to them. A listener is a page's channel:
// an emission sends {"event": name, "payload": value, "id": listener id} on it. Listeners whose page has
// moved on are dropped at the next emission that finds them gone.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "channel_sender.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

// What a listener listens to. Any: every emission that reaches the web view it lives in; Window or
// Webview: the emissions sent to the window or web view so labelled, wherever the listener lives.
struct EventTarget {
    enum class Kind : std::uint8_t { Any, Window, Webview };
    Kind kind = Kind::Any;
    std::string label{};
    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

class EventRegistry {
public:
    // Fails for an illegal event name; otherwise returns the listener's id.
    [[nodiscard]] sirm::Result<std::uint64_t, std::string> listen(std::string_view event, ChannelSender handler,
                                                                  EventTarget target = {});
    // Removes the listener `id` of `event` if the web view `webview_label` registered it.
    void unlisten(std::string_view event, std::uint64_t id, std::string_view webview_label);

    // To every listener of `event`.
    [[nodiscard]] sirm::Result<void, std::string> emit(std::string_view event, const nlohmann::json& payload);
    // To the listeners of `event` in the web view labelled `webview_label`, and those that target it.
    [[nodiscard]] sirm::Result<void, std::string> emit_to(std::string_view webview_label, std::string_view event,
                                                          const nlohmann::json& payload);
    // The same with a payload that is compact, valid JSON text already; it is sent as written.
    [[nodiscard]] sirm::Result<void, std::string> emit_json_to(std::string_view webview_label, std::string_view event,
                                                               std::string_view payload_json);
    // To the listeners of `event` in the web views of the window labelled `window_label`, and those that
    // target it.
    [[nodiscard]] sirm::Result<void, std::string> emit_to_window(std::string_view window_label, std::string_view event,
                                                                 const nlohmann::json& payload);

    [[nodiscard]] std::size_t listener_count() const;

private:
    struct Listener {
        std::uint64_t id;
        ChannelSender handler;
        EventTarget target;
    };
    // `to`: the web view or window the emission is sent to; none, every listener. The payload is compact,
    // valid JSON text.
    sirm::Result<void, std::string> emit_where(std::string_view event, std::string_view payload_json,
                                               std::optional<EventTarget> to);

    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
};

}  // namespace shell::detail
