// The driver's view of page menus and tray icons, and the user's clicks on them.
#include "../core/app_core.hpp"
#include "headless_backend.hpp"

namespace shell::headless {

namespace {

// Copies the node and, by recursion, its whole subtree, so later changes to the menu do not show
// in a snapshot already taken.
PageMenuSnapshot snapshot_of(const detail::MenuNode& node) {
    PageMenuSnapshot out;
    out.kind = std::string(detail::menu_kind_name(node.kind()));
    out.id = node.id();
    // A predefined item without a text of its own gets its standard text, while one given the text
    // "Leave" keeps "Leave". Other kinds keep even an empty text.
    out.text = node.kind() == detail::MenuKind::Predefined && node.text().empty()
                   ? std::string(detail::predefined_item_text(node.predefined()))
                   : node.text();
    out.enabled = node.enabled();
    out.checked = node.checked();
    if (node.accelerator()) out.accelerator = detail::gtk_accelerator_text(*node.accelerator());
    out.has_icon = node.icon() != nullptr;
    for (const auto& item : node.items()) out.items.push_back(snapshot_of(*item));
    return out;
}

// Activations run from the main queue, as a native click's would.
bool click(const AppHandle& app, const std::shared_ptr<detail::MenuNode>& root, const std::string& item_id,
           std::shared_ptr<detail::WindowRecord> window) {
    // A null root means the menu was never set or has been released.
    if (!root) return false;
    std::shared_ptr<detail::MenuNode> item = root->find(item_id);
    if (!item) return false;
    auto core = app.core();
    // The task holds its own references, so the item and window survive a handler that drops the
    // menu. Draining repeats until the queue is empty, so tasks queued by the activation have also
    // run before true is returned.
    core->post([core, item, window] { detail::activate_menu_node(*core, *item, window); });
    while (core->has_queued_tasks()) core->drain_main_queue();
    return true;
}

}  // namespace

// Lists only popups whose menu is still alive: of three requests whose second menu is gone, two
// are returned.
std::vector<PopupSnapshot> Driver::popups() const {
    std::vector<PopupSnapshot> out;
    for (const HeadlessPopup& popup : backend_of(app_).popups) {
        if (auto menu = popup.menu.lock()) out.push_back({popup.window_label, snapshot_of(*menu), popup.at});
    }
    return out;
}

// Nullopt stands alike for an unknown label, a window without its native side and a window without
// a live menu.
std::optional<PageMenuSnapshot> Driver::window_menu(const std::string& window_label) const {
    auto record = app_.core()->find_window(window_label);
    if (!record || !record->native) return std::nullopt;
    auto menu = HeadlessBackend::of(*record).menu_bar.lock();
    if (!menu) return std::nullopt;
    return snapshot_of(*menu);
}

std::optional<PageMenuSnapshot> Driver::app_menu() const {
    auto menu = backend_of(app_).app_menu.lock();
    if (!menu) return std::nullopt;
    return snapshot_of(*menu);
}

// Acts on the latest request only. If its menu has been released the result is false, with no
// fallback to an earlier popup.
bool Driver::click_popup_item(const std::string& item_id) {
    auto& popups = backend_of(app_).popups;
    if (popups.empty()) return false;
    // The menu and window are looked up before click() starts, so a handler that opens another
    // popup may reallocate the list without disturbing this click.
    return click(app_, popups.back().menu.lock(), item_id, app_.core()->find_window(popups.back().window_label));
}

bool Driver::click_window_menu_item(const std::string& window_label, const std::string& item_id) {
    auto record = app_.core()->find_window(window_label);
    if (!record || !record->native) return false;
    return click(app_, HeadlessBackend::of(*record).menu_bar.lock(), item_id, record);
}

// The application menu belongs to no single window; the label selects the window handed to the
// activation.
bool Driver::click_app_menu_item(const std::string& window_label, const std::string& item_id) {
    return click(app_, backend_of(app_).app_menu.lock(), item_id, app_.core()->find_window(window_label));
}

// False means an unknown window, an accelerator that does not parse, or no item bound to it for
// that window.
bool Driver::press_accelerator(const std::string& window_label, const std::string& accelerator) {
    auto record = app_.core()->find_window(window_label);
    auto parsed = detail::parse_accelerator(accelerator);
    if (!record || !parsed) return false;
    auto item = app_.core()->menu_roles().accelerated(*record, *parsed);
    if (!item) return false;
    auto core = app_.core();
    // Posting only queues the activation, hence the pump() before returning.
    core->post([core, item, record] { detail::activate_menu_node(*core, *item, record); });
    pump();
    return true;
}

std::vector<TraySnapshot> Driver::trays() const {
    std::vector<TraySnapshot> out;
    for (const HeadlessTray* tray : backend_of(app_).trays) {
        const detail::TrayState& s = tray->shown;
        // The icon size stays 0 by 0 and the menu nullopt unless the state has them.
        TraySnapshot snapshot{s.id, s.tooltip, s.title, s.visible, s.menu_on_left_click, 0, 0, std::nullopt};
        if (s.icon) {
            snapshot.icon_width = s.icon->width();
            snapshot.icon_height = s.icon->height();
        }
        if (s.menu) snapshot.menu = snapshot_of(*s.menu);
        out.push_back(std::move(snapshot));
    }
    return out;
}

namespace {

// Returns the earliest created tray with this id. The pointer is valid only while that tray
// exists.
HeadlessTray* tray_of(const AppHandle& app, const std::string& id) {
    for (HeadlessTray* tray : backend_of(app).trays) {
        if (tray->shown.id == id) return tray;
    }
    return nullptr;
}

}  // namespace

bool Driver::tray_click(const std::string& tray_id, const std::string& button) {
    HeadlessTray* tray = tray_of(app_, tray_id);
    if (tray == nullptr) return false;
    // The local reference keeps the icon alive through delivery and pumping, even if a handler
    // releases it.
    auto icon = tray->icon.lock();
    if (!icon) return false;
    icon->deliver(detail::TrayEvent{"Click", 0, 0, button, "Up"});
    pump();
    return true;
}

bool Driver::click_tray_menu_item(const std::string& tray_id, const std::string& item_id) {
    HeadlessTray* tray = tray_of(app_, tray_id);
    if (tray == nullptr) return false;
    // A tray menu has no window, so the activation receives null.
    return click(app_, tray->shown.menu, item_id, nullptr);
}

}  // namespace shell::headless
