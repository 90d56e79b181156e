// The plugin's command handler: which of the eight commands a call names, its arguments, where it runs,
// and its one answer.
#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "shell/args.hpp"
#include "shell/channel.hpp"
#include "support/async/runtime.hpp"
#include "window_manager_plugin/window_manager/commands.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_plugin::window_manager {
namespace {

enum class Command { create_window, add_tab, close_tab, navigate, emit_to, switch_tab, update_url, subscribe };

std::optional<Command> command_named(std::string_view name) {
    if (name == "create_window") return Command::create_window;
    if (name == "add_tab") return Command::add_tab;
    if (name == "close_tab") return Command::close_tab;
    if (name == "navigate") return Command::navigate;
    if (name == "emit_to") return Command::emit_to;
    if (name == "switch_tab") return Command::switch_tab;
    if (name == "update_url") return Command::update_url;
    if (name == "subscribe_to_tab_events") return Command::subscribe;
    return std::nullopt;
}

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
    return std::optional<std::string>((*value)->dump());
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
    return PageChannel([channel = std::move(channel)](const std::string& json_text) {
        // Texts come from our own writer, so they always parse.
        const nlohmann::json value = nlohmann::json::parse(json_text, nullptr, false);
        if (value.is_discarded()) return channel.is_open();
        return channel.send(value).has_value();
    });
}

EventEmitter event_emitter(const shell::AppHandle& app) {
    return [app](const std::string& webview_label, const std::string& name,
                 const std::string& payload) -> sirm::Result<void, shell::Error> {
        const nlohmann::json value = nlohmann::json::parse(payload, nullptr, false);
        if (value.is_discarded()) return sirm::fail(shell::Error::failed_to_receive_message());
        return app.emit_to(webview_label, name, value);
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

// One task per asynchronous call. The bodies wait for the UI thread, so they run on the blocking pool.
sirm::async::Task<void> run_async_command(shell::Invoke invoke, Command command, sirm::async::Runtime* runtime) {
    try {
        switch (command) {
            case Command::create_window: {
                auto url = string_argument(invoke, "url");
                if (!url) {
                    answer(invoke, sirm::Result<void, shell::Error>(sirm::fail(std::move(url).error())));
                    co_return;
                }
                shell::AppHandle app = invoke.app();
                answer(invoke, co_await create_window_command(std::move(app), std::move(*url)));
                break;
            }
            case Command::add_tab:
                answer(invoke, co_await runtime->spawn_blocking([&] { return run_add_tab(invoke); }));
                break;
            case Command::close_tab:
                answer(invoke, co_await runtime->spawn_blocking([&] { return run_close_tab(invoke); }));
                break;
            case Command::navigate:
                answer(invoke, co_await runtime->spawn_blocking([&] { return run_navigate(invoke); }));
                break;
            case Command::emit_to:
                answer(invoke, co_await runtime->spawn_blocking([&] { return run_emit_to(invoke); }));
                break;
            default:
                break;
        }
    } catch (...) {
        // Every call gets its answer; the runtime logs the failure itself.
        invoke.responder().reject(shell::Error::failed_to_receive_message());
        throw;
    }
}

}  // namespace

bool handle_window_manager_invoke(shell::Invoke& invoke) {
    const std::optional<Command> command = command_named(invoke.command());
    if (!command) return false;
    switch (*command) {
        case Command::switch_tab:
            answer(invoke, run_switch_tab(invoke));
            return true;
        case Command::update_url:
            answer(invoke, run_update_url(invoke));
            return true;
        case Command::subscribe:
            answer(invoke, run_subscribe(invoke));
            return true;
        default:
            break;
    }
    auto manager = invoke.app().get_state<WindowManager>();
    sirm::async::Runtime& runtime = manager ? manager->runtime() : sirm::async::default_runtime();
    runtime.spawn(run_async_command(invoke, *command, &runtime), "window manager command");
    return true;
}

}  // namespace window_manager_plugin::window_manager
