#pragma once
// The per-platform hooks. The shell's public methods check their arguments, keep the records and run on the
// main thread; a backend only carries out the native part. Every *_impl except post_wake_impl and
// open_path_impl is called on the main thread, with a live record.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records.hpp"
#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/monitor.hpp"
#include "shell/theme.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

class Image;
class MenuNode;
class TrayIcon;
class TrayPresence;
struct PageValue;

class Backend {
public:
    virtual ~Backend() = default;

    // Called once, on the thread that builds the application, which becomes the main thread.
    virtual sirm::Result<void, Error> init_impl(AppCore& core) = 0;
    [[nodiscard]] virtual bool is_main_thread_impl() const = 0;
    // Any thread: make the main thread call AppCore::drain_main_queue soon.
    virtual void post_wake_impl() = 0;
    // Runs the loop until quit_loop_impl.
    virtual void run_loop_impl() = 0;
    virtual void quit_loop_impl() = 0;

    // Windows.
    virtual sirm::Result<void, Error> create_window_impl(WindowRecord& window, const WindowOptions& options) = 0;
    virtual void destroy_window_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual double scale_factor_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual PhysicalSize inner_size_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual PhysicalPosition outer_position_impl(WindowRecord& window) = 0;
    virtual void set_inner_size_impl(WindowRecord& window, LogicalSize size) = 0;
    virtual void set_position_impl(WindowRecord& window, LogicalPosition position) = 0;
    [[nodiscard]] virtual std::string title_impl(WindowRecord& window) = 0;
    virtual void set_title_impl(WindowRecord& window, const std::string& title) = 0;
    virtual void set_visible_impl(WindowRecord& window, bool visible) = 0;
    [[nodiscard]] virtual bool is_visible_impl(WindowRecord& window) = 0;
    virtual void minimize_impl(WindowRecord& window) = 0;
    virtual void set_maximized_impl(WindowRecord& window, bool maximized) = 0;
    [[nodiscard]] virtual bool is_maximized_impl(WindowRecord& window) = 0;
    virtual void set_fullscreen_impl(WindowRecord& window, bool fullscreen) = 0;
    [[nodiscard]] virtual bool is_fullscreen_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual bool is_focused_impl(WindowRecord& window) = 0;
    virtual void set_focus_impl(WindowRecord& window) = 0;
    virtual sirm::Result<void, Error> start_dragging_impl(WindowRecord& window) = 0;
    // The content area's top-left on the screen, and the size with the frame the desktop draws.
    [[nodiscard]] virtual PhysicalPosition inner_position_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual PhysicalSize outer_size_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual WindowFlags window_flags_impl(WindowRecord& window) = 0;
    // Nothing when the platform cannot tell.
    [[nodiscard]] virtual std::optional<Theme> theme_impl(WindowRecord& window) = 0;
    [[nodiscard]] virtual std::optional<Monitor> current_monitor_impl(WindowRecord& window) = 0;
    // The pointer on the screen.
    [[nodiscard]] virtual PhysicalPosition cursor_position_impl() = 0;

    // Web views. The record carries the bounds (and fills_window) to apply; `scripts` are all start-up
    // scripts in order, the shell's page scripts first.
    virtual sirm::Result<void, Error> create_webview_impl(WindowRecord& window, WebviewRecord& webview,
                                                          const WebviewOptions& options,
                                                          const std::vector<std::string>& scripts) = 0;
    virtual void close_webview_impl(WebviewRecord& webview) = 0;
    virtual void apply_webview_bounds_impl(WebviewRecord& webview) = 0;
    virtual void set_webview_visible_impl(WebviewRecord& webview, bool visible) = 0;
    [[nodiscard]] virtual std::string webview_url_impl(WebviewRecord& webview) = 0;
    virtual void load_url_impl(WebviewRecord& webview, const std::string& url) = 0;
    virtual void set_webview_background_impl(WebviewRecord& webview, Color color) = 0;
    // Undo, Redo, Cut, Copy, Paste or Select All in the web view.
    virtual void edit_command_impl(WebviewRecord& webview, StandardItem command) = 0;
    // The web view that has the keyboard focus in this window, if any.
    [[nodiscard]] virtual WebviewRecord* focused_webview_impl(WindowRecord& window) = 0;

    // Hands values to the page's delivery function as JSON text (never as script source), in order, in one
    // delivery: the page takes them in one task. A backend without a page bridge delivers nothing.
    virtual void push_to_page_impl(WebviewRecord& /*webview*/, std::span<const PageValue> /*values*/) {}
    virtual void toggle_devtools_impl(WebviewRecord& /*webview*/) {}
    // The desktop clipboard's text (empty when it holds none).
    [[nodiscard]] virtual std::vector<Monitor> monitors_impl() { return {}; }
    [[nodiscard]] virtual std::string clipboard_text_impl() { return {}; }
    virtual void set_clipboard_text_impl(const std::string& /*text*/) {}

    // The application-wide menu, already reduced to this platform's items; called at most once.
    virtual void set_menu_impl(const Menu& menu) = 0;
    virtual void show_about_impl(const std::string& product_name, const std::string& version) = 0;

    // Menus that pages build; each call shows the tree as it is now.
    // A popup menu in the window at `at` (inside its content area), or at the pointer.
    virtual sirm::Result<void, Error> popup_page_menu_impl(WindowRecord& window, const std::shared_ptr<MenuNode>& menu,
                                                           std::optional<LogicalPosition> at) = 0;
    // The window's menu bar (null: none).
    virtual void set_window_menu_impl(WindowRecord& window, const std::shared_ptr<MenuNode>& menu) = 0;
    // The application menu (null: the program's own again).
    virtual void set_app_menu_impl(const std::shared_ptr<MenuNode>& menu) = 0;
    // A tray icon in the desktop's panel; null when this backend shows none.
    virtual std::unique_ptr<TrayPresence> create_tray_impl(const std::shared_ptr<TrayIcon>& icon) = 0;

    // Any thread: a PNG, JPEG or ICO file's pixels.
    virtual sirm::Result<std::shared_ptr<const Image>, Error> decode_image_impl(std::span<const std::uint8_t> bytes) = 0;
    // Any thread.
    virtual sirm::Result<void, Error> open_path_impl(const std::string& path_or_url) = 0;
};

// The backend of the library this program links (each backend library defines it).
std::unique_ptr<Backend> make_platform_backend();

}  // namespace shell::detail
