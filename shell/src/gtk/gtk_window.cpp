// Native windows: a GtkWindow holding a GtkOverlay, and the window events taken from its signals.
#include <cmath>
#include <cstdio>

#include "gtk_backend.hpp"

namespace shell::gtk {

using detail::WindowRecord;

namespace {

// Rounds halves away from zero, so 799.5 becomes 800. The result is still in GTK's logical units;
// the device scale is applied separately by physical_length.
int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// Zero and negative lengths become 0 before the unsigned casts, which would otherwise wrap to a
// huge number. A window 20 high with a 28 high menu bar gives -8 and so 0, while 800 at scale 2
// gives 1600.
std::uint32_t physical_length(int logical, int scale) {
    return logical <= 0 ? 0u : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// Overlay children sit at their records' rectangles.
gboolean on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
    detail::WebviewRecord* record = webview_record_of(widget);
    // FALSE leaves a child that has no web view record to the overlay's own placement.
    if (record == nullptr) return FALSE;
    // Bounds and allocations are both logical, so no scale factor enters here.
    allocation->x = to_pixels(record->bounds.position.x);
    allocation->y = to_pixels(record->bounds.position.y);
    // GTK needs a non-negative size; a negative width or height in the record collapses to 0.
    allocation->width = std::max(0, to_pixels(record->bounds.size.width));
    allocation->height = std::max(0, to_pixels(record->bounds.size.height));
    return TRUE;
}

// User data shared by the window's signal handlers. Both pointers are borrowed, so the backend and
// the record must outlive the connections, which destroy_window_impl cuts before the widget goes.
struct SignalContext {
    GtkBackend* backend;
    WindowRecord* window;
};

GtkBackend& backend_of(gpointer data) { return *static_cast<SignalContext*>(data)->backend; }
WindowRecord& window_of(gpointer data) { return *static_cast<SignalContext*>(data)->window; }

// The close button (or the desktop) asks: the shell decides, GTK never closes the window itself.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    backend_of(data).core().handle_close_request(window_of(data));
    // TRUE stops GTK's default handler, which would destroy the widget while the record still
    // points at it.
    return TRUE;
}

// A configure event covers moves and resizes alike, so the new values are compared with the last
// ones kept in the native window and just the real changes are sent on. An event of 800x628 with a
// 28 high menu bar at scale 2 reports 1600x1200.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    WindowRecord& window = window_of(data);
    GtkNativeWindow& native = GtkBackend::of(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    const int content_height = event->height - GtkBackend::menu_bar_height(native);
    const PhysicalSize size{physical_length(event->width, scale), physical_length(content_height, scale)};
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // Signed arithmetic, because a window left of or above the origin has negative coordinates.
    const PhysicalPosition position{x * scale, y * scale};
    const bool resized = native.last_size != size;
    const bool moved = native.last_position != position;
    // Stored before delivery: a listener that causes another configure event is then compared with
    // the new values and does not get the same change twice.
    native.last_size = size;
    native.last_position = position;
    if (resized) backend_of(data).core().deliver_window_event(window, window_events::Resized{size});
    // A Resized listener may close the window, which frees the signal context behind data. The
    // alive test comes first so that data is not read again for a closed window.
    if (moved && window.alive.load()) backend_of(data).core().deliver_window_event(window, window_events::Moved{position});
    // FALSE lets GTK's own configure handling run, which lays out the content for the new size.
    return FALSE;
}

// Keeps the state the desktop reports, which is_fullscreen_impl, is_maximized_impl and
// window_flags_impl read later. Requests such as maximizing are asynchronous, so these flags
// follow the event and not the request.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    GtkNativeWindow& native = GtkBackend::of(window_of(data));
    native.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    native.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    native.minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // The flag starts from the creation options and follows the desktop after that. Without the
    // mask test, an event about maximizing alone could clear it before the desktop has reported
    // the window as kept above.
    if ((event->changed_mask & GDK_WINDOW_STATE_ABOVE) != 0) {
        native.always_on_top = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    }
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    backend_of(data).core().deliver_window_event(window_of(data), window_events::Focused{true});
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    backend_of(data).core().deliver_window_event(window_of(data), window_events::Focused{false});
    return FALSE;
}

// GTK 3 scale factors are whole numbers, so listeners get 1.0 or 2.0 here, not 1.5.
void on_scale_factor(GObject* object, GParamSpec*, gpointer data) {
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(object));
    backend_of(data).core().deliver_window_event(window_of(data), window_events::ScaleFactorChanged{scale});
}

// Frameless windows leave no room for a menu bar: F10 pops the application menu up at the pointer. The
// accelerators of the window's menu bar and of a page's application menu come before the page.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    if (backend_of(data).activate_accelerator(window_of(data), *event)) return TRUE;
    // The mask drops lock states such as Caps Lock and Num Lock, so F10 still counts as unmodified
    // while they are on.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    // The popup for this particular window is tried first. When it returns false, the test below
    // falls back to the backend's menu model, if there is one.
    if (event->keyval == GDK_KEY_F10 && modifiers == 0 &&
        backend_of(data).popup_app_menu(window_of(data), reinterpret_cast<const GdkEvent*>(event))) {
        return TRUE;
    }
    if (event->keyval == GDK_KEY_F10 && modifiers == 0 && backend_of(data).menu_model() != nullptr) {
        backend_of(data).popup_menu(widget, reinterpret_cast<const GdkEvent*>(event));
        return TRUE;
    }
    // FALSE passes the key on to GtkWindow's own handling, which offers it to the focused widget.
    return FALSE;
}

// CSS takes colour channels from 0 to 255 but alpha as a fraction, hence the division: an alpha of
// 51 becomes 0.2.
std::string css_color(Color color) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", color.red, color.green, color.blue, color.alpha / 255.0);
    return text;
}

}  // namespace

// Builds window, box and overlay from the outside in, applies the options, hands the native part
// to the record, connects the signals and shows the window last. That order lets the handlers see
// the first size, state and focus events.
sirm::Result<void, Error> GtkBackend::create_window_impl(WindowRecord& window, const WindowOptions& options) {
    auto native = std::make_unique<GtkNativeWindow>();
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(widget);
    native->window = widget;
    native->always_on_top = options.always_on_top;
    native->minimizable = options.minimizable;
    native->maximizable = options.maximizable;
    gtk_window_set_title(gtk_window, options.title.c_str());
    // A size under 1 is raised to 1, so 0.4 rounds to 0 and ends as 1. GTK would read -1 as no
    // default size at all.
    const int width = std::max(1, to_pixels(options.inner_size.width));
    const int height = std::max(1, to_pixels(options.inner_size.height));
    gtk_window_set_default_size(gtk_window, width, height);
    native->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(widget), native->box);
    native->overlay = gtk_overlay_new();
    // Packed at the end with expand and fill, the overlay takes whatever height the box's other
    // children leave.
    gtk_box_pack_end(GTK_BOX(native->box), native->overlay, TRUE, TRUE, 0);
    if (!options.resizable) {
        // A fixed-size window takes its size from its content.
        gtk_window_set_resizable(gtk_window, FALSE);
        gtk_widget_set_size_request(native->overlay, width, height);
    }
    gtk_window_set_decorated(gtk_window, options.decorations ? TRUE : FALSE);
    gtk_window_set_deletable(gtk_window, options.closable ? TRUE : FALSE);
    gtk_window_set_keep_above(gtk_window, options.always_on_top ? TRUE : FALSE);
    gtk_window_set_focus_on_map(gtk_window, options.focused ? TRUE : FALSE);
    // Centring wins over an explicit position. With neither set, placement is left to the window
    // manager.
    if (options.center) {
        gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    } else if (options.position) {
        gtk_window_move(gtk_window, to_pixels(options.position->x), to_pixels(options.position->y));
    }
    // GTK remembers both requests until the window is mapped. The cached flags are not touched
    // here; on_window_state sets them when the desktop reports the change.
    if (options.maximized) gtk_window_maximize(gtk_window);
    if (options.fullscreen) gtk_window_fullscreen(gtk_window);
    if (options.background_color) {
        // The provider is attached to this window's style context alone, so the "window" selector
        // does not recolour other windows. The native part keeps its own reference, released in
        // destroy_window_impl.
        native->css = gtk_css_provider_new();
        const std::string css = "window { background-color: " + css_color(*options.background_color) + "; }";
        gtk_css_provider_load_from_data(native->css, css.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(native->css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_signal_connect(native->overlay, "get-child-position", G_CALLBACK(on_child_position), nullptr);
    // Showing a toplevel does not show its children, so overlay and box are made visible now.
    // Later visibility changes then need to touch the window alone.
    gtk_widget_show(native->overlay);
    gtk_widget_show(native->box);
    // Widgets in this window resolve action names with the "shell-menu." prefix through this
    // group.
    if (menu_actions_ != nullptr) gtk_widget_insert_action_group(widget, "shell-menu", menu_actions_);
    // Must come before connect_window_signals, which reaches the widget through the record.
    window.native = std::move(native);
    connect_window_signals(window);
    if (options.visible) gtk_widget_show(widget);
    return {};
}

void GtkBackend::connect_window_signals(WindowRecord& window) {
    GtkWidget* widget = of(window).window;
    auto* context = new SignalContext{this, &window};
    // Kept so that destroy_window_impl can find the handlers by their data pointer.
    of(window).signal_context = context;
    // The context goes with the widget's last signal handler.
    auto release = [](gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); };
    // One connection owns the context and carries the release function. Giving it to the others as
    // well would delete the same context several times.
    g_signal_connect_data(widget, "delete-event", G_CALLBACK(on_delete), context, release, GConnectFlags(0));
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), context);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), context);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), context);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), context);
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_factor), context);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key_press), context);
}

// Runs once per window: the widget pointer is cleared at the start, so a repeated or nested call
// returns at the null test. The child pointers are cleared too, since destroying the toplevel
// destroys its children.
void GtkBackend::destroy_window_impl(WindowRecord& window) {
    GtkNativeWindow& native = of(window);
    if (native.window == nullptr) return;
    GtkWidget* widget = native.window;
    native.window = nullptr;
    native.box = nullptr;
    native.overlay = nullptr;
    native.menu_bar = nullptr;
    // No event of a dying window reaches the shell; dropping the delete-event handler frees the signal
    // context.
    g_signal_handlers_disconnect_by_data(widget, native.signal_context);
    // The context has been freed with its handler, so the pointer must not stay behind.
    native.signal_context = nullptr;
    gtk_widget_destroy(widget);
    if (native.css != nullptr) {
        g_object_unref(native.css);
        native.css = nullptr;
    }
}

// Needs a live widget, as do the methods below that hand of(window).window to GTK;
// destroy_window_impl leaves that pointer null.
double GtkBackend::scale_factor_impl(WindowRecord& window) {
    return gtk_widget_get_scale_factor(of(window).window);
}

PhysicalSize GtkBackend::inner_size_impl(WindowRecord& window) {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(of(window).window), &width, &height);
    // GTK's size includes the menu bar. Its height is logical, so it comes off before scaling:
    // 640x508 with a 28 high bar at scale 2 gives 1280x960, by the same rule as on_configure.
    height -= menu_bar_height(of(window));
    const int scale = gtk_widget_get_scale_factor(of(window).window);
    return {physical_length(width, scale), physical_length(height, scale)};
}

PhysicalPosition GtkBackend::outer_position_impl(WindowRecord& window) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(of(window).window), &x, &y);
    const int scale = gtk_widget_get_scale_factor(of(window).window);
    return {x * scale, y * scale};
}

void GtkBackend::set_inner_size_impl(WindowRecord& window, LogicalSize size) {
    GtkNativeWindow& native = of(window);
    const int width = std::max(1, to_pixels(size.width));
    const int height = std::max(1, to_pixels(size.height));
    // A fixed-size window follows its content's size request, so resizing alone would not change
    // it.
    if (!gtk_window_get_resizable(GTK_WINDOW(native.window))) gtk_widget_set_size_request(native.overlay, width, height);
    // The reverse of inner_size_impl: content 600 high under a 28 high bar needs a window of 628.
    gtk_window_resize(GTK_WINDOW(native.window), width, height + menu_bar_height(native));
}

void GtkBackend::set_position_impl(WindowRecord& window, LogicalPosition position) {
    gtk_window_move(GTK_WINDOW(of(window).window), to_pixels(position.x), to_pixels(position.y));
}

std::string GtkBackend::title_impl(WindowRecord& window) {
    const char* title = gtk_window_get_title(GTK_WINDOW(of(window).window));
    // GTK returns null for a window without a title, and a std::string cannot be built from null.
    return title != nullptr ? title : "";
}

void GtkBackend::set_title_impl(WindowRecord& window, const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(of(window).window), title.c_str());
}

void GtkBackend::set_visible_impl(WindowRecord& window, bool visible) {
    gtk_widget_set_visible(of(window).window, visible ? TRUE : FALSE);
}

bool GtkBackend::is_visible_impl(WindowRecord& window) { return gtk_widget_get_visible(of(window).window) != 0; }

// Asks the desktop; the minimized flag changes when on_window_state hears back.
void GtkBackend::minimize_impl(WindowRecord& window) { gtk_window_iconify(GTK_WINDOW(of(window).window)); }

void GtkBackend::set_maximized_impl(WindowRecord& window, bool maximized) {
    if (maximized) {
        gtk_window_maximize(GTK_WINDOW(of(window).window));
    } else {
        gtk_window_unmaximize(GTK_WINDOW(of(window).window));
    }
}

// Either source is enough: GTK's own answer or the last state event.
bool GtkBackend::is_maximized_impl(WindowRecord& window) {
    return gtk_window_is_maximized(GTK_WINDOW(of(window).window)) != 0 || of(window).maximized;
}

void GtkBackend::set_fullscreen_impl(WindowRecord& window, bool fullscreen) {
    if (fullscreen) {
        gtk_window_fullscreen(GTK_WINDOW(of(window).window));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(of(window).window));
    }
}

// GTK 3 offers no getter for this, so the answer is the last reported state.
bool GtkBackend::is_fullscreen_impl(WindowRecord& window) { return of(window).fullscreen; }

bool GtkBackend::is_focused_impl(WindowRecord& window) {
    return gtk_window_is_active(GTK_WINDOW(of(window).window)) != 0;
}

// Presenting also shows a hidden window and restores a minimized one.
void GtkBackend::set_focus_impl(WindowRecord& window) { gtk_window_present(GTK_WINDOW(of(window).window)); }

// Hands the move over to the window manager, starting at the pointer's place in root coordinates.
// It is meant to be called while the primary button is held, as that is the button named to the
// window manager.
sirm::Result<void, Error> GtkBackend::start_dragging_impl(WindowRecord& window) {
    GdkDisplay* display = gtk_widget_get_display(of(window).window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer == nullptr) return sirm::fail(Error(ErrorKind::Backend, "no pointer to drag with"));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(of(window).window), GDK_BUTTON_PRIMARY, x, y,
                               gtk_get_current_event_time());
    return {};
}

}  // namespace shell::gtk
