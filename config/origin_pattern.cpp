/*
 * Splits a URL pattern into scheme, host, port, path, query and fragment, checks the pieces, and
 * turns them into runs of fixed text and full wildcards. compile_origin_pattern cuts the text from
 * left to right, with rest holding what is still to be divided, and fills the components only
 * after the checks have passed. An omitted path, query or fragment widens to a wildcard, whereas
 * an omitted port stays an empty component.
 */
#include "config/origin_pattern.hpp"

#include <string>

namespace sirm::config {
namespace {

using Part = shell::UrlPatternPart;

ContextError pattern_error(std::string_view text, std::string_view kind) {
    return ContextError{"URL pattern \"" + std::string(text) + "\": " + std::string(kind)};
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Neighbouring stars collapse into one wildcard, since a second would match nothing more.
// "*.example.com" gives a wildcard and the fixed text ".example.com". Empty text gives no parts,
// so the caller picks wildcard() where an empty piece should mean anything.
shell::UrlPatternComponent split_wildcards(std::string_view text) {
    shell::UrlPatternComponent parts;
    for (char c : text) {
        if (c == '*') {
            if (parts.empty() || parts.back().kind != Part::Kind::FullWildcard) {
                parts.push_back({.kind = Part::Kind::FullWildcard, .value = {}});
            }
            continue;
        }
        if (parts.empty() || parts.back().kind != Part::Kind::Fixed) {
            parts.push_back({.kind = Part::Kind::Fixed, .value = {}});
        }
        parts.back().value += c;
    }
    return parts;
}

shell::UrlPatternComponent wildcard() {
    return {Part{.kind = Part::Kind::FullWildcard, .value = {}}};
}

// The star is absent because it is the form's one wildcard. "?" is absent too; the caller looks
// for it in the query separately.
bool has_pattern_syntax(std::string_view component) {
    return component.find_first_of(":(){}+\\") != std::string_view::npos;
}

}  // namespace

Result<shell::UrlPattern, ContextError> compile_origin_pattern(std::string_view text) {
    shell::UrlPattern pattern;
    pattern.text = std::string(text);

    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return fail(pattern_error(text, "no scheme"));
    std::string scheme;
    for (char c : text.substr(0, scheme_end)) {
        const char l = lower(c);
        if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '+' || l == '-' || l == '.' ||
              l == '*')) {
            return fail(pattern_error(text, "invalid scheme"));
        }
        scheme += l;
    }
    std::string_view rest = text.substr(scheme_end + 3);

    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos) return fail(pattern_error(text, "user information"));
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    // Tells "host:" from "host": the first has a port that is empty and is refused below, the
    // second has none.
    const bool has_port = colon != std::string_view::npos;
    const std::string_view port = has_port ? authority.substr(colon + 1) : std::string_view{};

    std::string host_lower;
    for (char c : host) {
        const char l = lower(c);
        if (!((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '-' || l == '.' || l == '*')) {
            return fail(pattern_error(text, "invalid host"));
        }
        host_lower += l;
    }
    if (host_lower.empty()) return fail(pattern_error(text, "empty host"));
    if (has_port && port != "*") {
        // The length and digit tests run before stoul, so it gets one to five digits and cannot
        // throw. 65535 passes, 65536 does not.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoul(std::string(port)) > 65535) {
            return fail(pattern_error(text, "invalid port"));
        }
    }

    std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    rest.remove_prefix(path.size());
    std::string_view query;
    if (!rest.empty() && rest.front() == '?') {
        // Index 0 is the "?", so the query's length is the position of "#" minus one. In
        // "?a=1#top" the "#" is at 4, the query is the three characters "a=1", and "#top" stays in
        // rest.
        query = rest.substr(
            1, rest.find('#') == std::string_view::npos ? std::string_view::npos : rest.find('#') - 1);
        rest.remove_prefix(1 + query.size());
    }
    const std::string_view fragment = rest.empty() ? std::string_view{} : rest.substr(1);
    for (std::string_view component : {path, query, fragment}) {
        if (has_pattern_syntax(component)) return fail(pattern_error(text, "unsupported pattern syntax"));
    }
    if (query.find('?') != std::string_view::npos)
        return fail(pattern_error(text, "unsupported pattern syntax"));

    pattern.protocol = split_wildcards(scheme);
    // Username and password stay empty components: the pattern admits no credentials.
    pattern.hostname = split_wildcards(host_lower);
    const bool default_port = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (has_port && !default_port) pattern.port = split_wildcards(port);
    pattern.pathname = (path.empty() || path == "/") ? wildcard() : split_wildcards(path);
    pattern.search = query.empty() ? wildcard() : split_wildcards(query);
    pattern.hash = fragment.empty() ? wildcard() : split_wildcards(fragment);
    return pattern;
}

}  // namespace sirm::config
