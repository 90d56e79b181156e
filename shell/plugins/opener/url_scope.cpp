/*
 * Decides whether a URL is permitted by two lists of wildcard patterns. The constructor reduces
 * the JSON values to plain glob strings once, and each check then runs the matcher over them, deny
 * list first.
 */
#include "shell/plugins/opener/url_scope.hpp"

#include <nlohmann/json.hpp>

namespace shell::opener {
namespace {

std::vector<std::string> url_globs(const std::vector<JsonValue>& values) {
    std::vector<std::string> globs;
    for (const JsonValue& value : values) {
        const nlohmann::json& json = value.json();
        if (!json.is_object()) continue;
        const auto url = json.find("url");
        if (url != json.end() && url->is_string()) globs.push_back(url->get<std::string>());
    }
    return globs;
}

}  // namespace

UrlScope::UrlScope(const std::vector<JsonValue>& allow, const std::vector<JsonValue>& deny)
    : allow_(url_globs(allow)), deny_(url_globs(deny)) {}

// A deny match wins over any allow match, and a URL that matches neither list is refused.
bool UrlScope::allows(std::string_view url) const {
    for (const std::string& glob : deny_) {
        if (scope_glob_matches(glob, url)) return false;
    }
    for (const std::string& glob : allow_) {
        if (scope_glob_matches(glob, url)) return true;
    }
    return false;
}

// Going back to the last star is enough, since earlier ones can keep their shortest match. With
// "a*c" and "abcc", the star first takes "b", the first "c" matches but text is left over, so the
// star grows to "bc" and the last "c" completes the match.
bool scope_glob_matches(std::string_view glob, std::string_view text) {
    // Iterative wildcard matching: remember the last "*" and retry from one character further.
    std::size_t g = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
            ++g;
            ++t;
        } else if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

}  // namespace shell::opener
