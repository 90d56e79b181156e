/*
 * Answers two page commands, reading and writing clipboard text, by passing them to the app
 * handle. The handler returns true once it has resolved or rejected the call, and false, with
 * nothing answered, for a command it does not know.
 */
#include "shell/plugins/clipboard-manager/clipboard_plugin.hpp"

#include <nlohmann/json.hpp>

#include "shell/channel.hpp"

namespace shell::clipboard {

Plugin make_plugin() {
    Plugin plugin;
    plugin.name = "clipboard-manager";
    plugin.on_invoke = [](Invoke& invoke) {
        if (invoke.command() == "read_text") {
            auto text = invoke.app().clipboard_text();
            if (text) {
                invoke.responder().resolve(*text);
            } else {
                invoke.responder().reject(text.error());
            }
            return true;
        }
        if (invoke.command() == "write_text") {
            auto text = arg<std::string>(invoke, "text");
            // A missing or mistyped argument is turned into a failed write, so both kinds of error
            // leave through the one reject below and the clipboard is not touched.
            auto written = text ? invoke.app().set_clipboard_text(*text) : sirm::Result<void, Error>(sirm::fail(text.error()));
            if (written) {
                invoke.responder().resolve_null();
            } else {
                invoke.responder().reject(written.error());
            }
            return true;
        }
        return false;
    };
    return plugin;
}

}  // namespace shell::clipboard
