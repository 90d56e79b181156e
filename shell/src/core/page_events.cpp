/*
 * Turns window events into named JSON messages and hands them to the event registry. page_event_of
 * picks the name and payload by visiting the event variant, and send_window_event_to_pages emits
 * the result for one window label, while the two announce functions emit without naming a target
 * window. No state is kept between calls.
 */
#include "page_events.hpp"

#include <nlohmann/json.hpp>

#include "bridge/event_registry.hpp"
#include "commands/geometry_json.hpp"

namespace shell::detail {
namespace {

struct PageEvent {
    const char* name;
    nlohmann::json payload;
};

PageEvent page_event_of(const WindowEvent& event, const std::optional<PhysicalSize>& inner_size) {
    // std::visit needs an overload for each alternative, so a new kind of window event does not
    // compile until it gets a name and payload here.
    struct Visit {
        const std::optional<PhysicalSize>& inner_size;
        PageEvent operator()(const window_events::Resized& e) const { return {"shell://resize", size_json(e.size)}; }
        PageEvent operator()(const window_events::Moved& e) const {
            return {"shell://move", position_json(e.position)};
        }
        PageEvent operator()(const window_events::CloseRequested&) const { return {"shell://close-requested", nullptr}; }
        PageEvent operator()(const window_events::Focused& e) const {
            return {e.focused ? "shell://focus" : "shell://blur", nullptr};
        }
        PageEvent operator()(const window_events::ScaleFactorChanged& e) const {
            // With a factor of 2 and no inner size given, the payload is an object with
            // scaleFactor 2 and size null, so the size key is present either way.
            return {"shell://scale-change", {{"scaleFactor", e.scale_factor},
                                             {"size", inner_size ? size_json(*inner_size) : nlohmann::json(nullptr)}}};
        }
        PageEvent operator()(const window_events::Destroyed&) const { return {"shell://destroyed", nullptr}; }
        PageEvent operator()(const window_events::ThemeChanged& e) const {
            return {"shell://theme-changed", theme_name(e.theme)};
        }
    };
    return std::visit(Visit{inner_size}, event);
}

}  // namespace

// Returns string literals, so the pointer stays valid for the whole run; a value other than Dark
// reads as light.
const char* theme_name(Theme theme) { return theme == Theme::Dark ? "dark" : "light"; }

void send_window_event_to_pages(EventRegistry& events, std::string_view window_label, const WindowEvent& event,
                                std::optional<PhysicalSize> inner_size) {
    const PageEvent sent = page_event_of(event, inner_size);
    (void)events.emit_to_window(window_label, sent.name, sent.payload);
}

void announce_window_to_pages(EventRegistry& events, std::string_view window_label) {
    (void)events.emit("shell://window-created", {{"label", window_label}});
}

void announce_webview_to_pages(EventRegistry& events, std::string_view webview_label) {
    (void)events.emit("shell://webview-created", {{"label", webview_label}});
}

}  // namespace shell::detail
