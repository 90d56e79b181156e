/*
 * Builds the application's menu as plain data and carries out its Help choices. The two halves
 * meet only in three id strings: those given to the text items in build_app_menu come back in the
 * event and pick the branch in handle_menu_event, so an id must change in both places together.
 * Standard items have no branch here. Nothing is returned to the caller of the handler; results of
 * the folder actions go to the log.
 */
#include "app/src/app_menu.hpp"

#include <filesystem>
#include <system_error>

#include "support/log/log.hpp"

namespace qelt_sirm {
namespace {

constexpr const char* log_target = "qelt_sirm";

using shell::MenuItem;
using shell::StandardItem;

// Creates the folder when missing (a failure is left to the opener to report) and opens it.
void open_folder(const shell::AppHandle& app, const std::filesystem::path& folder, const char* failure) {
    std::error_code ignored;
    // A folder that already exists is no error, and the error_code overload reports a failure
    // without throwing.
    std::filesystem::create_directories(folder, ignored);
    if (auto opened = app.open_path(folder.string()); !opened) {
        SIRM_LOG_ERROR(log_target, "{}{}", failure, opened.error().text());
    }
}

void clear_data_folder(const std::filesystem::path& folder) {
    // remove_all reports no error for a path that does not exist, so without this check a missing
    // folder would be logged as cleared. symlink_status looks at the path itself, so a dangling
    // link still counts as present.
    std::error_code missing;
    (void)std::filesystem::symlink_status(folder, missing);
    if (missing) return;
    // remove_all deletes symbolic links themselves, never what they point to, so nothing outside the
    // data folder is touched.
    std::error_code failed;
    // The folder itself goes too, not just its contents; open_folder creates it again when needed.
    // A failure may come after part of the tree is gone.
    std::filesystem::remove_all(folder, failed);
    if (failed) {
        SIRM_LOG_ERROR(log_target, "Failed to clear cache: {}", failed.message());
    } else {
        SIRM_LOG_INFO(log_target, "Cache cleared successfully");
    }
}

}  // namespace

shell::Menu build_app_menu(const std::string& product_name) {
    auto standard = [](StandardItem item) { return MenuItem::standard_item(item); };
    const MenuItem separator = MenuItem::separator();
    shell::Menu menu;
    menu.submenus = {
        {product_name,
         {standard(StandardItem::About), separator, standard(StandardItem::Services), separator,
          standard(StandardItem::Hide), standard(StandardItem::HideOthers), standard(StandardItem::ShowAll),
          separator, standard(StandardItem::Quit)}},
        {"File", {standard(StandardItem::CloseWindow)}},
        {"Edit",
         {standard(StandardItem::Undo), standard(StandardItem::Redo), separator, standard(StandardItem::Cut),
          standard(StandardItem::Copy), standard(StandardItem::Paste), standard(StandardItem::SelectAll)}},
        {"View", {standard(StandardItem::Fullscreen)}},
        {"Window", {standard(StandardItem::Minimize)}},
        {"Help",
         {MenuItem::text_item("open_logs", "Open Logs"), MenuItem::text_item("open_cache", "Open Cache Folder"),
          separator, MenuItem::text_item("clear_cache", "Clear Cache")}},
    };
    return menu;
}

void handle_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
    if (event.id == "open_logs") {
        if (auto folder = app.app_log_dir()) open_folder(app, *folder, "Failed to open logs folder: ");
    } else if (event.id == "open_cache") {
        if (auto folder = app.app_data_dir()) open_folder(app, *folder, "Failed to open cache folder: ");
    } else if (event.id == "clear_cache") {
        // The same folder that "open_cache" shows. When no folder is returned, the action is
        // skipped without a log line.
        if (auto folder = app.app_data_dir()) clear_data_folder(*folder);
    }
}

}  // namespace qelt_sirm
