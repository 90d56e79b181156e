/*
 * Answers the built-in window, app, event and webview commands that pages call. run_shell_command
 * picks a function by module name, and that function compares the command name, reads its
 * arguments and answers through the invoke's responder. The bool passed back means "this command
 * is known", not "it succeeded": after true the responder has been used, after false it has not,
 * so the caller can still reject the call. Event commands work on the registry shared through the
 * core.
 */
#include "shell_commands.hpp"

#include <nlohmann/json.hpp>

#include "../app_core.hpp"
#include "channel_sender.hpp"
#include "event_registry.hpp"
#include "channel_arg.hpp"
#include "shell/channel.hpp"

namespace shell::detail {
namespace {

// Sends a result as the call's answer: an error rejects, a value resolves as JSON. The void case
// needs a branch of its own at compile time, since there is no value to convert, and resolves with
// null.
template <class T>
void answer(Invoke& invoke, const sirm::Result<T, Error>& result) {
    if (!result) {
        invoke.responder().reject(result.error());
    } else if constexpr (std::is_void_v<T>) {
        invoke.responder().resolve_null();
    } else {
        invoke.responder().resolve(nlohmann::json(*result));
    }
}

// Gives the size a JSON form that `answer` can send, such as {"width":800,"height":600}, and
// passes an error through unchanged.
sirm::Result<nlohmann::json, Error> size_json(const sirm::Result<PhysicalSize, Error>& size) {
    if (!size) return sirm::fail(size.error());
    return nlohmann::json{{"width", size->width}, {"height", size->height}};
}

bool window_command(Invoke& invoke) {
    const Window& window = invoke.window();
    const std::string& c = invoke.command();
    if (c == "close") {
        answer(invoke, window.request_close());  // the program's close handler decides
    } else if (c == "minimize") {
        answer(invoke, window.minimize());
    } else if (c == "maximize") {
        answer(invoke, window.maximize());
    } else if (c == "toggle_maximize" || c == "internal_toggle_maximize") {
        // Both names run the same action.
        answer(invoke, window.toggle_maximize());
    } else if (c == "start_dragging") {
        answer(invoke, window.start_dragging());
    } else if (c == "set_fullscreen") {
        auto value = arg<bool>(invoke, "value");
        // A missing or unusable value is answered here with a rejection, and the function still
        // returns true because the command itself is known.
        if (!value) {
            invoke.responder().reject(value.error());
        } else {
            answer(invoke, window.set_fullscreen(*value));
        }
    } else if (c == "is_maximized") {
        answer(invoke, window.is_maximized());
    } else if (c == "is_fullscreen") {
        answer(invoke, window.is_fullscreen());
    } else if (c == "is_focused") {
        answer(invoke, window.is_focused());
    } else if (c == "scale_factor") {
        answer(invoke, window.scale_factor());
    } else if (c == "inner_size") {
        answer(invoke, size_json(window.inner_size()));
    } else if (c == "title") {
        answer(invoke, window.title());
    } else {
        // Nothing has been answered on this path.
        return false;
    }
    return true;
}

bool app_command(AppCore& core, Invoke& invoke) {
    if (invoke.command() == "name") {
        invoke.responder().resolve(core.context().product_name);
    } else if (invoke.command() == "version") {
        invoke.responder().resolve(core.context().version);
    } else {
        return false;
    }
    return true;
}

// InvalidArgument fits the one failure that emissions report, an illegal event name.
sirm::Result<void, Error> as_shell_error(const sirm::Result<void, std::string>& result) {
    if (!result) return sirm::fail(Error(ErrorKind::InvalidArgument, result.error()));
    return {};
}

bool event_command(AppCore& core, Invoke& invoke) {
    const std::string& c = invoke.command();
    EventRegistry& events = core.events();
    if (c == "listen") {
        auto name = arg<std::string>(invoke, "event");
        // The comma runs the rejection first and then returns true: the call has been answered.
        if (!name) return invoke.responder().reject(name.error()), true;
        auto handler = channel_sender_arg(invoke, "handler");
        if (!handler) return invoke.responder().reject(handler.error()), true;
        // No target is given, so the listener gets the default, Any. Its handler is tied to the
        // calling document, so after a reload the page has to listen again.
        auto id = events.listen(*name, std::move(handler).value());
        if (!id) return invoke.responder().reject(id.error()), true;
        invoke.responder().resolve(*id);
    } else if (c == "unlisten") {
        auto name = arg<std::string>(invoke, "event");
        auto id = arg<std::uint64_t>(invoke, "eventId");
        // Both arguments are read before either is checked; if both are bad, the page hears about
        // the event name.
        if (!name) return invoke.responder().reject(name.error()), true;
        if (!id) return invoke.responder().reject(id.error()), true;
        // The label comes from the calling web view, not from the arguments, so a page cannot
        // remove another web view's listener by passing its id.
        events.unlisten(*name, *id, invoke.webview().label());
        invoke.responder().resolve_null();
    } else if (c == "emit" || c == "emit_to") {
        auto name = arg<std::string>(invoke, "event");
        if (!name) return invoke.responder().reject(name.error()), true;
        auto payload = optional_arg<nlohmann::json>(invoke, "payload");
        if (!payload) return invoke.responder().reject(payload.error()), true;
        // An emission without a payload carries null, so listeners still find a "payload" member.
        const nlohmann::json value = payload->value_or(nullptr);
        if (c == "emit") {
            answer(invoke, as_shell_error(events.emit(*name, value)));
        } else {
            auto target = arg<std::string>(invoke, "target");
            if (!target) return invoke.responder().reject(target.error()), true;
            // The target is a plain string taken as a web view label; a window's label reaches
            // listeners here only if a web view has the same one.
            answer(invoke, as_shell_error(events.emit_to(*target, *name, value)));
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Tells only that the module name is taken; run_shell_command may still return false for a command
// the module lacks.
bool is_shell_command_module(std::string_view plugin) {
    return plugin == "window" || plugin == "webview" || plugin == "app" || plugin == "event";
}

bool run_shell_command(AppCore& core, std::string_view module, Invoke& invoke) {
    if (module == "window") return window_command(invoke);
    if (module == "app") return app_command(core, invoke);
    if (module == "event") return event_command(core, invoke);
    // The only command of this module; any other falls through to false.
    if (module == "webview" && invoke.command() == "internal_toggle_devtools") {
        core.backend().toggle_devtools_impl(*invoke.webview().record());
        invoke.responder().resolve_null();
        return true;
    }
    return false;
}

}  // namespace shell::detail
