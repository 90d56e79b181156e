/*
 * Builds small access tables by hand, so that tests can check access decisions without the context
 * builder. Text patterns are turned into compiled parts, the parts into origin rules and label
 * patterns, and those into entries stored under command keys. The pattern helpers cover only the
 * wildcards handled here and do not report malformed patterns.
 */
#pragma once
// Small access tables in the compiled form the context builder produces.
#include <algorithm>
#include <string>
#include <string_view>

#include "shell/access_table.hpp"

namespace shell::detail {

// Components in the compiled form: "*" becomes a full wildcard, everything else fixed text.
inline UrlPatternComponent component(std::string_view text) {
    // "*.trusted.example" becomes a full wildcard followed by the fixed text ".trusted.example".
    // Empty text gives no parts at all, which is how the HTTPS entry below states its port.
    UrlPatternComponent parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '*') {
            parts.push_back({UrlPatternPart::Kind::FullWildcard, {}});
            ++pos;
            continue;
        }
        // Without a further star, find returns npos, and min cuts that to the end of the text.
        const std::size_t end = std::min(text.find('*', pos), text.size());
        parts.push_back({UrlPatternPart::Kind::Fixed, std::string(text.substr(pos, end - pos))});
        pos = end;
    }
    return parts;
}

inline UrlPattern url_pattern(std::string_view protocol, std::string_view hostname, std::string_view port,
                       std::string_view pathname = "*") {
    UrlPattern p;
    p.protocol = component(protocol);
    p.hostname = component(hostname);
    p.port = component(port);
    p.pathname = component(pathname);
    p.search = component("*");
    p.hash = component("*");
    return p;
}

// Keeps the source text beside the parts: "bezel-?" becomes the literal "bezel-" and one AnyChar.
inline LabelPattern glob(std::string_view text) {
    LabelPattern p{std::string(text), {}};
    for (char c : text) {
        if (c == '*') {
            p.parts.push_back({GlobPart::Kind::AnyRun, {}, {}, false});
        } else if (c == '?') {
            p.parts.push_back({GlobPart::Kind::AnyChar, {}, {}, false});
        } else {
            // Neighbouring plain characters gather in one literal; a new one starts only at the
            // beginning or after a wildcard.
            if (p.parts.empty() || p.parts.back().kind != GlobPart::Kind::Literal) {
                p.parts.push_back({GlobPart::Kind::Literal, {}, {}, false});
            }
            p.parts.back().text += c;
        }
    }
    return p;
}

// The default window patterns overlap on purpose of coverage: "main" matches both. The web view
// list is empty unless given.
inline AccessEntry entry(OriginRule origin, std::vector<LabelPattern> windows = {glob("*"), glob("main")},
                  std::vector<LabelPattern> webviews = {}) {
    return AccessEntry{std::move(origin), std::move(windows), std::move(webviews), std::nullopt};
}

// The program's entry list: Local, plain HTTP on localhost with any port, one trusted HTTPS site.
inline AccessEntries main_entries() {
    return {entry(LocalOrigin{}), entry(RemoteOrigin{url_pattern("http", "localhost", "*")}),
            entry(RemoteOrigin{url_pattern("https", "*.trusted.example", "")})};
}

inline CommandAccessTable program_table() {
    CommandAccessTable table;
    table.allowed["plugin:window-manager|add_tab"] = main_entries();
    // Holds the three entries twice, six in all, so that one request can match more than one entry
    // of the same key.
    AccessEntries twice = main_entries();
    for (AccessEntry& e : main_entries()) twice.push_back(std::move(e));
    table.allowed["plugin:event|listen"] = std::move(twice);
    // These two keys differ only in the web view pattern: the first names just the window "main",
    // the second adds web views such as "bezel-1".
    table.allowed["plugin:only-main|run"] = {entry(RemoteOrigin{url_pattern("http", "localhost", "*")}, {glob("main")})};
    table.allowed["plugin:by-webview|run"] = {
        entry(RemoteOrigin{url_pattern("http", "localhost", "*")}, {glob("main")}, {glob("bezel-?")})};
    return table;
}

}  // namespace shell::detail
