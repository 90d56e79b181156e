#pragma once
// A page's call from its web view: parsed, checked against the access table, routed to the shell's own
// commands or to a plugin by name, and answered exactly once to the document that made it.
#include <memory>
#include <string_view>

namespace shell::detail {

class AppCore;
struct WebviewRecord;

// Main thread.
void handle_page_message_of(AppCore& core, const std::shared_ptr<WebviewRecord>& webview, std::string_view text);

}  // namespace shell::detail
