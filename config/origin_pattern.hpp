#pragma once
// Compiles the URL patterns of remote origins ("http://localhost:*", "https://*.example.com/app/*") into
// the per-component parts the shell's call check matches against a page URL.
#include <string_view>

#include "config/context_error.hpp"
#include "shell/access_table.hpp"
#include "support/result/result.hpp"

namespace sirm::config {

// The pattern form: scheme "://" host [":" port] [path] ["?" query] ["#" fragment], where "*" is a full
// wildcard in any component. Named groups, regular expressions, group braces, modifiers, escapes and user
// information are not part of the form and are refused, as is a host with anything but letters, digits,
// "-", "." and "*". Scheme and host are stored lower-case; a port equal to the scheme's default (80 for
// http, 443 for https) is stored empty, as a URL serializes it.
[[nodiscard]] Result<shell::UrlPattern, ContextError> compile_origin_pattern(std::string_view text);

}  // namespace sirm::config
