// "plugin:app|...": the application's name and versions.
#include "../app_core.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

CommandModule make_module() {
    return CommandModule{
        "app",
        {
            command<NoArgs>("name", Runs::Anywhere, no_args,
                            [](Call& call, NoArgs&) -> Reply { return call.core.context().product_name; }),
            command<NoArgs>("version", Runs::Anywhere, no_args,
                            [](Call& call, NoArgs&) -> Reply { return call.core.context().version; }),
        },
    };
}

}  // namespace

const CommandModule& app_commands() {
    static const CommandModule module = make_module();
    return module;
}

}  // namespace shell::detail
