#pragma once
// What the shell reads of the application context: the bundle identifier, the product name and version,
// each plugin's configuration object, the app's own assets and the page scripts. The program's context
// record is turned into this view when the application is built; tests make small views of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace shell {

struct AppContext;

struct ContextView {
    std::string identifier;    // names the per-user folders
    std::string product_name;  // also the title of About
    std::string version;       // the product version as text
    // A plugin's configuration object from the context's plugin map, or null when it has none.
    std::function<const nlohmann::json*(std::string_view plugin_name)> plugin_config;
    // An app asset by absolute path ("/index.html"), decompressed; nothing when absent.
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)> asset;
    // The global page scripts, in order; put into every web view before its own start-up scripts.
    std::vector<std::string_view> page_scripts;
    // The program's context record when the view was made from one (see context.hpp); the view's
    // functions and texts refer into it.
    std::shared_ptr<const AppContext> source;
};

// The view of a context record, keeping the record alive.
[[nodiscard]] ContextView context_view_of(std::shared_ptr<const AppContext> context);

}  // namespace shell
