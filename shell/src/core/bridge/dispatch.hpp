#pragma once
// A page's call from its web view: parsed, checked against the access table, routed to the shell's own
// commands or to a plugin by name, and answered exactly once to the document that made it.
#include <memory>
#include <string_view>

namespace shell::detail {

class AppCore;
class CallReply;
struct WebviewRecord;

// Main thread. The answer goes with `reply` where the backend gave one.
void handle_page_message_of(AppCore& core, const std::shared_ptr<WebviewRecord>& webview, std::string_view text,
                            std::shared_ptr<CallReply> reply = {});

}  // namespace shell::detail
