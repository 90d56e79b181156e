#pragma once
// The shell's entry for pages: the scripts a new web view starts with, its link to the page, the calls
// pages make and the event listeners they register.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_registry.hpp"
#include "records.hpp"
#include "shell/plugin.hpp"

namespace shell::detail {

class CallReply;

class PageBridge {
public:
    // The context's page scripts, then each plugin's, in byte order of the plugin names whatever the
    // registration order.
    void set_page_scripts(const std::vector<std::string_view>& context_scripts, const std::vector<Plugin>& plugins);
    // A new web view's start-up scripts: the labels for the page API; the context's page scripts (the API
    // first) and any further plugin's; then the web view's own.
    [[nodiscard]] std::vector<std::string> scripts_for(const WebviewRecord& webview,
                                                       const std::vector<std::string>& own) const;
    // The way to a new web view's page: a push waits for the main thread and reaches only the document it
    // was meant for.
    [[nodiscard]] static std::shared_ptr<PageLink> link_for(std::weak_ptr<AppCore> core,
                                                            const std::shared_ptr<WebviewRecord>& webview);

    // A call from a page (with the engine's reply to it, where the backend has one), and a new document in
    // a web view (navigation, reload).
    void handle_page_message(AppCore& core, WebviewRecord& webview, std::string_view text,
                             std::shared_ptr<CallReply> reply = {});
    static void page_document_started(WebviewRecord& webview);

    [[nodiscard]] EventRegistry& events() { return events_; }

private:
    EventRegistry events_;
    std::vector<std::string> page_scripts_;  // the context's scripts, then each plugin's
};

}  // namespace shell::detail
