/*
 * Logs the version, then installs the menu built from the context's product name; the event
 * handler is registered only once the menu is in place.
 */
#include "app/src/setup_app.hpp"

#include "app/src/app_menu.hpp"
#include "support/log/log.hpp"

namespace qelt_sirm {

sirm::Result<void, std::string> setup_app(const shell::AppHandle& app) {
    SIRM_LOG_INFO("qelt_sirm", "Application started - version: {}", app.context().version);
    if (auto installed = app.set_menu(build_app_menu(app.context().product_name)); !installed) {
        return sirm::fail(installed.error().text());
    }
    app.on_menu_event(handle_menu_event);
    return {};
}

}  // namespace qelt_sirm
