#pragma once
// A tray icon that a page made: what the panel shows (icon, tooltip, title, menu) and the panel's clicks
// back to the page. The backend shows it through a TrayPresence; main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../image/image.hpp"
#include "../page_menu/menu_node.hpp"

namespace shell::detail {

struct TrayState {
    std::string id;
    std::shared_ptr<const Image> icon;
    std::shared_ptr<MenuNode> menu;
    std::string tooltip;
    std::string title;
    bool visible = true;
    bool menu_on_left_click = true;
    bool icon_as_template = false;  // another desktop's notion: kept, shown the same
    std::string temp_dir_path;      // icons go over the bus as pixels here, never through files
};

// What a panel reports. `type` is "Click", "DoubleClick", "Enter", "Move" or "Leave".
struct TrayEvent {
    std::string type;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string button = "Left";
    std::string button_state = "Up";
};

// The backend's side of one icon. Destroyed, it leaves the panel.
class TrayPresence {
public:
    virtual ~TrayPresence() = default;
    // The state changed (the menu's tree included).
    virtual void update(const TrayState& state) = 0;
};

class TrayIcon : public std::enable_shared_from_this<TrayIcon> {
public:
    using Handler = std::function<void(const nlohmann::json& event)>;

    TrayIcon(TrayState state, Handler handler) : state_(std::move(state)), handler_(std::move(handler)) {}
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon();

    [[nodiscard]] const TrayState& state() const { return state_; }
    // The resource id the icon has in its page's table.
    std::uint32_t rid = 0;
    // Shows the icon through `presence` (null: the backend shows none).
    void show(std::unique_ptr<TrayPresence> presence);
    [[nodiscard]] TrayPresence* presence() const { return presence_.get(); }

    void set_icon(std::shared_ptr<const Image> icon);
    void set_menu(std::shared_ptr<MenuNode> menu);
    void set_tooltip(std::string tooltip);
    void set_title(std::string title);
    void set_visible(bool visible);
    void set_menu_on_left_click(bool on_left);
    void set_icon_as_template(bool as_template);
    void set_temp_dir_path(std::string path);

    // From the panel: to the page's handler as {type, id, position, button, buttonState}.
    void deliver(const TrayEvent& event) const;
    // Leaves the panel for good.
    void close();
    [[nodiscard]] bool closed() const { return closed_; }

private:
    void updated();
    void watch_menu();

    TrayState state_;
    Handler handler_;
    std::unique_ptr<TrayPresence> presence_;
    int menu_token_ = 0;
    bool closed_ = false;
};

}  // namespace shell::detail

namespace shell::detail {

// The live tray icons of the application by their page's id, for lookups by id. Main thread only.
class TrayRegistry {
public:
    void add(const std::shared_ptr<TrayIcon>& icon, std::string webview_label);
    // The open icon with this id that the web view made, or null.
    [[nodiscard]] std::shared_ptr<TrayIcon> find(std::string_view id, std::string_view webview_label);

private:
    struct Entry {
        std::weak_ptr<TrayIcon> icon;
        std::string webview_label;
    };
    std::vector<Entry> entries_;
};

}  // namespace shell::detail
