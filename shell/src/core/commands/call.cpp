/*
 * Resolves the window or web view that a command addresses: the caller's own record when there is
 * no label, otherwise a lookup by label in the core. Both paths also test the record's alive flag,
 * so a record that outlives its window is reported as not found.
 */
#include "../app_core.hpp"
#include "command_table.hpp"

namespace shell::detail {

sirm::Result<std::shared_ptr<WindowRecord>, Error> Call::window(const std::optional<std::string>& label) const {
    if (!label) {
        if (!caller_window()->alive.load()) return sirm::fail(Error::window_not_found(caller_window()->label));
        return caller_window();
    }
    auto found = core.find_window(*label);
    if (!found || !found->alive.load()) return sirm::fail(Error::window_not_found(*label));
    return found;
}

sirm::Result<std::shared_ptr<WebviewRecord>, Error> Call::webview(const std::optional<std::string>& label) const {
    if (!label) {
        if (!caller_webview()->alive.load()) return sirm::fail(Error::webview_not_found(caller_webview()->label));
        return caller_webview();
    }
    auto found = core.find_webview(*label);
    if (!found || !found->alive.load()) return sirm::fail(Error::webview_not_found(*label));
    return found;
}

}  // namespace shell::detail
