/*
 * Turns fixed text tables into the access table that says which pages may call which plugin
 * commands. The command words are expanded into keys with a copy count, and for each copy a list
 * of origin entries is compiled from the local origin, the localhost pattern and the caller's
 * trusted sites. make_access_table joins the two and adds the opener's URL scope. No state is kept
 * between calls, and the first pattern that does not compile ends the build with its error.
 */
#include "config/access_grants.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <ranges>

#include "config/label_glob.hpp"
#include "config/origin_pattern.hpp"
#include "config/permission_manifests.hpp"

namespace sirm::config {
namespace {

// Only handed out by main_capability_permissions(); the commands granted below are not derived
// from it, so a change here needs a matching change in grant_tables. The size is fixed: removing a
// line without lowering 24 still compiles and leaves an empty permission at the end.
constexpr std::array<std::string_view, 24> capability_permissions = {
    "core:default",
    "core:event:allow-emit",
    "core:event:allow-listen",
    "core:webview:allow-get-all-webviews",
    "core:webview:allow-create-webview",
    "core:webview:allow-create-webview-window",
    "core:webview:allow-set-webview-size",
    "core:webview:allow-webview-close",
    "core:webview:allow-webview-hide",
    "core:webview:allow-webview-show",
    "core:window:default",
    "core:window:allow-internal-toggle-maximize",
    "core:window:allow-close",
    "core:window:allow-maximize",
    "core:window:allow-minimize",
    "core:window:allow-set-fullscreen",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "clipboard-manager:allow-read-text",
    "clipboard-manager:allow-write-text",
    "opener:default",
    "os:default",
    "process:default",
    "window-manager:default",
};

// Granted commands per plugin (the name pages use, without "core:"), in byte order; ":2" and ":3" mark
// commands the capability reaches more than once.
struct PluginGrants {
    // Becomes the middle of the key, between "plugin:" and "|".
    std::string_view plugin;
    // Words parted by spaces; a count after the colon is a single digit, as the parser reads just
    // one character.
    std::string_view commands;
};

// The order is that of the finished keys, which is why window-manager stands before window: after
// the shared "plugin:window" comes '-' in one and '|' in the other, and '-' is the lower byte.
// granted_commands() does not sort, so new plugins and words must be put in their place here.
constexpr PluginGrants grant_tables[] = {
    {"app", "bundle_type identifier name register_listener remove_listener shell_version version"},
    {"clipboard-manager", "read_text write_text"},
    {"event", "emit:2 emit_to listen:2 unlisten"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    {"opener", "open_url reveal_item_in_dir"},
    {"os", "arch exe_extension family locale os_type platform version"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"process", "exit restart"},
    {"resources", "close"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
     "set_temp_dir_path set_title set_tooltip set_visible"},
    {"webview",
     "create_webview create_webview_window get_all_webviews:2 internal_toggle_devtools set_webview_size "
     "webview_close webview_hide webview_position webview_show webview_size"},
    {"window-manager",
     "add_tab close_tab create_window emit_to navigate subscribe_to_tab_events switch_tab "
     "update_tab_title update_url"},
    {"window",
     "available_monitors:2 close current_monitor:2 cursor_position:2 get_all_windows:2 inner_position:2 "
     "inner_size:2 internal_toggle_maximize:3 is_always_on_top:2 is_closable:2 is_decorated:2 "
     "is_enabled:2 is_focused:2 is_fullscreen:2 is_maximizable:2 is_maximized:2 is_minimizable:2 "
     "is_minimized:2 is_resizable:2 is_visible:2 maximize minimize monitor_from_point:2 outer_position:2 "
     "outer_size:2 primary_monitor:2 scale_factor:2 set_fullscreen start_dragging theme:2 title:2 "
     "toggle_maximize"},
};

constexpr std::string_view localhost_origin = "http://localhost:*";
constexpr std::array<std::string_view, 2> capability_windows = {"*", "main"};

// Wraps one origin in an entry with both window patterns. The web-view patterns and the scope
// reference stay empty, so an entry differs from its neighbours by origin alone.
Result<shell::AccessEntry, ContextError> entry_for(shell::OriginRule origin) {
    shell::AccessEntry entry{.origin = std::move(origin),
                             .window_patterns = {},
                             .webview_patterns = {},
                             .scope_ref = std::nullopt};
    for (std::string_view window : capability_windows) {
        SIRM_TRY(auto pattern, compile_label_glob(window));
        entry.window_patterns.push_back(std::move(pattern));
    }
    return entry;
}

}  // namespace

std::span<const std::string_view> main_capability_permissions() {
    return capability_permissions;
}

// Expands the tables in the order written. For plugin "window", the word "theme:2" gives the key
// "plugin:window|theme" with 2 copies, and "close" gives "plugin:window|close" with 1.
std::vector<CommandGrant> granted_commands() {
    std::vector<CommandGrant> grants;
    for (const auto& table : grant_tables) {
        for (auto word : std::views::split(table.commands, ' ')) {
            std::string_view token(word.begin(), word.end());
            // Two spaces in a row, easily made where a list is continued in a new literal, yield
            // an empty word; without this check it would become a key with no command name.
            if (token.empty()) continue;
            int copies = 1;
            if (const auto colon = token.find(':'); colon != std::string_view::npos) {
                // Must be read before the token is cut at the colon, since the cut drops the
                // digit.
                copies = token[colon + 1] - '0';
                token = token.substr(0, colon);
            }
            grants.push_back({"plugin:" + std::string(table.plugin) + "|" + std::string(token), copies});
        }
    }
    return grants;
}

// The result holds 2 + n entries for n trusted sites: local first, then localhost, then the sites
// in the order given. With no sites, the first two remain.
Result<shell::AccessEntries, ContextError> main_capability_entries(
    std::span<const std::string_view> trusted_site_origins) {
    shell::AccessEntries entries;
    SIRM_TRY(auto local, entry_for(shell::LocalOrigin{}));
    entries.push_back(std::move(local));
    std::vector<std::string_view> remote_patterns{localhost_origin};
    remote_patterns.insert(remote_patterns.end(), trusted_site_origins.begin(), trusted_site_origins.end());
    for (std::string_view text : remote_patterns) {
        SIRM_TRY(auto pattern, compile_origin_pattern(text));
        SIRM_TRY(auto remote, entry_for(shell::RemoteOrigin{std::move(pattern)}));
        entries.push_back(std::move(remote));
    }
    return entries;
}

// Grants the same origins to each command; the keys differ only in how often the list is repeated.
Result<shell::CommandAccessTable, ContextError> make_access_table(
    std::span<const std::string_view> trusted_site_origins) {
    shell::CommandAccessTable table;
    for (auto& grant : granted_commands()) {
        // Every copy is an entry list of its own, compiled afresh; copies are never merged.
        shell::AccessEntries entries;
        // With one trusted site a list has 3 entries, so "plugin:window|internal_toggle_maximize",
        // with 3 copies, ends up with 9 entries, and a command without a count with 3.
        for (int copy = 0; copy < grant.copies; ++copy) {
            SIRM_TRY(auto list, main_capability_entries(trusted_site_origins));
            std::ranges::move(list, std::back_inserter(entries));
        }
        // The key is moved out of the grant, so nothing may read it after this line.
        table.allowed.emplace(std::move(grant.key), std::move(entries));
    }

    // One {"url": ...} object per default URL, all on the allow side. This is a global scope under
    // the plugin's name; the table's command_scopes are left empty.
    shell::GlobalScope opener;
    for (std::string_view url : opener_default_urls) {
        opener.allow.emplace_back(nlohmann::json::object({{"url", std::string(url)}}));
    }
    table.global_scopes.emplace("opener", std::move(opener));
    table.check_app_commands = false;
    return table;
}

}  // namespace sirm::config
