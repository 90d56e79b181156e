/*
 * Maps each command name to one function of the os facts and resolves the call with its value. No
 * command takes arguments or can be rejected, so a fact that could not be read reaches the page as
 * an empty string or null.
 */
#include "shell/plugins/os/os_plugin.hpp"

#include <nlohmann/json.hpp>

#include "shell/plugins/os/os_info.hpp"

namespace shell::os {

Plugin make_plugin() {
    Plugin plugin;
    plugin.name = "os";
    plugin.on_invoke = [](Invoke& invoke) {
        const std::string& command = invoke.command();
        nlohmann::json value;
        if (command == "platform") {
            value = platform();
        } else if (command == "arch") {
            value = arch();
        } else if (command == "version") {
            value = version();
        } else if (command == "family") {
            value = family();
        } else if (command == "os_type") {
            value = os_type();
        } else if (command == "exe_extension") {
            value = exe_extension();
        } else if (command == "hostname") {
            value = hostname();
        } else if (command == "locale") {
            const auto tag = locale();
            // A missing locale is sent as JSON null, which the page can tell from text.
            value = tag ? nlohmann::json(*tag) : nlohmann::json(nullptr);
        } else {
            // Leaves before the shared resolve below, so an unknown command stays unanswered.
            return false;
        }
        invoke.responder().resolve(value);
        return true;
    };
    return plugin;
}

}  // namespace shell::os
