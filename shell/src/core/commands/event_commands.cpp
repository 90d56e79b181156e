// "plugin:event|...": pages listen to named events and emit them to each other.
#include "../app_core.hpp"
#include "../bridge/channel_arg.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

Reply as_reply(const sirm::Result<void, std::string>& result) {
    if (!result) return sirm::fail(Error(ErrorKind::InvalidArgument, result.error()));
    return nullptr;
}

struct ListenArgs {
    std::string event;
    ChannelSender handler;
};
sirm::Result<ListenArgs, Error> listen_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
    SIRM_TRY(auto handler, channel_sender_arg(invoke, "handler"));
    return ListenArgs{std::move(event), std::move(handler)};
}

struct UnlistenArgs {
    std::string event;
    std::uint64_t id = 0;
};
sirm::Result<UnlistenArgs, Error> unlisten_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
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
    return EmitArgs{std::move(event), payload.value_or(nullptr)};
}

struct EmitToArgs {
    std::string target;
    EmitArgs emit;
};
sirm::Result<EmitToArgs, Error> emit_to_args(const Invoke& invoke) {
    SIRM_TRY(auto emit, emit_args(invoke));
    SIRM_TRY(auto target, arg<std::string>(invoke, "target"));
    return EmitToArgs{std::move(target), std::move(emit)};
}

CommandModule make_module() {
    return CommandModule{
        "event",
        {
            command<ListenArgs>("listen", Runs::Anywhere, listen_args, [](Call& call, ListenArgs& args) -> Reply {
                auto id = call.core.events().listen(args.event, std::move(args.handler));
                if (!id) return sirm::fail(Error(ErrorKind::InvalidArgument, id.error()));
                return *id;
            }),
            command<UnlistenArgs>("unlisten", Runs::Anywhere, unlisten_args,
                                  [](Call& call, UnlistenArgs& args) -> Reply {
                                      call.core.events().unlisten(args.event, args.id, call.invoke.webview().label());
                                      return nullptr;
                                  }),
            command<EmitArgs>("emit", Runs::Anywhere, emit_args, [](Call& call, EmitArgs& args) -> Reply {
                return as_reply(call.core.events().emit(args.event, args.payload));
            }),
            command<EmitToArgs>("emit_to", Runs::Anywhere, emit_to_args, [](Call& call, EmitToArgs& args) -> Reply {
                return as_reply(call.core.events().emit_to(args.target, args.emit.event, args.emit.payload));
            }),
        },
    };
}

}  // namespace

const CommandModule& event_commands() {
    static const CommandModule module = make_module();
    return module;
}

}  // namespace shell::detail
