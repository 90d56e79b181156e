/*
 * Builds the built-in permission manifests from a compile-time table. For each row,
 * make_permission_manifests splits the command list and gives every command an allow and a deny
 * entry, while the default group takes its members from the row as written. Members are not
 * checked against the commands here, so adding, renaming or removing a command means keeping both
 * lists of its row in step by hand. The opener's row also receives one entry that carries a scope
 * instead of commands.
 */
#include "config/permission_manifests.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <ranges>
#include <vector>

namespace sirm::config {
namespace {

// One manifest: the commands it declares (each gives an allow and a deny permission) and the members of
// its default group, in the group's own order. Lists are space-separated to keep the tables readable.
struct ManifestTable {
    // Becomes the manifest's key in the result. Like the other two fields it views a string
    // literal, so the table allocates nothing and the views stay valid for the whole run.
    std::string_view key;
    // Raw command names with underscores, the form that goes into the allowed and denied lists.
    std::string_view commands;
    // Written as finished identifiers, with the prefix and hyphens in place, because nothing
    // converts them later. Empty when the default group has no members, as for clipboard-manager.
    std::string_view default_members;
};

// Manifest keys in byte order; "core" has no commands of its own, its default group names the modules'.
constexpr ManifestTable manifest_tables[] = {
    {"clipboard-manager", "clear read_image read_text write_html write_image write_text", ""},
    {"core", "",
     "core:path:default core:event:default core:window:default core:webview:default core:app:default "
     "core:image:default core:resources:default core:menu:default core:tray:default"},
    {"core:app",
     "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers identifier name "
     "register_listener remove_data_store remove_listener set_app_theme set_dock_visibility shell_version "
     "version",
     "allow-version allow-name allow-shell-version allow-identifier allow-bundle-type "
     "allow-register-listener allow-remove-listener"},
    {"core:event", "emit emit_to listen unlisten", "allow-listen allow-unlisten allow-emit allow-emit-to"},
    {"core:image", "from_bytes from_path new rgba size",
     "allow-new allow-from-bytes allow-from-path allow-rgba allow-size"},
    {"core:menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
     "allow-new allow-append allow-prepend allow-insert allow-remove allow-remove-at allow-items "
     "allow-get allow-popup allow-create-default allow-set-as-app-menu allow-set-as-window-menu "
     "allow-text allow-set-text allow-is-enabled allow-set-enabled allow-set-accelerator "
     "allow-set-as-windows-menu-for-nsapp allow-set-as-help-menu-for-nsapp allow-is-checked "
     "allow-set-checked allow-set-icon"},
    {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory",
     "allow-resolve-directory allow-resolve allow-normalize allow-join allow-dirname allow-extname "
     "allow-basename allow-is-absolute"},
    {"core:resources", "close", "allow-close"},
    {"core:tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
     "set_temp_dir_path set_title set_tooltip set_visible",
     "allow-new allow-get-by-id allow-remove-by-id allow-set-icon allow-set-menu allow-set-tooltip "
     "allow-set-title allow-set-visible allow-set-temp-dir-path allow-set-icon-as-template "
     "allow-set-show-menu-on-left-click"},
    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
     "internal_toggle_devtools print reparent set_webview_auto_resize set_webview_background_color "
     "set_webview_focus set_webview_position set_webview_size set_webview_zoom webview_close webview_hide "
     "webview_position webview_show webview_size",
     "allow-get-all-webviews allow-webview-position allow-webview-size allow-internal-toggle-devtools"},
    {"core:window",
     "available_monitors center close create current_monitor cursor_position destroy get_all_windows hide "
     "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated "
     "is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized "
     "is_resizable is_visible maximize minimize monitor_from_point outer_position outer_size "
     "primary_monitor request_user_attention scale_factor set_always_on_bottom set_always_on_top "
     "set_background_color set_badge_count set_badge_label set_closable set_content_protected "
     "set_cursor_grab set_cursor_icon set_cursor_position set_cursor_visible set_decorations set_effects "
     "set_enabled set_focus set_focusable set_fullscreen set_icon set_ignore_cursor_events set_max_size "
     "set_maximizable set_min_size set_minimizable set_overlay_icon set_position set_progress_bar "
     "set_resizable set_shadow set_simple_fullscreen set_size set_size_constraints set_skip_taskbar "
     "set_theme set_title set_title_bar_style set_visible_on_all_workspaces show start_dragging "
     "start_resize_dragging theme title toggle_maximize unmaximize unminimize",
     "allow-get-all-windows allow-scale-factor allow-inner-position allow-outer-position "
     "allow-inner-size allow-outer-size allow-is-fullscreen allow-is-minimized allow-is-maximized "
     "allow-is-focused allow-is-decorated allow-is-resizable allow-is-maximizable allow-is-minimizable "
     "allow-is-closable allow-is-visible allow-is-enabled allow-title allow-current-monitor "
     "allow-primary-monitor allow-monitor-from-point allow-available-monitors allow-cursor-position "
     "allow-theme allow-is-always-on-top allow-internal-toggle-maximize"},
    {"log", "log", "allow-log"},
    {"opener", "open_path open_url reveal_item_in_dir",
     "allow-open-url allow-reveal-item-in-dir allow-default-urls"},
    {"os", "arch exe_extension family hostname locale os_type platform version",
     "allow-arch allow-exe-extension allow-family allow-locale allow-os-type allow-platform "
     "allow-version"},
    {"process", "exit restart", "allow-exit allow-restart"},
    {"updater", "check download download_and_install install",
     "allow-check allow-download allow-install allow-download-and-install"},
    {"window-manager",
     "add_tab close_tab close_window create_window emit_to get_window_state navigate save_state "
     "subscribe_to_tab_events switch_tab update_tab_title update_url",
     "allow-create-window allow-close-tab allow-add-tab allow-update-url allow-subscribe-to-tab-events "
     "allow-switch-tab allow-update-tab-title allow-emit-to allow-navigate"},
};

// Empty words are skipped, so a doubled or trailing space does no harm and an empty list gives an
// empty vector. A missing space does matter: adjacent string literals join with nothing between
// them, so a table line that continues on the next needs its trailing space, or two names fuse
// into one.
std::vector<std::string> words(std::string_view list) {
    std::vector<std::string> out;
    for (auto word : std::views::split(list, ' ')) {
        if (!word.empty()) out.emplace_back(word.begin(), word.end());
    }
    return out;
}

// Turns "is_always_on_top" into "is-always-on-top". Two commands that differ only in "_" against
// "-" would end up with the same identifier.
std::string hyphenated(std::string_view command) {
    std::string text(command);
    for (char& c : text) {
        if (c == '_') c = '-';
    }
    return text;
}

// Takes its arguments by value so that temporaries can be moved through to the entry. The scope
// keeps its default, and opener_default_urls_permission fills it in afterwards.
shell::PermissionEntry entry_of(std::string identifier, std::vector<std::string> allowed,
                                std::vector<std::string> denied) {
    shell::PermissionEntry entry;
    entry.identifier = std::move(identifier);
    entry.allowed_commands = std::move(allowed);
    entry.denied_commands = std::move(denied);
    return entry;
}

void insert(shell::PermissionManifest& manifest, shell::PermissionEntry entry) {
    // Copied out first, so the map key does not depend on an entry that is being moved from. A
    // repeated identifier replaces the earlier entry.
    std::string key = entry.identifier;
    manifest.permissions.insert_or_assign(std::move(key), std::move(entry));
}

// The opener's one permission outside the naming rule: no commands, the URL kinds it may open.
shell::PermissionEntry opener_default_urls_permission() {
    std::vector<shell::JsonValue> allow;
    for (std::string_view url : opener_default_urls) {
        // Each URL kind becomes an object with the single member "url". The inner braces are one
        // name and value pair, the outer ones the object's member list.
        allow.emplace_back(nlohmann::json::object({{"url", std::string(url)}}));
    }
    shell::PermissionEntry entry = entry_of("allow-default-urls", {}, {});
    entry.scope.allow = std::move(allow);
    return entry;
}

}  // namespace

// Expects the raw command name: "open_url" gives "allow-open-url", the spelling the default member
// lists use. A name that already has the prefix would get it twice.
std::string allow_permission(std::string_view command) {
    return "allow-" + hyphenated(command);
}
// Gives "deny-open-url" for "open_url". The manifests are built with this function and
// allow_permission, so an identifier made through either one has the same spelling as its manifest
// entry.
std::string deny_permission(std::string_view command) {
    return "deny-" + hyphenated(command);
}

// Builds a fresh set on each call and returns it by value, so a caller can change its own copy
// without affecting the table or later calls.
shell::PermissionManifests make_permission_manifests() {
    shell::PermissionManifests manifests;
    for (const auto& table : manifest_tables) {
        shell::PermissionManifest manifest;
        // The members keep the table's order and stay plain names. One such as "core:path:default"
        // in the core row is not looked up here, so the order in which the manifests are built
        // does not matter.
        manifest.default_group = shell::PermissionGroup{
            .identifier = "default", .description = "", .members = words(table.default_members)};
        // The vector that words returns lives until the loop ends, so the reference to each
        // command stays valid in the body.
        for (const std::string& command : words(table.commands)) {
            // For "open_url" this pair adds "allow-open-url" with open_url as its one allowed
            // command, and "deny-open-url" with it as its one denied command. The default groups
            // in the table name no deny entry.
            insert(manifest, entry_of(allow_permission(command), {command}, {}));
            insert(manifest, entry_of(deny_permission(command), {}, {command}));
        }
        // The opener's default group lists "allow-default-urls", which no command produces;
        // without this line that member would name an entry the manifest lacks.
        if (table.key == "opener") insert(manifest, opener_default_urls_permission());
        // emplace keeps an element that is already there, so the first of two rows with the same
        // key would win. The keys in the table must therefore stay distinct.
        manifests.emplace(std::string(table.key), std::move(manifest));
    }
    return manifests;
}

}  // namespace sirm::config
