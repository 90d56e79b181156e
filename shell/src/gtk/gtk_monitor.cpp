// The desktop's monitors from GDK. GDK reports geometry in application (logical) pixels.
#include <algorithm>

#include "gtk_backend.hpp"

namespace shell::gtk {
namespace {

PhysicalPosition physical_position(const GdkRectangle& rect, int scale) {
    return {rect.x * scale, rect.y * scale};
}

PhysicalSize physical_size(const GdkRectangle& rect, int scale) {
    return {static_cast<std::uint32_t>(std::max(rect.width, 0) * scale),
            static_cast<std::uint32_t>(std::max(rect.height, 0) * scale)};
}

}  // namespace

std::vector<Monitor> GtkBackend::monitors_impl() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr) continue;
        const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
        GdkRectangle geometry{};
        GdkRectangle work_area{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work_area);
        const char* model = gdk_monitor_get_model(monitor);
        monitors.push_back(Monitor{
            .name = model != nullptr ? model : "",
            .position = physical_position(geometry, scale),
            .size = physical_size(geometry, scale),
            .work_area_position = physical_position(work_area, scale),
            .work_area_size = physical_size(work_area, scale),
            .scale_factor = static_cast<double>(scale),
            .primary = gdk_monitor_is_primary(monitor) != FALSE,
        });
    }
    return monitors;
}

}  // namespace shell::gtk
