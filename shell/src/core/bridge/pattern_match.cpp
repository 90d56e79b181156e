/*
 * Matches label globs and URL components with one shared backtracking matcher. Each pattern type
 * supplies a small function that says how many bytes a part takes at a position, and match_parts
 * walks the parts with it. A match must cover the whole text, not just a prefix. A URL matches
 * when all eight of its components do.
 */
#include "pattern_match.hpp"

#include <cstddef>

namespace shell::detail {
namespace {

// Range ends are inclusive and compared as unsigned bytes, so bytes above 0x7F sort after ASCII.
// For a negated a-c, 'b' is inside and fails, while 'x' passes. With no ranges nothing matches, or
// any byte if negated.
bool class_contains(const GlobPart& part, char c) {
    const auto byte = static_cast<unsigned char>(c);
    bool inside = false;
    for (const GlobPart::Range& range : part.ranges) {
        if (byte >= static_cast<unsigned char>(range.first) && byte <= static_cast<unsigned char>(range.last)) {
            inside = true;
            break;
        }
    }
    return inside != part.negated;
}

// Matches parts[i..] against text[pos..]. Each run wildcard tries the shortest run first; the patterns of
// the table hold one or two wildcards, so the backtracking stays small.
template <class Part, class MatchOne>
bool match_parts(const std::vector<Part>& parts, std::size_t i, std::string_view text, std::size_t pos,
                 const MatchOne& match_one) {
    for (; i < parts.size(); ++i) {
        const int step = match_one(parts[i], text, pos);
        if (step == -2) {  // a run wildcard
            // A trailing run takes whatever is left, including nothing, so no positions need
            // trying.
            if (i + 1 == parts.size()) return true;
            // The end of the text is a valid start too, for a run that takes everything left. For
            // "ma", a run and "n" on "main": "ma" moves to 2, "n" fails there, fits at 3 and ends
            // at 4, the full length.
            for (std::size_t start = pos; start <= text.size(); ++start) {
                if (match_parts(parts, i + 1, text, start, match_one)) return true;
            }
            return false;
        }
        if (step < 0) return false;
        pos += static_cast<std::size_t>(step);
    }
    // Leftover text is a mismatch: the literal "main" stops at 4 in "main2", which has 5 bytes.
    return pos == text.size();
}

// The length taken by a part at `pos`, -1 for no match, -2 for a run wildcard.
int match_glob_part(const GlobPart& part, std::string_view text, std::size_t pos) {
    switch (part.kind) {
        case GlobPart::Kind::AnyRun:
            return -2;
        case GlobPart::Kind::AnyChar:
            return pos < text.size() ? 1 : -1;
        case GlobPart::Kind::CharClass:
            return pos < text.size() && class_contains(part, text[pos]) ? 1 : -1;
        case GlobPart::Kind::Literal:
            // substr throws when pos is past the end; that cannot happen here because a step
            // counts only bytes found in the text.
            return text.substr(pos).starts_with(part.text) ? static_cast<int>(part.text.size()) : -1;
    }
    return -1;
}

int match_url_part(const UrlPatternPart& part, std::string_view text, std::size_t pos) {
    if (part.kind == UrlPatternPart::Kind::FullWildcard) return -2;
    return text.substr(pos).starts_with(part.value) ? static_cast<int>(part.value.size()) : -1;
}

// Drops the first byte whatever it is, so "?a=1" becomes "a=1"; the empty check keeps substr(1)
// from throwing when there is no search or hash.
std::string_view without_marker(std::string_view text) { return text.empty() ? text : text.substr(1); }

}  // namespace

bool glob_matches(const LabelPattern& pattern, std::string_view label) {
    return match_parts(pattern.parts, 0, label, 0, match_glob_part);
}

bool component_matches(const UrlPatternComponent& component, std::string_view text) {
    return match_parts(component, 0, text, 0, match_url_part);
}

bool url_pattern_matches(const UrlPattern& pattern, const sirm::url::Url& url) {
    return component_matches(pattern.protocol, url.scheme()) &&
           component_matches(pattern.username, url.username()) &&
           component_matches(pattern.password, url.password()) &&
           component_matches(pattern.hostname, url.hostname()) && component_matches(pattern.port, url.port()) &&
           component_matches(pattern.pathname, url.pathname()) &&
           component_matches(pattern.search, without_marker(url.search())) &&
           component_matches(pattern.hash, without_marker(url.hash()));
}

}  // namespace shell::detail
