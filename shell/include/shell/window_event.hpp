#pragma once
// Events of one native window, delivered on the main thread to the handlers registered on it.
#include <memory>
#include <variant>

#include "shell/geometry.hpp"
#include "shell/theme.hpp"

namespace shell {

namespace window_events {

struct Resized {
    PhysicalSize size;  // new inner size
};
struct Moved {
    PhysicalPosition position;  // new outer position
};
// The user (or the desktop) asks to close the window. A handler may prevent it; then the window stays
// until the program destroys it.
class CloseRequested {
public:
    explicit CloseRequested(std::shared_ptr<bool> prevented) : prevented_(std::move(prevented)) {}
    void prevent_close() const { *prevented_ = true; }
    [[nodiscard]] bool close_prevented() const { return *prevented_; }

private:
    std::shared_ptr<bool> prevented_;
};
struct Focused {
    bool focused = false;
};
struct ScaleFactorChanged {
    double scale_factor = 1.0;
};
struct Destroyed {};
// The desktop switched between light and dark.
struct ThemeChanged {
    Theme theme = Theme::Light;
};

}  // namespace window_events

using WindowEvent = std::variant<window_events::Resized, window_events::Moved, window_events::CloseRequested,
                                 window_events::Focused, window_events::ScaleFactorChanged,
                                 window_events::Destroyed, window_events::ThemeChanged>;

}  // namespace shell
