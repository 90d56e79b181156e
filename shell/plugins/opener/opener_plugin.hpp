#pragma once
// The opener plugin: pages open URLs allowed by the opener's URL scope in the default handler and show
// an item in its folder; the program opens its own folders with open_path. Everything is started with
// an argument vector, never a shell command line. The page script also sends clicks on links that leave
// the page's origin to the default browser.
#include <string>

#include "shell/plugin.hpp"
#include "shell/plugins/opener/url_scope.hpp"

namespace shell::opener {

[[nodiscard]] Plugin make_plugin();

// Opens the folder that holds `path` (an absolute path); the item itself is never run.
sirm::Result<void, Error> reveal_item_in_dir(const AppHandle& app, const std::string& path);

}  // namespace shell::opener
