/*
 * Ends or restarts the program when a page asks, through the app handle. In both commands the
 * reply is sent before the program is told to stop.
 */
#include "shell/plugins/process/process_plugin.hpp"

#include <nlohmann/json.hpp>

#include "shell/channel.hpp"

namespace shell::process {

Plugin make_plugin() {
    Plugin plugin;
    plugin.name = "process";
    plugin.on_invoke = [](Invoke& invoke) {
        if (invoke.command() == "exit") {
            // The code may be left out and then counts as 0, but a value of the wrong type is
            // rejected and the program keeps running.
            auto code = optional_arg<std::int64_t>(invoke, "code");
            if (!code) {
                invoke.responder().reject(code.error());
                return true;
            }
            // Answer first: the page may be gone once the loop ends.
            invoke.responder().resolve_null();
            invoke.app().exit(static_cast<int>(code->value_or(0)));
            return true;
        }
        if (invoke.command() == "restart") {
            invoke.responder().resolve_null();
            invoke.app().restart();
            return true;
        }
        return false;
    };
    return plugin;
}

}  // namespace shell::process
