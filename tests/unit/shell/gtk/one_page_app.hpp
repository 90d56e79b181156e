#pragma once
// What the GTK tests of web views share: an application whose only asset is one small page, and a pump
// of the GLib loop until a condition holds.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app_context_view.hpp"

namespace shell::gtk_test {

inline constexpr const char* one_page_html = "<!DOCTYPE html><html><body>page</body></html>";

// Serves one_page_html at "/index.html" and nothing else.
inline ContextView one_page_context(std::string identifier) {
    ContextView context;
    context.identifier = std::move(identifier);
    context.asset = [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        const std::string_view text = one_page_html;
        if (path != "/index.html") return std::nullopt;
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    return context;
}

// Runs the loop until `done` holds; false if `timeout` passed first.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace shell::gtk_test
