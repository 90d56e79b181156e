/*
 * Renders a window state event as one line of text, such as TabClosed { window_id: "a", tab_id:
 * "b" }. std::visit picks the Describe overload for the event's type, the overload chains its
 * fields onto a Fields builder, and done closes the brace. Text values pass through quoted, so a
 * line break inside a URL or an id cannot split the line.
 */
#include "window_manager_plugin/src/window_manager/state_event.hpp"

#include <fmt/format.h>

#include <string_view>

namespace window_manager_plugin::window_manager {
namespace {

// A text in double quotes with quote, backslash and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Builds the text of one event. The constructor writes the name and the opening brace, and the
// field methods return the builder itself so that calls can be chained.
class Fields {
public:
    explicit Fields(std::string_view name) : text_(name) { text_ += " {"; }
    Fields& text(std::string_view key, std::string_view value) { return raw(key, quoted(value)); }
    // Appends the value without quoting or escaping, so it suits only text that needs neither,
    // such as a number.
    Fields& raw(std::string_view key, std::string_view value) {
        // The constructor leaves no blank after the brace, so the first field brings its own and
        // later ones bring a comma: Name { a: 1, b: 2.
        text_ += first_ ? " " : ", ";
        first_ = false;
        text_ += key;
        text_ += ": ";
        text_ += value;
        return *this;
    }
    // Moves the text out of the builder, so it has to be the last call of a chain.
    std::string done() { return std::move(text_) + " }"; }

private:
    std::string text_;
    bool first_ = true;
};

// There is no catch-all overload: an event type added to WindowStateEvent without one here stops
// std::visit from compiling.
struct Describe {
    std::string operator()(const state_events::WindowAdded& n) const {
        return Fields("WindowAdded").text("window_id", n.window_id).done();
    }
    std::string operator()(const state_events::WindowClosed& n) const {
        return Fields("WindowClosed").text("window_id", n.window_id).done();
    }
    std::string operator()(const state_events::TabAdded& n) const {
        return Fields("TabAdded").text("window_id", n.window_id).text("tab_id", n.tab_id).text("url", n.url.href())
            .done();
    }
    std::string operator()(const state_events::TabClosed& n) const {
        return Fields("TabClosed").text("window_id", n.window_id).text("tab_id", n.tab_id).done();
    }
    std::string operator()(const state_events::ActiveTabChanged& n) const {
        return Fields("ActiveTabChanged").text("window_id", n.window_id).text("active_tab_id", n.active_tab_id)
            .done();
    }
    std::string operator()(const state_events::UrlChanged& n) const {
        return Fields("UrlChanged").text("window_id", n.window_id).text("tab_id", n.tab_id)
            .text("url", n.url.href()).done();
    }
    std::string operator()(const state_events::WindowMoved& n) const {
        return Fields("WindowMoved").text("window_id", n.window_id).done();
    }
    std::string operator()(const state_events::WindowResized& n) const {
        return Fields("WindowResized").text("window_id", n.window_id).done();
    }
    std::string operator()(const state_events::TabEventsMissed& n) const {
        return Fields("TabEventsMissed").text("window_id", n.window_id).raw("missed", std::to_string(n.missed))
            .done();
    }
};

}  // namespace

std::string describe(const WindowStateEvent& notice) { return std::visit(Describe{}, notice); }

}  // namespace window_manager_plugin::window_manager
