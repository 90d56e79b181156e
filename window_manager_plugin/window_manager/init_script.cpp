/*
 * Holds the two page scripts that load the menu application and puts the menu's base URL into
 * them. Both scripts wait for DOMContentLoaded while the document is still loading and run at once
 * otherwise, because they need document.head. File names follow the placeholder directly, so the
 * URL has to end with a slash.
 */
#include "window_manager_plugin/window_manager/init_script.hpp"

#include <string>

namespace window_manager_plugin::window_manager {
namespace {

// Has to match the marker in both templates character for character; otherwise fill_menu_url finds
// nothing and the marker stays in the script.
constexpr std::string_view kPlaceholder = "[MENU_URL]";

}  // namespace

// Loads the built menu application (style sheet and module script) into the page once its document exists.
const std::string_view kProdInjectScript = R"js((function() {
  function loadInjectScripts() {
    const styleElement = document.createElement("link");
    styleElement.rel = "stylesheet";
    styleElement.href = "[MENU_URL]assets/index.css";
    document.head.prepend(styleElement);

    const scriptElement = document.createElement("script");
    scriptElement.src = "[MENU_URL]assets/index.js";
    scriptElement.type = "module";
    scriptElement.async = true;
    document.head.prepend(scriptElement);
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", loadInjectScripts);
  } else {
    loadInjectScripts();
  }
})();

)js";

// Loads the menu application from a development server, which compiles its sources on request.
const std::string_view kViteInjectScript = R"js((function() {
  function loadInjectScripts() {
    const baseUrl = "[MENU_URL]";

    const scriptElement = document.createElement("script");
    scriptElement.src = `${baseUrl}index.tsx`;
    scriptElement.type = "module";
    scriptElement.async = true;
    document.head.appendChild(scriptElement);
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", loadInjectScripts);
  } else {
    loadInjectScripts();
  }
})();

)js";

// Goes through the template once, resuming after each marker in the template rather than in the
// output, so a marker inside menu_url is not expanded again. "a[MENU_URL]b" with "u/" gives
// "au/b".
std::string fill_menu_url(std::string_view script_template, std::string_view menu_url) {
    std::string text;
    // Two is the marker count of the larger user, kProdInjectScript; more markers would only cost
    // a reallocation.
    text.reserve(script_template.size() + 2 * menu_url.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = script_template.find(kPlaceholder, from);
        if (at == std::string_view::npos) break;
        text.append(script_template.substr(from, at - from));
        text.append(menu_url);
        from = at + kPlaceholder.size();
    }
    // Copies the rest after the last marker, or the whole template if it has none.
    text.append(script_template.substr(from));
    return text;
}

bool uses_development_menu(std::string_view menu_url) { return menu_url.find(":300") != std::string_view::npos; }

}  // namespace window_manager_plugin::window_manager
