// "plugin:event|...": pages listen to named events and emit them to each other.
#include "../app_core.hpp"
#include "../bridge/channel_arg.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

// Wraps the registry's plain error text as an invalid argument; success becomes JSON null.
Reply as_reply(const sirm::Result<void, std::string>& result) {
    if (!result) return sirm::fail(Error(ErrorKind::InvalidArgument, result.error()));
    return nullptr;
}

// A window label, {kind: "Any" | "Window" | "Webview", label}, or nothing (Any).
sirm::Result<std::optional<EventTarget>, Error> target_arg(const Invoke& invoke) {
    SIRM_TRY(auto value, optional_arg<nlohmann::json>(invoke, "target"));
    // Absence is kept apart from an explicit "Any", because listen fills in a default target while
    // emit_to refuses the call.
    if (!value) return std::optional<EventTarget>{};
    // A bare string addresses a window: "main" gives {Window, "main"}. A web view needs the object
    // form.
    if (value->is_string()) return std::optional(EventTarget{EventTarget::Kind::Window, value->get<std::string>()});
    const auto bad = [&] {
        return sirm::fail(Error(ErrorKind::InvalidArgument,
                                invalid_argument_text(invoke.command(), "target",
                                                      "expected a window label or {kind, label}")));
    };
    if (!value->is_object()) return bad();
    const auto kind = value->find("kind");
    const auto label = value->find("label");
    if (kind == value->end() || !kind->is_string()) return bad();
    // Tested before the label, so {kind: "Any"} is accepted without one, and a label sent along
    // with it is ignored.
    if (*kind == "Any") return std::optional(EventTarget{});
    if (label == value->end() || !label->is_string()) return bad();
    if (*kind == "Window") return std::optional(EventTarget{EventTarget::Kind::Window, label->get<std::string>()});
    if (*kind == "Webview") return std::optional(EventTarget{EventTarget::Kind::Webview, label->get<std::string>()});
    // Kind names are compared exactly, so "window" in lower case ends here.
    return bad();
}

struct ListenArgs {
    std::string event;
    ChannelSender handler;
    EventTarget target;
};
sirm::Result<ListenArgs, Error> listen_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
    SIRM_TRY(auto handler, channel_sender_arg(invoke, "handler"));
    SIRM_TRY(auto target, target_arg(invoke));
    // Without a target the listener gets a default EventTarget, the same value that kind "Any"
    // produces.
    return ListenArgs{std::move(event), std::move(handler), target.value_or(EventTarget{})};
}

struct UnlistenArgs {
    std::string event;
    std::uint64_t id = 0;
};
sirm::Result<UnlistenArgs, Error> unlisten_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
    // The page sends this number as "eventId"; it is the id that listen answered with.
    SIRM_TRY(auto id, arg<std::uint64_t>(invoke, "eventId"));
    return UnlistenArgs{std::move(event), id};
}

struct EmitArgs {
    std::string event;
    nlohmann::json payload;
};
sirm::Result<EmitArgs, Error> emit_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
    SIRM_TRY(auto payload, optional_arg<nlohmann::json>(invoke, "payload"));
    // An event emitted without a payload carries JSON null.
    return EmitArgs{std::move(event), payload.value_or(nullptr)};
}

struct EmitToArgs {
    EventTarget target;
    EmitArgs emit;
};
sirm::Result<EmitToArgs, Error> emit_to_args(const Invoke& invoke) {
    // Event and payload are read by the same code as for emit, and before the target, so a missing
    // event is reported ahead of a missing target.
    SIRM_TRY(auto emit, emit_args(invoke));
    SIRM_TRY(auto target, target_arg(invoke));
    // Here the target is required: without one the call is refused instead of falling back to Any,
    // which would reach more listeners than the page asked for.
    if (!target) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, invalid_argument_text(invoke.command(), "target", "missing")));
    }
    return EmitToArgs{std::move(*target), std::move(emit)};
}

CommandModule make_event_module() {
    return CommandModule{
        "event",
        {
            command<ListenArgs>("listen", Runs::Anywhere, listen_args, [](Call& call, ListenArgs& args) -> Reply {
                // Handler and target are moved out of the arguments, which is fine because each
                // run of the row reads a fresh set. The registry answers with the listener's id or
                // an error text.
                auto id = call.core.events().listen(args.event, std::move(args.handler), std::move(args.target));
                if (!id) return sirm::fail(Error(ErrorKind::InvalidArgument, id.error()));
                return *id;
            }),
            command<UnlistenArgs>("unlisten", Runs::Anywhere, unlisten_args,
                                  [](Call& call, UnlistenArgs& args) -> Reply {
                                      // The caller's web view label goes along with the id, so the
                                      // registry knows which page is asking. The reply is null
                                      // whether or not a listener was there.
                                      call.core.events().unlisten(args.event, args.id, call.invoke.webview().label());
                                      return nullptr;
                                  }),
            command<EmitArgs>("emit", Runs::Anywhere, emit_args, [](Call& call, EmitArgs& args) -> Reply {
                return as_reply(call.core.events().emit(args.event, args.payload));
            }),
            command<EmitToArgs>("emit_to", Runs::Anywhere, emit_to_args, [](Call& call, EmitToArgs& args) -> Reply {
                EventRegistry& events = call.core.events();
                const EmitArgs& emit = args.emit;
                switch (args.target.kind) {
                    // Kind Any takes the same path as the plain emit command.
                    case EventTarget::Kind::Any: return as_reply(events.emit(emit.event, emit.payload));
                    case EventTarget::Kind::Window:
                        return as_reply(events.emit_to_window(args.target.label, emit.event, emit.payload));
                    case EventTarget::Kind::Webview:
                        return as_reply(events.emit_to(args.target.label, emit.event, emit.payload));
                }
                // Reached only if the kind holds none of the three values handled above.
                return nullptr;
            }),
        },
    };
}

}  // namespace

const CommandModule& event_commands() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid for calls queued to the main thread.
    static const CommandModule module = make_event_module();
    return module;
}

}  // namespace shell::detail
