#pragma once
// The in-memory backend for tests. Windows and web views are records; the test is the main thread and
// drives it: it pumps the tasks other threads posted, fires window and menu events, and reads what each
// window and web view looks like. Link `sirm_shell_headless` to build applications on it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/geometry.hpp"
#include "shell/menu.hpp"
#include "shell/monitor.hpp"
#include "shell/theme.hpp"

namespace shell::headless {

struct WindowSnapshot {
    std::string label{};
    std::string title{};
    LogicalSize inner_size{};
    std::optional<LogicalPosition> position{};
    double scale_factor = 1.0;
    bool visible = true;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorations = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool always_on_top = false;
    bool shadow = true;
    bool centered = false;
    bool focused = false;
    bool enabled = true;
    std::optional<Theme> theme = Theme::Light;
    std::optional<Color> background_color{};
    std::vector<std::string> children{};  // web view labels, bottom to top
};

// A value the shell handed to a page: "resolve" or "reject" (id: the call) or "channel" (id: the channel),
// with the value's JSON text.
struct PagePush {
    std::string kind;
    std::uint64_t id = 0;
    std::string json;
    bool as_reply = false;  // an answer that went with its call's reply, as the GTK backend sends answers
};

struct WebviewSnapshot {
    std::string label{};
    std::string window_label{};
    std::string url{};
    std::vector<std::string> scripts{};  // every start-up script, in order (top frame only)
    LogicalRect bounds{};
    bool visible = true;
    bool fills_window = false;
    int loads = 0;  // documents loaded so far: creation, navigations, page-side navigations
    std::optional<Color> background_color{};
    std::string load_after{};  // WebviewOptions::load_after, as given (the headless shell loads at once)
    std::vector<StandardItem> edit_commands{};  // edit items that reached this web view
    std::vector<PagePush> pushes{};             // what reached the page, in order
    int push_deliveries = 0;                    // deliveries the pushes took (several can go in one)
    int devtools_toggles = 0;
};

// A menu a page built, as shown: kind ("Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"),
// id, text, state, the accelerator in GTK's form ("<Control><Shift>n") and the items below it.
struct PageMenuSnapshot {
    std::string kind{};
    std::string id{};
    std::string text{};
    bool enabled = true;
    bool checked = false;
    std::string accelerator{};
    bool has_icon = false;
    std::vector<PageMenuSnapshot> items{};
};

struct PopupSnapshot {
    std::string window_label{};
    PageMenuSnapshot menu{};
    std::optional<LogicalPosition> at{};  // null: at the pointer
};

struct TraySnapshot {
    std::string id{};
    std::string tooltip{};
    std::string title{};
    bool visible = true;
    bool menu_on_left_click = true;
    std::uint32_t icon_width = 0;  // 0: no icon
    std::uint32_t icon_height = 0;
    std::optional<PageMenuSnapshot> menu{};
};

class Driver {
public:
    // For an application built on the headless backend; call on its main thread.
    explicit Driver(AppHandle app);

    // The loop's Ready: the setup hook, then the run event.
    void start();
    // Runs the tasks queued for the main thread (and those they queue) until none is left.
    void pump();
    // Pumps until `done` holds, waiting for other threads' posts; false when `timeout` passes first.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The loop's end: the Exit event, then every window destroyed. Returns the exit code.
    int finish();
    [[nodiscard]] bool exit_requested() const;
    [[nodiscard]] int exit_code() const;

    // What the backend holds.
    [[nodiscard]] std::vector<std::string> window_labels() const;  // in creation order
    [[nodiscard]] std::optional<WindowSnapshot> window(const std::string& label) const;
    [[nodiscard]] std::optional<WebviewSnapshot> webview(const std::string& label) const;
    [[nodiscard]] std::optional<Menu> menu() const;
    [[nodiscard]] std::vector<std::string> opened_paths() const;

    // Events as the user and the desktop cause them (delivered on this thread).
    // The close button: returns true when the window was destroyed (no handler prevented it).
    bool request_close(const std::string& window_label);
    void resize(const std::string& window_label, PhysicalSize size);
    void move(const std::string& window_label, PhysicalPosition position);
    void focus(const std::string& window_label, bool focused);
    void change_scale_factor(const std::string& window_label, double scale_factor);
    // Scale factor of windows created from now on (default 1).
    void set_default_scale_factor(double scale_factor);
    // What available_monitors() answers; none at first.
    void set_monitors(std::vector<Monitor> monitors);
    // Where cursor_position() finds the pointer.
    void set_cursor_position(PhysicalPosition position);
    // The desktop's theme as a window sees it; a change reaches the window's handlers.
    void set_theme(const std::string& window_label, std::optional<Theme> theme);
    void activate_menu_item(const std::string& id);
    void activate_standard_item(StandardItem item);
    // The page moved to another document by itself (a link, a script).
    void page_navigated(const std::string& webview_label, const std::string& url);
    // The page sends a call through its relay, as the page script writes it:
    // {"id": n, "cmd": "plugin:x|y", "args": {...}}. The answer appears in the web view's pushes, marked as
    // the call's reply.
    void call_from_page(const std::string& webview_label, const std::string& message);
    [[nodiscard]] std::string clipboard_text() const;

    // Menus and tray icons of pages, as shown.
    [[nodiscard]] std::vector<PopupSnapshot> popups() const;
    [[nodiscard]] std::optional<PageMenuSnapshot> window_menu(const std::string& window_label) const;
    [[nodiscard]] std::optional<PageMenuSnapshot> app_menu() const;  // null: the program's own
    // The user picks the item `id` of the last popup, of a window's menu bar or of the application menu
    // (its activation is queued, as a click's is); false when no such item is shown.
    bool click_popup_item(const std::string& item_id);
    bool click_window_menu_item(const std::string& window_label, const std::string& item_id);
    bool click_app_menu_item(const std::string& window_label, const std::string& item_id);
    // The user presses a shortcut ("Ctrl+Shift+N") in the window; false when no shown menu has it.
    bool press_accelerator(const std::string& window_label, const std::string& accelerator);
    [[nodiscard]] std::vector<TraySnapshot> trays() const;
    // The panel reports a click on the tray icon `id`, or picks an item of its menu.
    bool tray_click(const std::string& tray_id, const std::string& button);
    bool click_tray_menu_item(const std::string& tray_id, const std::string& item_id);

    // Makes the next window or web view creation fail with a backend error.
    void fail_next_creation();

private:
    AppHandle app_;
};

}  // namespace shell::headless
