#pragma once
// The page scripts, embedded at build time from the .js files beside this header.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

struct PluginPageScript {
    std::string_view plugin;  // the plugin's name
    std::string_view source;
};

// Makes window.__SHELL__; runs first in the top frame's page world.
[[nodiscard]] std::string_view page_api_script();
// Forwards page calls to the message handler; runs in the shell's own script world, top frame only.
[[nodiscard]] std::string_view relay_script();
// One script per built-in plugin, in byte order of the plugin names.
[[nodiscard]] std::span<const PluginPageScript> plugin_page_scripts();
// The context's list of page scripts: the API script, then each built-in plugin's in byte order of the
// plugin names. The shell adds these to every web view it creates.
[[nodiscard]] std::vector<std::string_view> global_api_scripts();
// The script of one plugin, empty when it has none.
[[nodiscard]] std::string_view plugin_page_script(std::string_view plugin);

// A start-up script that tells the page API its web view's and window's labels. The labels travel as
// JSON string literals with every non-ASCII character escaped, so no label can end the literal early.
[[nodiscard]] std::string page_labels_script(std::string_view webview_label, std::string_view window_label);

// The name of the script world the relay and the message handler live in, and of the handler.
inline constexpr const char* bridge_world_name = "sirm-shell-bridge";
inline constexpr const char* bridge_handler_name = "__shell__";

}  // namespace shell::detail
