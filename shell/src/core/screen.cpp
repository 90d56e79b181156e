// The screen as the application handle reports it: monitors and the pointer, read on the main thread.
#include "app_core.hpp"
#include "shell/app_handle.hpp"

namespace shell {

// Prefers the first monitor flagged primary and falls back to the first one listed. An empty list
// gives an empty optional, not an error.
sirm::Result<std::optional<Monitor>, Error> AppHandle::primary_monitor() const {
    SIRM_TRY(const std::vector<Monitor> all, available_monitors());
    for (const Monitor& monitor : all) {
        if (monitor.primary) return std::optional<Monitor>(monitor);
    }
    if (all.empty()) return std::optional<Monitor>{};
    return std::optional<Monitor>(all.front());
}

sirm::Result<std::optional<Monitor>, Error> AppHandle::monitor_from_point(PhysicalPosition point) const {
    SIRM_TRY(const std::vector<Monitor> all, available_monitors());
    for (const Monitor& monitor : all) {
        // The edges are summed in 64 bits, so origin plus size cannot overflow. Right and bottom
        // edges are exclusive: a monitor at x 1920 with width 1920 covers 1920 to 3839, and x 3840
        // belongs to its neighbour.
        const std::int64_t left = monitor.position.x;
        const std::int64_t top = monitor.position.y;
        if (point.x >= left && point.y >= top && point.x < left + std::int64_t{monitor.size.width} &&
            point.y < top + std::int64_t{monitor.size.height}) {
            return std::optional<Monitor>(monitor);
        }
    }
    // A point in a gap between monitors is a normal answer, not a failure.
    return std::optional<Monitor>{};
}

sirm::Result<PhysicalPosition, Error> AppHandle::cursor_position() const {
    return run_on_main_thread_and_wait([&] { return core_->backend().cursor_position_impl(); });
}

}  // namespace shell
