/*
 * Gathers the JavaScript sources that are compiled into the program and hands them out as views,
 * so callers get text without copying it. One static table maps plugin names to sources; the span,
 * the full list and the lookup by name all read it, so a new entry there reaches all three. Only
 * the labels script is built at run time.
 */
#include "shell/js/page_scripts.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace shell::detail {
namespace embedded {
extern const std::string_view api;
extern const std::string_view relay;
extern const std::string_view clipboard_manager;
extern const std::string_view log;
extern const std::string_view opener;
extern const std::string_view os;
extern const std::string_view process;
extern const std::string_view updater;
}  // namespace embedded

namespace {

// Built on the first call and kept until the program exits, so the span and views taken from it
// stay valid. The entries must be kept in byte order of the names by hand.
const std::array<PluginPageScript, 6>& plugin_scripts() {
    static const std::array<PluginPageScript, 6> scripts = {{
        {"clipboard-manager", embedded::clipboard_manager},
        {"log", embedded::log},
        {"opener", embedded::opener},
        {"os", embedded::os},
        {"process", embedded::process},
        {"updater", embedded::updater},
    }};
    return scripts;
}

// The result includes its own quotes. Invalid UTF-8 becomes U+FFFD instead of making dump throw.
std::string js_string_literal(std::string_view text) {
    // ensure_ascii escapes U+2028 and U+2029 too, which would otherwise end a line inside the literal.
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view page_api_script() { return embedded::api; }
std::string_view relay_script() { return embedded::relay; }
std::span<const PluginPageScript> plugin_page_scripts() { return plugin_scripts(); }

std::vector<std::string_view> global_api_scripts() {
    std::vector<std::string_view> scripts = {embedded::api};
    for (const PluginPageScript& script : plugin_scripts()) scripts.push_back(script.source);
    return scripts;
}

std::string_view plugin_page_script(std::string_view plugin) {
    const auto& scripts = plugin_scripts();
    const auto it = std::find_if(scripts.begin(), scripts.end(),
                                 [&](const PluginPageScript& script) { return script.plugin == plugin; });
    return it == scripts.end() ? std::string_view{} : it->source;
}

// defineProperty leaves the property read-only and freeze does the same for its fields, so page
// code cannot change the labels later.
std::string page_labels_script(std::string_view webview_label, std::string_view window_label) {
    return "Object.defineProperty(window, '__SHELL_LABELS__', {value: Object.freeze({webview: " +
           js_string_literal(webview_label) + ", window: " + js_string_literal(window_label) + "})});";
}

}  // namespace shell::detail
