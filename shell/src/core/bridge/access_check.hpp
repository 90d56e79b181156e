#pragma once
// The call check: every command call from a page passes here before any plugin sees it.
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_table.hpp"

namespace shell::detail {

// Who is calling: the top-level URL of the calling page and the labels of its web view and window.
struct CallerInfo {
    std::string_view page_url;
    std::string_view webview_label;
    std::string_view window_label;
};

struct AccessDecision {
    enum class Outcome : std::uint8_t {
        Admitted,    // `entries` holds the entries that passed, in list order
        Refused,     // answer refusal_text(key)
        AppCommand,  // a key without "plugin:" while app commands are not checked: the app's own handler
    };
    Outcome outcome = Outcome::Refused;
    std::vector<const AccessEntry*> entries;
};

[[nodiscard]] AccessDecision check_access(const CommandAccessTable& table, std::string_view key,
                                          const CallerInfo& caller);

[[nodiscard]] std::string refusal_text(std::string_view key);

}  // namespace shell::detail
