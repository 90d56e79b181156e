#include "window_manager_plugin/window_manager/dispatcher.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "shell/args.hpp"
#include "shell/channel.hpp"
#include "support/async/runtime.hpp"
#include "window_manager_plugin/window_manager/commands.hpp"
#include "window_manager_plugin/window_manager/subscriptions.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_plugin::window_manager {
namespace {

shell::Error invalid_argument(std::string text) { return shell::Error(shell::ErrorKind::InvalidArgument, std::move(text)); }

sirm::Result<std::string, shell::Error> string_argument(const shell::Invoke& invoke, std::string_view key) {
    auto value = shell::argument<std::string>(invoke.command(), invoke.args(), key);
    if (!value) return sirm::fail(invalid_argument(std::move(value).error()));
    return std::move(value).value();
}

// Any JSON value; a missing "payload" and a null one both mean none.
sirm::Result<std::optional<std::string>, shell::Error> optional_payload(const shell::Invoke& invoke) {
    auto value = shell::optional_argument<nlohmann::json>(invoke.command(), invoke.args(), "payload");
    if (!value) return sirm::fail(invalid_argument(std::move(value).error()));
    if (!*value) return std::optional<std::string>{};
    return std::optional<std::string>((*value)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void answer(const shell::Invoke& invoke, const sirm::Result<void, shell::Error>& result) {
    if (result)
        invoke.responder().resolve_null();
    else
        invoke.responder().reject(result.error());
}

void answer(const shell::Invoke& invoke, const sirm::Result<std::string, shell::Error>& result) {
    if (result)
        invoke.responder().resolve(nlohmann::json(*result));
    else
        invoke.responder().reject(result.error());
}

// The page's channel, bound to the document that made the call: once that document is gone (navigated
// away, reloaded, closed) a send fails, and the subscription that holds it ends.
sirm::Result<PageChannel, shell::Error> channel_argument(const shell::Invoke& invoke, std::string_view key) {
    SIRM_TRY(shell::Channel channel, shell::channel_arg(invoke, key));
    // Texts come from our own writer: they go to the page as written.
    return PageChannel(
        [channel = std::move(channel)](const std::string& json_text) { return channel.send_json(json_text).has_value(); });
}

EventEmitter event_emitter(const shell::AppHandle& app) {
    return [app](const std::string& webview_label, const std::string& name,
                 const std::string& payload) -> sirm::Result<void, shell::Error> {
        // The payload is the writer's text of the page's argument: it goes on as written.
        return app.emit_json_to(webview_label, name, payload);
    };
}

// The synchronous bodies and the blocking work of the asynchronous ones; arguments in table order.
sirm::Result<void, shell::Error> run_close_tab(const shell::Invoke& invoke) {
    SIRM_TRY(std::string tab_id, string_argument(invoke, "tabId"));
    return close_tab_command(invoke.app(), invoke.window().label(), tab_id);
}

sirm::Result<void, shell::Error> run_navigate(const shell::Invoke& invoke) {
    SIRM_TRY(std::string url, string_argument(invoke, "url"));
    return navigate_command(invoke.app(), invoke.window().label(), invoke.webview().label(), url);
}

sirm::Result<void, shell::Error> run_emit_to(const shell::Invoke& invoke) {
    SIRM_TRY(std::string tab_id, string_argument(invoke, "tabId"));
    SIRM_TRY(std::string event, string_argument(invoke, "event"));
    SIRM_TRY(std::optional<std::string> payload, optional_payload(invoke));
    return emit_to_command(invoke.app(), invoke.window().label(), tab_id, event, payload, event_emitter(invoke.app()));
}

sirm::Result<std::string, shell::Error> run_add_tab(const shell::Invoke& invoke) {
    SIRM_TRY(std::string url, string_argument(invoke, "url"));
    return add_tab_command(invoke.app(), invoke.window().label(), url);
}

sirm::Result<void, shell::Error> run_switch_tab(const shell::Invoke& invoke) {
    SIRM_TRY(std::string tab_id, string_argument(invoke, "tabId"));
    return switch_tab_command(invoke.app(), invoke.window().label(), tab_id);
}

sirm::Result<void, shell::Error> run_update_url(const shell::Invoke& invoke) {
    SIRM_TRY(std::string url, string_argument(invoke, "url"));
    return update_url_command(invoke.app(), invoke.window().label(), invoke.webview().label(), url);
}

sirm::Result<void, shell::Error> run_subscribe(const shell::Invoke& invoke) {
    SIRM_TRY(PageChannel channel, channel_argument(invoke, "onEvent"));
    return subscribe_to_tab_events(invoke.app(), invoke.window().label(), std::move(channel));
}

// Where a command runs: on the thread that delivers the call, on the blocking pool (the body waits for
// the UI thread), or as a task of its own.
enum class Runs { on_caller, on_blocking_pool, as_task };

// Runs a body and answers with its result.
template <auto Body>
void answered(const shell::Invoke& invoke) {
    answer(invoke, Body(invoke));
}

sirm::async::Task<void> create_window_task(shell::Invoke invoke) {
    auto url = string_argument(invoke, "url");
    if (!url) {
        answer(invoke, sirm::Result<void, shell::Error>(sirm::fail(std::move(url).error())));
        co_return;
    }
    shell::AppHandle app = invoke.app();
    answer(invoke, co_await create_window_command(std::move(app), std::move(*url)));
}

struct CommandEntry {
    std::string_view name;
    Runs runs;
    void (*body)(const shell::Invoke&);            // on_caller and on_blocking_pool: answers the call
    sirm::async::Task<void> (*task)(shell::Invoke);  // as_task: answers the call
};

// Every command of the plugin, once.
constexpr CommandEntry kCommands[] = {
    {"create_window", Runs::as_task, nullptr, create_window_task},
    {"add_tab", Runs::on_blocking_pool, answered<run_add_tab>, nullptr},
    {"close_tab", Runs::on_blocking_pool, answered<run_close_tab>, nullptr},
    {"navigate", Runs::on_blocking_pool, answered<run_navigate>, nullptr},
    {"emit_to", Runs::on_blocking_pool, answered<run_emit_to>, nullptr},
    {"switch_tab", Runs::on_caller, answered<run_switch_tab>, nullptr},
    {"update_url", Runs::on_caller, answered<run_update_url>, nullptr},
    {"subscribe_to_tab_events", Runs::on_caller, answered<run_subscribe>, nullptr},
};

const CommandEntry* command_named(std::string_view name) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// One task per call that does not run on the caller's thread.
sirm::async::Task<void> run_async_command(shell::Invoke invoke, const CommandEntry* command,
                                          sirm::async::Runtime* runtime) {
    try {
        if (command->runs == Runs::as_task) {
            auto task = command->task(invoke);
            co_await std::move(task);
        } else {
            co_await runtime->spawn_blocking([&] { command->body(invoke); });
        }
    } catch (...) {
        // Every call gets its answer; the runtime logs the failure itself.
        invoke.responder().reject(shell::Error::failed_to_receive_message());
        throw;
    }
}

}  // namespace

bool handle_window_manager_invoke(shell::Invoke& invoke) {
    const CommandEntry* command = command_named(invoke.command());
    if (command == nullptr) return false;
    if (command->runs == Runs::on_caller) {
        command->body(invoke);
        return true;
    }
    auto manager = invoke.app().get_state<WindowManager>();
    sirm::async::Runtime& runtime = manager ? manager->runtime() : sirm::async::default_runtime();
    runtime.spawn(run_async_command(invoke, command, &runtime), "window manager command");
    return true;
}

}  // namespace window_manager_plugin::window_manager
