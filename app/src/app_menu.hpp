#pragma once
// The application-wide menu and what its Help actions do.
#include <string>

#include "shell/app_handle.hpp"
#include "shell/menu.hpp"

namespace qelt_sirm {

// The product submenu, File, Edit, View, Window and Help with "Open Logs", "Open Cache Folder" and
// "Clear Cache".
[[nodiscard]] shell::Menu build_app_menu(const std::string& product_name);

// Carries out the Help actions; other ids are ignored.
void handle_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event);

}  // namespace qelt_sirm
