/*
 * Defines the sample records that the reader and writer tests share, each with a json_record
 * function that describes it to the JSON library. The description gives the record's name, used in
 * messages such as "expected struct Snapshot", and its fields in order. That order decides the
 * array form, the pretty output and which missing field is named first. Link goes through the
 * LinkText codec instead of a description of its own. The defaulted comparisons let a test check a
 * whole record at once.
 */
#pragma once
// Records shaped like the program's window session and cache state, for the reader and writer tests.
#include "support/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace json_test {

// Stands in for a parsed URL: only texts with a scheme are accepted.
struct Link {
    std::string text;
    friend bool operator==(const Link&, const Link&) = default;
};

struct LinkText {
    // Completes the "expected ..." message when the JSON value is not a string at all.
    static constexpr std::string_view expecting = "a string representing an URL";
    static sirm::Result<Link, std::string> parse(std::string_view text) {
        // Only the first colon matters: about:blank has it at index 5 and passes, while /a/b has
        // none and a leading colon leaves no scheme, so both are refused. What follows the colon
        // is not checked, and the text is stored unchanged.
        const auto colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0) return sirm::fail(std::string("relative URL without a base"));
        return Link{std::string(text)};
    }
    static std::string print(const Link& link) { return link.text; }
};

struct Tab {
    std::string id;
    Link url;
    friend bool operator==(const Tab&, const Tab&) = default;
    // A friend defined inside the class is found only by argument-dependent lookup, through the
    // tag<Tab> argument. The tag carries just the type, so no Tab has to exist to ask for its
    // description.
    friend constexpr auto json_record(sirm::json::tag<Tab>) {
        using sirm::json::field;
        return sirm::json::record("TabSnapshot", field("id", &Tab::id),
                                  field<sirm::json::TextCodec<LinkText>>("url", &Tab::url));
    }
};

// Tests build this with positional braces, so moving a member silently changes what their values
// mean, above all among the neighbouring integers and flags.
struct Window {
    std::string id;
    std::string active_tab_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool maximized = false;
    bool visible = false;
    bool fullscreen = false;
    std::vector<Tab> tabs;
    friend bool operator==(const Window&, const Window&) = default;
    friend constexpr auto json_record(sirm::json::tag<Window>) {
        using sirm::json::field;
        return sirm::json::record("WindowSnapshot", field("id", &Window::id),
                                  field("active_tab_id", &Window::active_tab_id), field("width", &Window::width),
                                  field("height", &Window::height), field("x", &Window::x), field("y", &Window::y),
                                  field("maximized", &Window::maximized), field("visible", &Window::visible),
                                  field("fullscreen", &Window::fullscreen), field("tabs", &Window::tabs));
    }
};

struct Session {
    std::vector<Window> windows;
    std::vector<Window> recent_closed;
    std::uint64_t last_saved = 0;
    friend bool operator==(const Session&, const Session&) = default;
    friend constexpr auto json_record(sirm::json::tag<Session>) {
        using sirm::json::field;
        return sirm::json::record("Snapshot", field("windows", &Session::windows),
                                  field("recent_closed", &Session::recent_closed),
                                  field("last_saved", &Session::last_saved));
    }
};

struct CacheState {
    std::unordered_map<std::string, std::string> versions;
    // Empty and 0 are different values: the writer leaves out an empty port but writes a 0.
    std::optional<std::uint16_t> http_port;
    friend bool operator==(const CacheState&, const CacheState&) = default;
    friend constexpr auto json_record(sirm::json::tag<CacheState>) {
        using sirm::json::field;
        return sirm::json::record("AppState", field("versions", &CacheState::versions),
                                  field("httpPort", &CacheState::http_port));
    }
};

}  // namespace json_test
