// "plugin:app|...": the application's names and versions, how it was installed, and its life's events.
#include <filesystem>
#include <fstream>

#include "../app_core.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

// The shell layer's own version, apart from the program's.
constexpr const char* shell_layer_version = "1.0.0";

// "deb" when the running executable belongs to an installed Debian package named like it.
nlohmann::json bundle_type() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return nullptr;
    const std::filesystem::path info = "/var/lib/dpkg/info";
    for (const std::string& list : {executable.filename().string() + ".list",
                                    executable.filename().string() + ":amd64.list"}) {
        std::ifstream file(info / list);
        std::string line;
        while (std::getline(file, line)) {
            if (line == executable.string()) return "deb";
        }
    }
    return nullptr;
}

struct ListenerArgs {
    std::string event;
};
sirm::Result<ListenerArgs, Error> register_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
    SIRM_TRY(auto handler, channel_arg(invoke, "handler"));
    (void)handler;
    return ListenerArgs{std::move(event)};
}
sirm::Result<ListenerArgs, Error> remove_args(const Invoke& invoke) {
    SIRM_TRY(auto event, arg<std::string>(invoke, "event"));
    SIRM_TRY(auto id, arg<std::uint64_t>(invoke, "id"));
    (void)id;
    return ListenerArgs{std::move(event)};
}

CommandModule make_app_module() {
    return CommandModule{
        "app",
        {
            command<NoArgs>("name", Runs::Anywhere, no_args,
                            [](Call& call, NoArgs&) -> Reply { return call.core.context().product_name; }),
            command<NoArgs>("version", Runs::Anywhere, no_args,
                            [](Call& call, NoArgs&) -> Reply { return call.core.context().version; }),
            command<NoArgs>("identifier", Runs::Anywhere, no_args,
                            [](Call& call, NoArgs&) -> Reply { return call.core.context().identifier; }),
            command<NoArgs>("shell_version", Runs::Anywhere, no_args,
                            [](Call&, NoArgs&) -> Reply { return shell_layer_version; }),
            command<NoArgs>("bundle_type", Runs::Anywhere, no_args, [](Call&, NoArgs&) -> Reply {
                // How the running program was installed does not change while it runs: read the list once.
                static const nlohmann::json answer = bundle_type();
                return answer;
            }),
            // Linux gives an application no life events of its own (reopen, dock clicks): every name is
            // refused, so a page learns so at once instead of waiting for nothing.
            command<ListenerArgs>("register_listener", Runs::Anywhere, register_args,
                                  [](Call&, ListenerArgs& args) -> Reply {
                                      return sirm::fail(Error(ErrorKind::InvalidArgument,
                                                              "application event \"" + args.event +
                                                                  "\" does not happen on this platform"));
                                  }),
            command<ListenerArgs>("remove_listener", Runs::Anywhere, remove_args,
                                  [](Call&, ListenerArgs&) -> Reply { return nullptr; }),
        },
    };
}

}  // namespace

const CommandModule& app_commands() {
    static const CommandModule module = make_app_module();
    return module;
}

}  // namespace shell::detail
