/*
 * Holds what a tray icon shows and passes it whole to the panel's presence after a change, while
 * panel events go the other way to the page's handler as JSON. The icon also watches its menu, so
 * a change in the menu's tree refreshes the panel too. It has to be owned by a shared_ptr before
 * show or set_menu runs, because the watch reaches it through weak_from_this. The registry keeps
 * weak references and so never extends an icon's life.
 */
#include "tray_icon.hpp"

#include <nlohmann/json.hpp>

namespace shell::detail {

TrayIcon::~TrayIcon() {
    if (state_.menu && menu_token_ != 0) state_.menu->unwatch(menu_token_);
}

// Sends no update itself; the presence gets its first one from here with the next change.
void TrayIcon::show(std::unique_ptr<TrayPresence> presence) {
    presence_ = std::move(presence);
    watch_menu();
}

void TrayIcon::watch_menu() {
    if (!state_.menu) return;
    // Weak, so the menu's watcher does not keep the icon alive; a call that comes after the icon
    // is gone does nothing.
    std::weak_ptr<TrayIcon> weak = weak_from_this();
    menu_token_ = state_.menu->watch([weak](bool closed) {
        auto icon = weak.lock();
        if (!icon) return;
        if (closed) {
            // Token and menu are cleared together, so a later set_menu, close or destructor does
            // not unwatch a menu that has closed. The update below then shows the icon without a
            // menu.
            icon->menu_token_ = 0;
            icon->state_.menu = nullptr;
        }
        icon->updated();
    });
}

void TrayIcon::updated() {
    if (presence_ && !closed_) presence_->update(state_);
}

void TrayIcon::set_icon(std::shared_ptr<const Image> icon) {
    state_.icon = std::move(icon);
    updated();
}

void TrayIcon::set_menu(std::shared_ptr<MenuNode> menu) {
    // The token belongs to the old menu, so it is given back before the pointer is replaced. Token
    // 0 means no watch.
    if (state_.menu && menu_token_ != 0) state_.menu->unwatch(menu_token_);
    menu_token_ = 0;
    state_.menu = std::move(menu);
    watch_menu();
    updated();
}

void TrayIcon::set_tooltip(std::string tooltip) {
    state_.tooltip = std::move(tooltip);
    updated();
}

void TrayIcon::set_title(std::string title) {
    state_.title = std::move(title);
    updated();
}

void TrayIcon::set_visible(bool visible) {
    state_.visible = visible;
    updated();
}

void TrayIcon::set_menu_on_left_click(bool on_left) {
    state_.menu_on_left_click = on_left;
    updated();
}

// Stored without an update; the value reaches the presence with the next change that sends one.
void TrayIcon::set_icon_as_template(bool as_template) { state_.icon_as_template = as_template; }

void TrayIcon::set_temp_dir_path(std::string path) { state_.temp_dir_path = std::move(path); }

void TrayIcon::deliver(const TrayEvent& event) const {
    if (closed_ || !handler_) return;
    handler_(nlohmann::json{{"type", event.type},
                            {"id", state_.id},
                            {"position", {{"x", event.x}, {"y", event.y}}},
                            {"button", event.button},
                            {"buttonState", event.button_state}});
}

void TrayIcon::close() {
    // Set first: from here on updated() and deliver() do nothing, while the state stays readable.
    closed_ = true;
    if (state_.menu && menu_token_ != 0) state_.menu->unwatch(menu_token_);
    menu_token_ = 0;
    presence_.reset();
}

}  // namespace shell::detail

namespace shell::detail {

void TrayRegistry::add(const std::shared_ptr<TrayIcon>& icon, std::string webview_label) {
    // Dead and closed icons are dropped on each add, so there is no separate removal call; find
    // skips those still listed.
    std::erase_if(entries_, [](const Entry& e) {
        auto live = e.icon.lock();
        return !live || live->closed();
    });
    entries_.push_back({icon, std::move(webview_label)});
}

std::shared_ptr<TrayIcon> TrayRegistry::find(std::string_view id, std::string_view webview_label) {
    for (const Entry& entry : entries_) {
        auto icon = entry.icon.lock();
        // Ids are matched per web view, so two pages may use the same id. If one page repeats an
        // id, the icon added first wins.
        if (icon && !icon->closed() && entry.webview_label == webview_label && icon->state().id == id) return icon;
    }
    return nullptr;
}

}  // namespace shell::detail
