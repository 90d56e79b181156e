#pragma once
// The GTK 3 + WebKitGTK 4.1 backend. A window is a GtkWindow holding a GtkOverlay; its web views are
// overlay children placed at their records' logical rectangles (get-child-position), later ones on top;
// a web view window's content is the overlay's main child and fills it. Only this folder includes GTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../core/app_core.hpp"
#include "../core/backend.hpp"
#include "../core/image/image.hpp"
#include "../core/page_menu/menu_node.hpp"
#include "../core/tray/tray_icon.hpp"

namespace shell::gtk {

struct GtkNativeWindow : detail::NativeWindow {
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;       // the menu bar (if any) above the overlay
    GtkWidget* overlay = nullptr;
    GtkWidget* menu_bar = nullptr;  // a page's menu as the window's menu bar
    GtkCssProvider* css = nullptr;
    void* signal_context = nullptr;  // the user data of every signal handler of the window
    bool fullscreen = false;
    bool maximized = false;
    bool minimized = false;
    // What GTK 3 cannot report back: as the window was made (and as the desktop last said, for the first).
    bool always_on_top = false;
    bool minimizable = true;
    bool maximizable = true;
    std::optional<PhysicalSize> last_size;
    std::optional<PhysicalPosition> last_position;
};

struct GtkNativeWebview : detail::NativeWebview {
    GtkNativeWebview() = default;
    GtkNativeWebview(const GtkNativeWebview&) = delete;
    GtkNativeWebview& operator=(const GtkNativeWebview&) = delete;
    ~GtkNativeWebview() override;

    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content_manager = nullptr;  // one per web view: messages name their sender
    std::string last_requested_uri;
    bool load_deferred = false;  // last_requested_uri waits: for its window to be shown, or for `leader`
    gulong shown_handler = 0;    // on the window's "show" while load_deferred
    int commits = 0;             // documents committed so far
    bool settled = false;        // a first load finished, or failed
    // WebviewOptions::load_after: the view whose page this one's load waits for, the views waiting for this
    // one's, and the limit's timer. Each side unlinks itself when it closes.
    GtkNativeWebview* leader = nullptr;
    std::vector<GtkNativeWebview*> followers;
    guint load_after_timer = 0;
};

class GtkBackend : public detail::Backend {
public:
    ~GtkBackend() override;

    sirm::Result<void, Error> init_impl(detail::AppCore& core) override;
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
    void push_to_page_impl(detail::WebviewRecord& webview, std::span<const detail::PageValue> values) override;
    void toggle_devtools_impl(detail::WebviewRecord& webview) override;
    std::vector<Monitor> monitors_impl() override;
    std::string clipboard_text_impl() override;
    void set_clipboard_text_impl(const std::string& text) override;
    detail::WebviewRecord* focused_webview_impl(detail::WindowRecord& window) override;

    void set_menu_impl(const Menu& menu) override;
    sirm::Result<void, Error> popup_page_menu_impl(detail::WindowRecord& window,
                                                   const std::shared_ptr<detail::MenuNode>& menu,
                                                   std::optional<LogicalPosition> at) override;
    void set_window_menu_impl(detail::WindowRecord& window, const std::shared_ptr<detail::MenuNode>& menu) override;
    void set_app_menu_impl(const std::shared_ptr<detail::MenuNode>& menu) override;
    std::unique_ptr<detail::TrayPresence> create_tray_impl(const std::shared_ptr<detail::TrayIcon>& icon) override;
    sirm::Result<std::shared_ptr<const detail::Image>, Error> decode_image_impl(
        std::span<const std::uint8_t> bytes) override;
    void show_about_impl(const std::string& product_name, const std::string& version) override;
    sirm::Result<void, Error> open_path_impl(const std::string& path_or_url) override;

    // For the event handlers of this folder and the test probe.
    [[nodiscard]] detail::AppCore& core() { return *core_; }
    [[nodiscard]] GMenuModel* menu_model() const { return menu_model_; }
    [[nodiscard]] GActionGroup* menu_actions() const { return menu_actions_; }
    // Pops the application menu up at the pointer (F10).
    void popup_menu(GtkWidget* window, const GdkEvent* trigger);
    // The page menu set as the application menu, at the pointer; false when the program's own is in place.
    bool popup_app_menu(detail::WindowRecord& window, const GdkEvent* trigger);
    // A key press that is the accelerator of an item of the window's menu bar or the application menu.
    bool activate_accelerator(detail::WindowRecord& window, const GdkEventKey& event);
    [[nodiscard]] GtkWidget* build_page_menu(const detail::MenuNode& menu,
                                             const std::shared_ptr<detail::WindowRecord>& window);
    // The height the window's menu bar takes from its content area (0 without one).
    [[nodiscard]] static int menu_bar_height(const GtkNativeWindow& native);
    void serve_app_request(WebKitURISchemeRequest* request);
    // Web-view visibility takes effect once per turn of the loop (apply_webview_visibility), and before
    // any answer or push reaches a page.
    void flush_webview_visibility();

    static GtkNativeWindow& of(detail::WindowRecord& window) {
        return static_cast<GtkNativeWindow&>(*window.native);
    }
    static GtkNativeWebview& of(detail::WebviewRecord& webview) {
        return static_cast<GtkNativeWebview&>(*webview.native);
    }

private:
    void connect_window_signals(detail::WindowRecord& window);
    GtkNativeWebview* unsettled_leader(const detail::WebviewRecord& webview, const std::string& label) const;
    static gboolean apply_webview_visibility(gpointer data);
    // Theme changes of the desktop reach every window.
    void watch_theme();
    void unwatch_theme();

    detail::AppCore* core_ = nullptr;
    std::thread::id main_thread_;
    GMainLoop* loop_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    guint sigint_source_ = 0;
    guint sigterm_source_ = 0;
    std::mutex wake_mutex_;
    guint wake_source_ = 0;  // the pending idle source, 0 when none
    struct PendingVisibility {
        GtkWidget* widget;  // a reference of ours until applied
        bool visible;
    };
    std::vector<PendingVisibility> pending_visibility_;
    guint visibility_source_ = 0;
    GMenu* menu_model_storage_ = nullptr;
    GMenuModel* menu_model_ = nullptr;
    GActionGroup* menu_actions_ = nullptr;
    std::weak_ptr<detail::MenuNode> page_app_menu_;
    GtkSettings* theme_settings_ = nullptr;
};

// The record a web view widget belongs to, or null.
detail::WebviewRecord* webview_record_of(GtkWidget* widget);

// Takes the overlay's web views that a later, visible, opaque sibling hides entirely off screen, and brings
// the others back; run after every change of the overlay's children, their rectangles, visibility or background.
void update_covered_views(GtkWidget* overlay);

// Destroys a popup menu once it is closed (or with its attach widget).
void destroy_when_closed(GtkWidget* menu);

}  // namespace shell::gtk
