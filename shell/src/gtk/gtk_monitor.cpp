// The desktop's monitors and the pointer from GDK. GDK reports geometry in application (logical) pixels.
#include <algorithm>

#include "gtk_backend.hpp"

namespace shell::gtk {
namespace {

// Logical to physical pixels: x 1920 at scale 2 becomes 3840.
PhysicalPosition physical_position(const GdkRectangle& rect, int scale) {
    return {rect.x * scale, rect.y * scale};
}

// Negative lengths are clamped to 0 before the cast, which would otherwise wrap them to huge
// unsigned values.
PhysicalSize physical_size(const GdkRectangle& rect, int scale) {
    return {static_cast<std::uint32_t>(std::max(rect.width, 0) * scale),
            static_cast<std::uint32_t>(std::max(rect.height, 0) * scale)};
}

// Both rectangles are scaled by this monitor's own factor, taken as at least 1. A monitor without
// a model string gets an empty name.
Monitor monitor_of(GdkMonitor* monitor) {
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    GdkRectangle geometry{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{
        .name = model != nullptr ? model : "",
        .position = physical_position(geometry, scale),
        .size = physical_size(geometry, scale),
        .work_area_position = physical_position(work_area, scale),
        .work_area_size = physical_size(work_area, scale),
        .scale_factor = static_cast<double>(scale),
        .primary = gdk_monitor_is_primary(monitor) != FALSE,
    };
}

}  // namespace

// Without a display the list is empty rather than an error.
std::vector<Monitor> GtkBackend::monitors_impl() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(monitor_of(monitor));
    }
    return monitors;
}

// A widget has no GdkWindow until it is realized, and without one there is no place to look up, so
// the result is empty.
std::optional<Monitor> GtkBackend::current_monitor_impl(detail::WindowRecord& window) {
    GtkWidget* widget = of(window).window;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr) return std::nullopt;  // not shown yet
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk_window);
    if (monitor == nullptr) return std::nullopt;
    return monitor_of(monitor);
}

// Without a display or pointer this gives the default position. Otherwise the factor is that of
// the monitor at the pointer, as in monitor_of, so the two can be compared: (100, 50) at scale 2
// becomes (200, 100).
PhysicalPosition GtkBackend::cursor_position_impl() {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = display != nullptr ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
    if (pointer == nullptr) return {};
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor != nullptr ? std::max(gdk_monitor_get_scale_factor(monitor), 1) : 1;
    return {x * scale, y * scale};
}

}  // namespace shell::gtk
