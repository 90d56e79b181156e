// "plugin:resources|...": the calling web view's resource table.
#include "../app_core.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

CommandModule make_resources_module() {
    return CommandModule{
        "resources",
        {
            // Only the caller's own table: a rid never reaches another view's resources.
            command<RidArgs>("close", Runs::OnMainThread, rid_args, [](Call& call, RidArgs& args) -> Reply {
                // A rid beyond the table's range names nothing, as an unknown one does.
                if (args.rid > UINT32_MAX) return sirm::fail(ResourceTable::not_found(args.rid));
                return done(call.caller_webview()->resources.close(static_cast<ResourceId>(args.rid)));
            }),
        },
    };
}

}  // namespace

const CommandModule& resources_commands() {
    static const CommandModule module = make_resources_module();
    return module;
}

}  // namespace shell::detail
