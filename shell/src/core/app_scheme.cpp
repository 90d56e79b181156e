/*
 * Turns the path of a page request into an asset key and answers with the first asset the lookup
 * callback finds. The path is trimmed and decoded, then tried under several candidate keys, and
 * the content type is taken from the extension of the key that hit. If no candidate hits, the
 * answer is a plain-text 404. No state is kept between requests.
 */
#include "app_scheme.hpp"

#include <array>
#include <utility>

namespace shell::detail {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XY" becomes the byte XY; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "%4" the test 0 + 2 < 2 fails, so the "%" is
        // copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name, so "/v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"webp", "image/webp"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
    }};
    const std::string_view extension = extension_of(path);
    for (const auto& [known, type] : types) {
        if (extension == known) return std::string(type);
    }
    return "application/octet-stream";
}

AppAssetResponse serve_app_asset(std::string_view request_path, const AssetLookup& lookup) {
    std::string_view trimmed = request_path;
    // This runs before decoding, so a final "%2F" is not trimmed and becomes part of the key.
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    std::size_t first = path.find_first_not_of('/');
    // Leading slashes collapse into one: "//docs/a" becomes "/docs/a". An empty path or one of
    // slashes only gives the index page.
    std::string key = first == std::string::npos ? std::string("/index.html") : "/" + path.substr(first);

    const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};
    for (const std::string& candidate : candidates) {
        // Calling an empty std::function would throw, so without a lookup the request ends as a
        // 404.
        if (!lookup) break;
        if (std::optional<std::vector<std::uint8_t>> body = lookup(candidate)) {
            // The type follows the file that answers, so a fallback page is never labelled as a script.
            return {200, content_type_for(candidate), std::move(*body), candidate};
        }
    }
    const std::string missing = "not found";
    return {404, "text/plain", std::vector<std::uint8_t>(missing.begin(), missing.end()), {}};
}

}  // namespace shell::detail
