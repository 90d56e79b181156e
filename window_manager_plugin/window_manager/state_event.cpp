/*
 * Renders a change notice as one line of text for the log. std::visit picks the Describe overload
 * for the notice's type, which chains its members through Fields; texts are quoted on the way and
 * numbers go in bare.
 */
#include "window_manager_plugin/window_manager/state_event.hpp"

#include "support/json/reader.hpp"

#include <string_view>

namespace window_manager_plugin::window_manager {
namespace {

// A text in double quotes with quote, backslash and control characters escaped: the form the JSON
// reader uses when it names a string value, without its "string " prefix.
std::string quoted(std::string_view text) {
    // The prefix is cut off by length without being checked, so this constant must match what
    // describe_string puts in front. If the two drift apart, the quoted text loses characters or
    // keeps part of the prefix.
    constexpr std::string_view prefix = "string ";
    return sirm::json::Reader::describe_string(text).substr(prefix.size());
}

// Builds the text by appending, so members appear in call order. Each adder returns the same
// object, which lives until the end of the full expression and so allows the chain on a temporary.
class Fields {
public:
    explicit Fields(std::string_view name) : text_(name) { text_ += " {"; }
    Fields& text(std::string_view key, std::string_view value) { return raw(key, quoted(value)); }
    Fields& raw(std::string_view key, std::string_view value) {
        // The first member follows the opening brace after a space, later ones after a comma,
        // giving { a: 1, b: 2 }.
        text_ += first_ ? " " : ", ";
        first_ = false;
        text_ += key;
        text_ += ": ";
        text_ += value;
        return *this;
    }
    // Moves the text out, so this must be the last call on the object.
    std::string done() { return std::move(text_) + " }"; }

private:
    std::string text_;
    bool first_ = true;
};

// One overload per alternative of WindowStateEvent: an alternative added there without a matching
// overload here stops std::visit from compiling.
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
        // The count goes through raw so that it stands without quotes, as in missed: 3.
        return Fields("TabEventsMissed").text("window_id", n.window_id).raw("missed", std::to_string(n.missed))
            .done();
    }
};

}  // namespace

std::string describe(const WindowStateEvent& notice) { return std::visit(Describe{}, notice); }

}  // namespace window_manager_plugin::window_manager
