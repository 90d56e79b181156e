/*
 * Maps the session records to JSON and back through one description per record, used for both
 * directions. Snapshot holds WindowSnapshot records and these hold TabSnapshot records, so a
 * single read or write call covers the nested whole.
 */
#include "window_manager_plugin/window_manager/session_file.hpp"

#include "support/json/json.hpp"
#include "support/json/url_text.hpp"

namespace window_manager_plugin::window_manager {
// The descriptions are found by argument-dependent lookup where the records are read and written (here).
constexpr auto json_record(sirm::json::tag<TabSnapshot>) {
    using sirm::json::field;
    return sirm::json::record("TabSnapshot", field("id", &TabSnapshot::id),
                              field("url", &TabSnapshot::url));
}

// The order of these fields is the order of the written keys and also the positions in the array
// form, so moving a field makes array records stored earlier read into the wrong members.
constexpr auto json_record(sirm::json::tag<WindowSnapshot>) {
    using sirm::json::field;
    return sirm::json::record(
        "WindowSnapshot", field("id", &WindowSnapshot::id), field("active_tab_id", &WindowSnapshot::active_tab_id),
        field("width", &WindowSnapshot::width), field("height", &WindowSnapshot::height),
        field("x", &WindowSnapshot::x), field("y", &WindowSnapshot::y),
        field("maximized", &WindowSnapshot::maximized), field("visible", &WindowSnapshot::visible),
        field("fullscreen", &WindowSnapshot::fullscreen), field("tabs", &WindowSnapshot::tabs));
}

constexpr auto json_record(sirm::json::tag<Snapshot>) {
    using sirm::json::field;
    return sirm::json::record("Snapshot", field("windows", &Snapshot::windows),
                              field("recent_closed", &Snapshot::recent_closed),
                              field("last_saved", &Snapshot::last_saved));
}

sirm::json::Result<std::string> serialize_snapshot(const Snapshot& snapshot) {
    return sirm::json::write_pretty(snapshot);
}

// Text that fails at any depth gives an error and no partial Snapshot.
sirm::json::Result<Snapshot> parse_snapshot(std::string_view text) { return sirm::json::read<Snapshot>(text); }

}  // namespace window_manager_plugin::window_manager
