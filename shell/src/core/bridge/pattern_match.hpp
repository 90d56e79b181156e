#pragma once
// Matching the compiled patterns of the access table: label globs against window and web-view labels,
// URL patterns component by component against a parsed page URL (never against its text, so that
// "http://localhost:80@evil.example/" is a page on evil.example with credentials, not a localhost page).
#include <string_view>

#include "shell/access_table.hpp"
#include "support/url/url.hpp"

namespace shell::detail {

// Byte-wise: "?" and a character class take one byte.
[[nodiscard]] bool glob_matches(const LabelPattern& pattern, std::string_view label);

// One component: fixed texts must appear exactly, wildcards take any run; no parts match only "".
[[nodiscard]] bool component_matches(const UrlPatternComponent& component, std::string_view text);

// Every component of the pattern against the same component of the URL: protocol (the scheme), username,
// password, hostname, port ("" for the scheme's default), pathname, search and hash (without "?"/"#").
[[nodiscard]] bool url_pattern_matches(const UrlPattern& pattern, const sirm::url::Url& url);

}  // namespace shell::detail
