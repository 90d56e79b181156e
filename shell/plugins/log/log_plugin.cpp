/*
 * Starts the logging facility with the app's own log folder and writes page messages to it.
 * Initialization resolves the folder and must succeed before logging is set up; later each page
 * call is checked for its two arguments and a known level, then logged under the "webview" target.
 */
#include "shell/plugins/log/log_plugin.hpp"

#include <nlohmann/json.hpp>

#include "shell/channel.hpp"
#include "support/log/log.hpp"

namespace shell::log {
namespace {

// Compares against the lower-case form of each level name, so "warn" is found but "Warn" is not.
// The shift by 'a' - 'A' relies on level_name giving only capital letters.
std::optional<sirm::log::Level> level_named(std::string_view name) {
    using sirm::log::Level;
    for (Level level : {Level::error, Level::warn, Level::info, Level::debug, Level::trace}) {
        std::string lower(sirm::log::level_name(level));
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        if (lower == name) return level;
    }
    return std::nullopt;
}

}  // namespace

Plugin make_plugin(sirm::log::Settings settings) {
    Plugin plugin;
    plugin.name = "log";
    plugin.initialize = [settings](const AppHandle& app, const nlohmann::json&) -> sirm::Result<void, std::string> {
        // The captured settings are const inside the lambda, so the folder is set on a copy.
        sirm::log::Settings resolved = settings;
        auto folder = app.app_log_dir();
        if (!folder) return sirm::fail("the log folder cannot be resolved: " + folder.error().text());
        resolved.folder = std::move(folder).value();
        return sirm::log::init(resolved);
    };
    plugin.on_invoke = [](Invoke& invoke) {
        if (invoke.command() != "log") return false;
        auto level = arg<std::string>(invoke, "level");
        auto message = arg<std::string>(invoke, "message");
        if (!level || !message) {
            invoke.responder().reject(!level ? level.error() : message.error());
            return true;
        }
        const auto parsed = level_named(*level);
        if (!parsed) {
            invoke.responder().reject(invalid_argument_text(invoke.command(), "level", "unknown level " + *level));
            return true;
        }
        // The page's text is passed as an argument, not as the format, so braces in it are logged
        // as they stand.
        SIRM_LOG_AT(*parsed, "webview", "{}", *message);
        invoke.responder().resolve_null();
        return true;
    };
    return plugin;
}

}  // namespace shell::log
