/*
 * Takes one raw message from a page through to its answer: parsing, the access check, the split of
 * the command key, then a shell command module or a plugin of that name. The answer travels
 * through a responder bound to the document that was loaded when handling began, so a page loaded
 * later does not receive it. A refused call is rejected before its command is looked up.
 */
#include "dispatch.hpp"

#include <nlohmann/json.hpp>

#include "../app_core.hpp"
#include "../commands/command_modules.hpp"
#include "access_check.hpp"
#include "invoke_message.hpp"
#include "page_link.hpp"
#include "shell/access_table.hpp"
#include "support/log/log.hpp"

namespace shell::detail {
namespace {

constexpr const char* log_target = "shell::bridge";

const CommandAccessTable& access_table_of(const AppCore& core) {
    // Static because a reference is returned: the fallback must outlive this call.
    static const CommandAccessTable empty;
    const auto& table = core.context().access_table;
    return table ? *table : empty;
}

std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void handle_page_message_of(AppCore& core, const std::shared_ptr<WebviewRecord>& webview, std::string_view text,
                            std::shared_ptr<CallReply> reply) {
    const std::shared_ptr<PageLink> page = webview->page;
    if (!page) return;
    const std::uint64_t document = page->document();
    auto message = parse_invoke_message(text);
    if (!message) {
        // With an id the page's pending call can be rejected; without one there is nothing to
        // address an answer to, so the message is only logged.
        if (message.error().id) {
            page->deliver(document, push_reject, *message.error().id, json_text(message.error().text), reply);
        } else {
            SIRM_LOG_WARN(log_target, "Dropped a malformed call from web view {}: {}", webview->label,
                          message.error().text);
        }
        return;
    }
    const std::uint64_t id = message->id;
    // The responder shares ownership of the link and the reply, so a handler may keep it and
    // answer after this function has returned.
    Responder responder([page, document, id, reply = std::move(reply)](bool ok, std::string json) {
        page->deliver(document, ok ? push_resolve : push_reject, id, std::move(json), reply);
    });

    const std::string url = core.backend().webview_url_impl(*webview);
    const AccessDecision decision =
        check_access(access_table_of(core), message->cmd, {url, webview->label, webview->window_label});
    if (decision.outcome == AccessDecision::Outcome::Refused) {
        responder.reject(refusal_text(message->cmd));
        return;
    }
    // The key holds views into message->cmd, so that string must stay unmoved and unchanged until
    // the last use of the key; only the arguments are moved out below.
    const auto key = split_command_key(message->cmd);
    const std::shared_ptr<WindowRecord> window = webview->window.lock();
    if (decision.outcome == AccessDecision::Outcome::AppCommand || !key || !window) {
        responder.reject(not_found_text(message->cmd));  // the program has no commands of its own
        return;
    }
    Invoke invoke(std::string(key->command), std::make_shared<const nlohmann::json>(std::move(message->args)),
                  Webview(webview), Window(window), core.handle(), responder);
    invoke.set_document(document);
    bool handled = false;
    // Shell modules come first: when one has this name but not the command, no plugin of the same
    // name is asked and the call is rejected below.
    if (const CommandModule* module = find_shell_command_module(key->plugin)) {
        if (const CommandRow* row = module->find(key->command)) {
            run_command_row(core, *row, std::move(invoke));
            handled = true;
        }
    } else {
        for (const Plugin& plugin : core.plugins()) {
            if (plugin.name == key->plugin) {
                handled = plugin.on_invoke && plugin.on_invoke(invoke);
                break;
            }
        }
    }
    if (!handled) responder.reject(not_found_text(key->command));
}

}  // namespace shell::detail
