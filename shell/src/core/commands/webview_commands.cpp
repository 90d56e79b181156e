// "plugin:webview|...": child web views of windows, addressed by `label` (the caller's own without one).
#include "../app_core.hpp"
#include "command_modules.hpp"

namespace shell::detail {
namespace {

CommandModule make_module() {
    return CommandModule{
        "webview",
        {
            command<LabelArgs>("internal_toggle_devtools", Runs::OnMainThread, label_args,
                               [](Call& call, LabelArgs& args) -> Reply {
                                   SIRM_TRY(auto webview, call.webview(args.label));
                                   call.core.backend().toggle_devtools_impl(*webview);
                                   return nullptr;
                               }),
        },
    };
}

}  // namespace

const CommandModule& webview_commands() {
    static const CommandModule module = make_module();
    return module;
}

}  // namespace shell::detail
