#pragma once
// The opener's URL scope: which URLs a page may have opened in the default handler. The scope values are
// {"url": glob} objects; a URL is allowed when its whole text matches an allow glob and no deny glob.
// In these globs "*" matches any run of characters, "/" included, and "?" one character.
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_table.hpp"

namespace shell::opener {

class UrlScope {
public:
    UrlScope() = default;
    // Values that are not {"url": text} objects are ignored.
    UrlScope(const std::vector<JsonValue>& allow, const std::vector<JsonValue>& deny);
    static UrlScope from(const GlobalScope& scope) { return UrlScope(scope.allow, scope.deny); }

    [[nodiscard]] bool allows(std::string_view url) const;

private:
    std::vector<std::string> allow_;
    std::vector<std::string> deny_;
};

// The glob form of the scope values.
[[nodiscard]] bool scope_glob_matches(std::string_view glob, std::string_view text);

}  // namespace shell::opener
