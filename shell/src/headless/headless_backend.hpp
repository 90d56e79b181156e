/*
 * Records what the core asks of its native side in plain fields instead of passing it to a
 * display, so that a driver can read the requests back and act as the user. The core reaches
 * window and web view state through the native pointer of each record, which of() casts to the
 * headless type. Window, popup and application menus are held weakly: a menu its owner has
 * released simply vanishes from the driver's view. Trays enter and leave the backend's list by
 * themselves as they are built and destroyed.
 */
#pragma once
// The in-memory backend: the native side of each window and web view is a plain record.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../core/backend.hpp"
#include "../core/page_menu/menu_node.hpp"
#include "../core/tray/tray_icon.hpp"
#include "shell/headless.hpp"

namespace shell::headless {

// Hangs off WindowRecord::native, so it can be reached only while that pointer is set.
struct HeadlessWindow : detail::NativeWindow {
    WindowSnapshot state;
    // Does not keep the menu alive. Once the menu is released, lock() gives null and the window
    // reads as having no menu bar.
    std::weak_ptr<detail::MenuNode> menu_bar;
};

// One request to open a popup menu. The window is kept by label and looked up again when an item
// is clicked, so the entry may outlast the window.
struct HeadlessPopup {
    std::string window_label;
    std::weak_ptr<detail::MenuNode> menu;
    // Kept just as the caller passed it; nullopt means that no position was given.
    std::optional<LogicalPosition> at;
};

class HeadlessBackend;

// The constructor puts this object's address into backend.trays and the destructor erases it, so
// the backend must outlive its trays and a tray must stay at one address.
struct HeadlessTray : detail::TrayPresence {
    HeadlessTray(HeadlessBackend& backend_, std::weak_ptr<detail::TrayIcon> icon_);
    ~HeadlessTray() override;
    // Replaces the whole state, id included. The driver finds trays by shown.id, so after an
    // update that changes the id only the new one matches.
    void update(const detail::TrayState& state) override { shown = state; }

    HeadlessBackend& backend;
    // Clicks are delivered through this pointer; after the icon is released, tray_click() returns
    // false even if the tray is still listed.
    std::weak_ptr<detail::TrayIcon> icon;
    detail::TrayState shown;
};

struct HeadlessWebview : detail::NativeWebview {
    WebviewSnapshot state;
};

class HeadlessBackend : public detail::Backend {
public:
    sirm::Result<void, Error> init_impl(detail::AppCore& core) override;
    // A default-constructed thread id equals that of no running thread, so this is false
    // everywhere until main_thread_ has been assigned.
    [[nodiscard]] bool is_main_thread_impl() const override { return std::this_thread::get_id() == main_thread_; }
    void post_wake_impl() override;
    void run_loop_impl() override;
    void quit_loop_impl() override;

    sirm::Result<void, Error> create_window_impl(detail::WindowRecord& window, const WindowOptions& options) override;
    void destroy_window_impl(detail::WindowRecord& window) override;
    double scale_factor_impl(detail::WindowRecord& window) override;
    PhysicalSize inner_size_impl(detail::WindowRecord& window) override;
    PhysicalPosition outer_position_impl(detail::WindowRecord& window) override;
    void set_inner_size_impl(detail::WindowRecord& window, LogicalSize size) override;
    void set_position_impl(detail::WindowRecord& window, LogicalPosition position) override;
    std::string title_impl(detail::WindowRecord& window) override;
    void set_title_impl(detail::WindowRecord& window, const std::string& title) override;
    void set_visible_impl(detail::WindowRecord& window, bool visible) override;
    bool is_visible_impl(detail::WindowRecord& window) override;
    void minimize_impl(detail::WindowRecord& window) override;
    void set_maximized_impl(detail::WindowRecord& window, bool maximized) override;
    bool is_maximized_impl(detail::WindowRecord& window) override;
    void set_fullscreen_impl(detail::WindowRecord& window, bool fullscreen) override;
    bool is_fullscreen_impl(detail::WindowRecord& window) override;
    bool is_focused_impl(detail::WindowRecord& window) override;
    void set_focus_impl(detail::WindowRecord& window) override;
    sirm::Result<void, Error> start_dragging_impl(detail::WindowRecord& window) override;
    PhysicalPosition inner_position_impl(detail::WindowRecord& window) override;
    PhysicalSize outer_size_impl(detail::WindowRecord& window) override;
    WindowFlags window_flags_impl(detail::WindowRecord& window) override;
    std::optional<Theme> theme_impl(detail::WindowRecord& window) override;
    std::optional<Monitor> current_monitor_impl(detail::WindowRecord& window) override;
    PhysicalPosition cursor_position_impl() override;

    sirm::Result<void, Error> create_webview_impl(detail::WindowRecord& window, detail::WebviewRecord& webview,
                                                  const WebviewOptions& options,
                                                  const std::vector<std::string>& scripts) override;
    void close_webview_impl(detail::WebviewRecord& webview) override;
    void apply_webview_bounds_impl(detail::WebviewRecord& webview) override;
    void set_webview_visible_impl(detail::WebviewRecord& webview, bool visible) override;
    std::string webview_url_impl(detail::WebviewRecord& webview) override;
    void load_url_impl(detail::WebviewRecord& webview, const std::string& url) override;
    void set_webview_background_impl(detail::WebviewRecord& webview, Color color) override;
    void edit_command_impl(detail::WebviewRecord& webview, StandardItem command) override;
    detail::WebviewRecord* focused_webview_impl(detail::WindowRecord& window) override;

    void push_to_page_impl(detail::WebviewRecord& webview, std::span<const detail::PageValue> values) override;
    void toggle_devtools_impl(detail::WebviewRecord& webview) override;
    // Returns a copy of the public list, which starts empty: no monitors are reported until some
    // are put there.
    std::vector<Monitor> monitors_impl() override { return monitors; }
    std::string clipboard_text_impl() override { return clipboard; }
    // Text stays in this object, so the desktop's own clipboard is neither read nor changed.
    void set_clipboard_text_impl(const std::string& text) override { clipboard = text; }

    void set_menu_impl(const Menu& menu) override;
    sirm::Result<void, Error> popup_page_menu_impl(detail::WindowRecord& window,
                                                   const std::shared_ptr<detail::MenuNode>& menu,
                                                   std::optional<LogicalPosition> at) override;
    void set_window_menu_impl(detail::WindowRecord& window, const std::shared_ptr<detail::MenuNode>& menu) override;
    // The caller must keep the menu alive. Passing null empties the weak pointer, and the driver
    // then reports no application menu.
    void set_app_menu_impl(const std::shared_ptr<detail::MenuNode>& menu) override { app_menu = menu; }
    std::unique_ptr<detail::TrayPresence> create_tray_impl(const std::shared_ptr<detail::TrayIcon>& icon) override;
    sirm::Result<std::shared_ptr<const detail::Image>, Error> decode_image_impl(
        std::span<const std::uint8_t> bytes) override;
    void show_about_impl(const std::string& product_name, const std::string& version) override;
    sirm::Result<void, Error> open_path_impl(const std::string& path_or_url) override;

    // For the driver.
    [[nodiscard]] detail::AppCore& core() { return *core_; }
    void wait_for_wake(std::chrono::milliseconds timeout);
    [[nodiscard]] std::vector<std::string> opened_paths() const;
    double default_scale_factor = 1.0;
    PhysicalPosition cursor{};
    bool fail_next_creation = false;
    std::vector<std::string> about_shown;
    std::string clipboard;
    std::vector<Monitor> monitors;
    // New requests go to the back, which is the entry click_popup_item() acts on. An entry whose
    // menu has been released stays in the list, but Driver::popups() skips it.
    std::vector<HeadlessPopup> popups;
    std::weak_ptr<detail::MenuNode> app_menu;
    // Non-owning: create_tray_impl() hands the tray itself to its caller, and the tray's
    // destructor removes the pointer.
    std::vector<HeadlessTray*> trays;  // in creation order

    // The cast is unchecked and the pointer is dereferenced, so native must be set and must be a
    // HeadlessWindow. Callers that look a window up by label test native first.
    static HeadlessWindow& of(detail::WindowRecord& window) { return static_cast<HeadlessWindow&>(*window.native); }
    static HeadlessWebview& of(detail::WebviewRecord& webview) {
        return static_cast<HeadlessWebview&>(*webview.native);
    }

private:
    // Null at first, and core() dereferences it without a test, so core() may be called only once
    // this has been set.
    detail::AppCore* core_ = nullptr;
    std::thread::id main_thread_;
    // Mutable so that const member functions can lock it too.
    mutable std::mutex mutex_;
    std::condition_variable wake_cv_;
    // A condition variable does not remember a notification that nobody was waiting for; a flag is
    // needed for an early wake to be noticed.
    bool woken_ = false;
    bool quit_ = false;
    std::vector<std::string> opened_;
};

// The backend of an application built on the headless backend; aborts with a message for any other.
HeadlessBackend& backend_of(const AppHandle& app);

}  // namespace shell::headless
