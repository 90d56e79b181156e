/*
 * Turns a tab event into the text a page receives: an envelope holding the event's name and a
 * payload object with that event's own fields. Two visitors over the variant do the work, one
 * picking the name and one writing the payload, and serialize_tab_event runs the second inside the
 * envelope it opens and closes.
 */
#include "window_manager_plugin/window_manager/tab_event.hpp"

#include "support/json/writer.hpp"

namespace window_manager_plugin::window_manager {
namespace {

// Writes the payload object; the compact writer puts every object's members in name order itself.
struct WritePayload {
    sirm::json::Writer& out;

    void member(std::string_view key, std::string_view value) const {
        out.key(key);
        out.string(value);
    }
    void operator()(const tab_events::TabAdded& e) const {
        member("tab_id", e.tab_id);
        member("url", e.url.href());
    }
    void operator()(const tab_events::TabClosed& e) const { member("tab_id", e.tab_id); }
    void operator()(const tab_events::ActiveTabChanged& e) const { member("active_tab_id", e.active_tab_id); }
    void operator()(const tab_events::TabsInitialized& e) const {
        member("active_tab_id", e.active_tab_id);
        out.key("tabs");
        out.begin_array();
        for (const TabInfo& tab : e.tabs) {
            out.begin_object();
            member("id", tab.id);
            member("url", tab.url.href());
            out.end_object();
        }
        out.end_array();
    }
    void operator()(const tab_events::UrlChanged& e) const {
        member("tab_id", e.tab_id);
        member("url", e.url.href());
    }
};

// Needs one overload for each alternative of TabEvent, since std::visit does not compile when one
// is missing. The names are string literals, so the returned pointer outlives the event.
struct Name {
    const char* operator()(const tab_events::TabAdded&) const { return "tabAdded"; }
    const char* operator()(const tab_events::TabClosed&) const { return "tabClosed"; }
    const char* operator()(const tab_events::ActiveTabChanged&) const { return "activeTabChanged"; }
    const char* operator()(const tab_events::TabsInitialized&) const { return "tabsInitialized"; }
    const char* operator()(const tab_events::UrlChanged&) const { return "urlChanged"; }
};

}  // namespace

const char* tab_event_name(const TabEvent& event) { return std::visit(Name{}, event); }

sirm::json::Result<std::string> serialize_tab_event(const TabEvent& event) {
    sirm::json::Writer writer(sirm::json::Style::compact_sorted);
    writer.begin_object();
    writer.key("event");
    writer.string(tab_event_name(event));
    writer.key("data");
    writer.begin_object();
    // The visitor keeps a reference to this writer and adds members to the object just opened. A
    // closed tab t1 gives {"data":{"tab_id":"t1"},"event":"tabClosed"}, with data first although
    // it is written second.
    std::visit(WritePayload{writer}, event);
    writer.end_object();
    writer.end_object();
    return std::move(writer).finish();
}

}  // namespace window_manager_plugin::window_manager
