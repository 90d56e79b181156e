// Page menus, tray icons and image files on the headless backend: kept as the shell hands them over, for
// the driver to read and click.
#include "../pixbuf/pixbuf_decoder.hpp"
#include "headless_backend.hpp"

namespace shell::headless {

sirm::Result<void, Error> HeadlessBackend::popup_page_menu_impl(detail::WindowRecord& window,
                                                                const std::shared_ptr<detail::MenuNode>& menu,
                                                                std::optional<LogicalPosition> at) {
    popups.push_back({window.label, menu, at});
    return {};
}

void HeadlessBackend::set_window_menu_impl(detail::WindowRecord& window, const std::shared_ptr<detail::MenuNode>& menu) {
    of(window).menu_bar = menu;
}

HeadlessTray::HeadlessTray(HeadlessBackend& backend_, std::weak_ptr<detail::TrayIcon> icon_)
    : backend(backend_), icon(std::move(icon_)) {
    backend.trays.push_back(this);
}

HeadlessTray::~HeadlessTray() { std::erase(backend.trays, this); }

std::unique_ptr<detail::TrayPresence> HeadlessBackend::create_tray_impl(const std::shared_ptr<detail::TrayIcon>& icon) {
    auto tray = std::make_unique<HeadlessTray>(*this, icon);
    tray->shown = icon->state();
    return tray;
}

sirm::Result<std::shared_ptr<const detail::Image>, Error> HeadlessBackend::decode_image_impl(
    std::span<const std::uint8_t> bytes) {
    return detail::decode_image_file_bytes(bytes);
}

}  // namespace shell::headless
