#pragma once
// The window-session file "window-state.json": its exact text and its strict reader.
#include <string>
#include <string_view>

#include "support/json/error.hpp"
#include "window_manager_plugin/window_manager/models.hpp"

namespace window_manager_plugin::window_manager {

// Two-space pretty JSON in field order, no final line feed.
[[nodiscard]] sirm::json::Result<std::string> serialize_snapshot(const Snapshot& snapshot);

// Each record as an object (any key order, unknown keys skipped) or as an array in field order; numbers
// range-checked; tab URLs must parse as absolute URLs. The first fault ends the read: one bad value loses
// the whole session.
[[nodiscard]] sirm::json::Result<Snapshot> parse_snapshot(std::string_view text);

}  // namespace window_manager_plugin::window_manager
