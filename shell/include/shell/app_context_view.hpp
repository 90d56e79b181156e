#pragma once
// What the shell reads of the application context: the bundle identifier, the product name and version,
// each plugin's configuration object, the app's own assets, the page scripts and the command-access table. The program's context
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
struct CommandAccessTable;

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
    // The table every call from a page is checked against; without one a page may call nothing.
    std::shared_ptr<const CommandAccessTable> access_table;
};

// The view of a context record, keeping the record alive.
[[nodiscard]] ContextView context_view_of(std::shared_ptr<const AppContext> context);

}  // namespace shell
