#pragma once
// The monitors of the desktop, in physical pixels (logical × the monitor's scale factor).
#include <string>

#include "shell/geometry.hpp"

namespace shell {

struct Monitor {
    std::string name{};  // the model, "" when the system does not tell
    PhysicalPosition position{};
    PhysicalSize size{};
    // The part that windows may use: the monitor less panels and docks.
    PhysicalPosition work_area_position{};
    PhysicalSize work_area_size{};
    double scale_factor = 1.0;
    bool primary = false;  // the desktop may name none
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

}  // namespace shell
