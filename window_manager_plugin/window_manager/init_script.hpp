#pragma once
// The script injected into every tab page that loads the menu application. Two forms: the built menu
// (a style sheet and a module script under "assets/") and the development form served by a dev server.
#include <string>
#include <string_view>

namespace window_manager_plugin::window_manager {

// The two templates, byte for byte; "[MENU_URL]" stands for the menu application's base URL.
extern const std::string_view kProdInjectScript;  // "prodInject.js"
extern const std::string_view kViteInjectScript;  // "viteInject.js"

// Replaces every "[MENU_URL]" of the template with `menu_url`.
[[nodiscard]] std::string fill_menu_url(std::string_view script_template, std::string_view menu_url);

// A menu URL whose text holds ":300" anywhere points at a development server (its ports start with 300).
[[nodiscard]] bool uses_development_menu(std::string_view menu_url);

}  // namespace window_manager_plugin::window_manager
