// A window's frame and flags, and the desktop's colour theme.
#include <cmath>
#include <cstring>

#include "gtk_backend.hpp"

namespace shell::gtk {

using detail::WindowRecord;

namespace {

// Positions keep their sign: -100 at scale 2 is -200.
std::int32_t scaled(int logical, int scale) { return logical * scale; }
// Lengths stop at 0, since a negative value would wrap in the unsigned cast.
std::uint32_t scaled_length(int logical, int scale) {
    return logical <= 0 ? 0u : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// A name ending in "-dark" (or a ":dark" variant) is a dark theme, as GTK itself reads it.
Theme theme_of(GtkSettings* settings) {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    // g_object_get returns a newly allocated copy of the name, which is freed once text holds its
    // own.
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    const std::string text = name != nullptr ? name : "";
    g_free(name);
    // The preference flag alone is enough, so plain "Adwaita" counts as dark when it is set.
    // Suffix tests are case-sensitive, which is why "-Dark" has its own.
    const bool dark = prefer_dark != FALSE || text.ends_with("-dark") || text.ends_with(":dark") ||
                      text.ends_with("-Dark");
    return dark ? Theme::Dark : Theme::Light;
}

// Serves both watched settings and works the theme out afresh. It does not compare with the
// previous theme, so listeners can be told the same theme twice.
void on_theme_setting(GObject* settings, GParamSpec*, gpointer data) {
    auto* backend = static_cast<GtkBackend*>(data);
    const Theme theme = theme_of(GTK_SETTINGS(settings));
    for (const auto& window : backend->core().all_windows()) {
        // A listener may close windows while the loop runs, so each one is checked just before its
        // event.
        if (window->alive.load()) backend->core().deliver_window_event(*window, window_events::ThemeChanged{theme});
    }
}

}  // namespace

// Without default settings, as when there is no display, nothing is connected and theme_settings_
// is left alone. The handlers hold this backend as a raw pointer, so unwatch_theme must run before
// it is destroyed.
void GtkBackend::watch_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
    theme_settings_ = settings;
}

// Can be called twice or without a successful watch, because the pointer is tested and then
// cleared.
void GtkBackend::unwatch_theme() {
    if (theme_settings_ != nullptr) g_signal_handlers_disconnect_by_data(theme_settings_, this);
    theme_settings_ = nullptr;
}

PhysicalPosition GtkBackend::inner_position_impl(WindowRecord& window) {
    GtkWidget* widget = of(window).window;
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // The widget has no GdkWindow until it is realized; the outer position is the nearest answer
    // until then.
    if (gdk_window == nullptr) return outer_position_impl(window);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    return {scaled(x, scale), scaled(y, scale)};
}

// Frame extents include the window manager's decorations, which inner_size_impl leaves out. Before
// the widget is realized there is no frame to measure, so the inner size is returned.
PhysicalSize GtkBackend::outer_size_impl(WindowRecord& window) {
    GtkWidget* widget = of(window).window;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr) return inner_size_impl(window);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    const int scale = gtk_widget_get_scale_factor(widget);
    return {scaled_length(frame.width, scale), scaled_length(frame.height, scale)};
}

// Mixes live GTK getters with values kept in the native window. GTK 3 has no getters for
// kept-above or minimized, so those two come from creation and on_window_state.
WindowFlags GtkBackend::window_flags_impl(WindowRecord& window) {
    GtkNativeWindow& native = of(window);
    GtkWindow* gtk_window = GTK_WINDOW(native.window);
    return WindowFlags{
        .decorated = gtk_window_get_decorated(gtk_window) != FALSE,
        .resizable = gtk_window_get_resizable(gtk_window) != FALSE,
        // GTK 3 has no switch for these two; the window keeps what it was made with.
        .minimizable = native.minimizable,
        .maximizable = native.maximizable,
        .closable = gtk_window_get_deletable(gtk_window) != FALSE,
        .always_on_top = native.always_on_top,
        .enabled = gtk_widget_get_sensitive(native.window) != FALSE,
        .minimized = native.minimized,
    };
}

// Applies the same rule as the ThemeChanged event, so a query and an event agree for the same
// settings.
std::optional<Theme> GtkBackend::theme_impl(WindowRecord& window) {
    GtkSettings* settings = gtk_widget_get_settings(of(window).window);
    if (settings == nullptr) return std::nullopt;
    return theme_of(settings);
}

}  // namespace shell::gtk
