/*
 * Keeps the pages' listeners by event name and sends emissions to them. The public emit functions
 * differ only in the target they build and in whether the payload still has to be serialized;
 * emit_where does the sending for all of them and removes listeners whose page is gone on the way.
 * One mutex guards the map and the id counter, and it stays held while messages are pushed.
 */
#include "event_registry.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "event_name.hpp"

namespace shell::detail {

sirm::Result<std::uint64_t, std::string> EventRegistry::listen(std::string_view event, ChannelSender handler,
                                                               EventTarget target) {
    if (!is_valid_event_name(event)) return sirm::fail(illegal_event_name_text(event));
    std::lock_guard lock(mutex_);
    // One counter serves all event names, so an id is not used twice within a registry, even after
    // its listener is removed.
    const std::uint64_t id = next_id_++;
    auto it = listeners_.find(event);
    if (it == listeners_.end()) it = listeners_.emplace(std::string(event), std::vector<Listener>{}).first;
    it->second.push_back(Listener{id, std::move(handler), std::move(target)});
    return id;
}

void EventRegistry::unlisten(std::string_view event, std::uint64_t id, std::string_view webview_label) {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    std::erase_if(it->second, [&](const Listener& listener) {
        return listener.id == id && listener.handler.webview_label() == webview_label;
    });
    // Names without listeners leave the map, so it does not grow with names once used.
    if (it->second.empty()) listeners_.erase(it);
}

namespace {

std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

sirm::Result<void, std::string> EventRegistry::emit(std::string_view event, const nlohmann::json& payload) {
    return emit_where(event, compact(payload), std::nullopt);
}

sirm::Result<void, std::string> EventRegistry::emit_to(std::string_view webview_label, std::string_view event,
                                                       const nlohmann::json& payload) {
    return emit_where(event, compact(payload), EventTarget{EventTarget::Kind::Webview, std::string(webview_label)});
}

sirm::Result<void, std::string> EventRegistry::emit_json_to(std::string_view webview_label, std::string_view event,
                                                            std::string_view payload_json) {
    return emit_where(event, payload_json, EventTarget{EventTarget::Kind::Webview, std::string(webview_label)});
}

sirm::Result<void, std::string> EventRegistry::emit_to_window(std::string_view window_label, std::string_view event,
                                                              const nlohmann::json& payload) {
    return emit_where(event, compact(payload), EventTarget{EventTarget::Kind::Window, std::string(window_label)});
}

namespace {

// A listener with a target of its own needs the same kind and label as the emission. With Any, its
// location decides: living in web view "side" of window "main", it hears what is sent to window
// "main" or web view "side", while one targeting web view "side" misses what is sent to window
// "main".
bool hears(const EventTarget& listens_to, const ChannelSender& handler, const EventTarget& sent_to) {
    if (listens_to.kind != EventTarget::Kind::Any) return listens_to == sent_to;
    const std::string& where = sent_to.kind == EventTarget::Kind::Window ? handler.link()->window_label()
                                                                         : handler.webview_label();
    return where == sent_to.label;
}

}  // namespace

sirm::Result<void, std::string> EventRegistry::emit_where(std::string_view event, std::string_view payload_json,
                                                          std::optional<EventTarget> to) {
    if (!is_valid_event_name(event)) return sirm::fail(illegal_event_name_text(event));
    // The mutex is not recursive and is held through every send below, so a push that called back
    // into this registry on the same thread would deadlock.
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(event);
    if (it == listeners_.end()) return {};
    // The predicate does the sending as well as the choosing: true means the listener's page is
    // gone and the entry is to be erased.
    std::erase_if(it->second, [&](const Listener& listener) {
        // Listeners that the emission is not meant for are still checked, so dead ones go even
        // when nothing is sent to them.
        if (to && !hears(listener.target, listener.handler, *to)) return !listener.handler.is_open();
        // The members in name order, as the writer puts them; the payload as it was written.
        std::string message = "{\"event\":" + compact(event) + ",\"id\":" + std::to_string(listener.id) +
                              ",\"payload\":";
        // Spliced in unparsed, so text that is not valid JSON would spoil the whole message. Event
        // "saved" with payload 5 for listener 3 gives {"event":"saved","id":3,"payload":5}.
        message += payload_json;
        message += '}';
        return !listener.handler.send_text(std::move(message)).has_value();
    });
    if (it->second.empty()) listeners_.erase(it);
    // Success says only that the name was legal; it is also the result when nobody listened or a
    // page was gone.
    return {};
}

std::size_t EventRegistry::listener_count() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    // Includes listeners whose page is gone but which no emission has dropped yet.
    for (const auto& [name, list] : listeners_) count += list.size();
    return count;
}

}  // namespace shell::detail
