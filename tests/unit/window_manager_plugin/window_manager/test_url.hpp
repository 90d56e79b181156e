#pragma once
// An absolute URL for a test, which knows its text parses.
#include <string_view>

#include "window_manager_plugin/window_manager/models.hpp"

namespace window_manager_test {

inline window_manager_plugin::window_manager::Url url(std::string_view text) {
    return window_manager_plugin::window_manager::Url::parse(text).value();
}

}  // namespace window_manager_test
