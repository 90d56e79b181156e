#include "access_check.hpp"

#include <optional>
#include <string>

#include "pattern_match.hpp"
#include "support/url/url.hpp"

namespace shell::detail {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// The caller as the table's origin rules see it: local, or remote with its parsed URL (none when the
// page's URL does not parse, which no Remote rule then matches).
struct Origin {
    bool local = false;
    std::optional<sirm::url::Url> url;
};

// The app's own pages, served by the shell from the built-in frontend, are the Local origin.
bool is_local(const sirm::url::Url& url) {
    return url.scheme() == "app" && url.hostname() == "localhost" && url.port().empty() && url.username().empty() &&
           url.password().empty();
}

// The page's URL is parsed once, for both questions: every page call asks them.
Origin parse_origin(std::string_view page_url) {
    Origin origin;
    auto parsed = sirm::url::Url::parse(page_url);
    if (!parsed) return origin;
    origin.local = is_local(*parsed);
    if (!origin.local) origin.url.emplace(std::move(parsed).value());
    return origin;
}

// A page makes its calls from one URL, one after the other, and parsing it costs more than the rest of the
// check: the last URL parsed on this thread and its origin are kept for the next call.
const Origin& origin_of(std::string_view page_url) {
    struct Kept {
        std::string url;
        Origin origin;
    };
    thread_local std::optional<Kept> kept;
    if (!kept || kept->url != page_url) {
        kept.reset();  // a parse that throws leaves nothing kept
        kept.emplace(Kept{std::string(page_url), parse_origin(page_url)});
    }
    return kept->origin;
}

bool origin_matches(const OriginRule& rule, const Origin& origin) {
    if (std::holds_alternative<LocalOrigin>(rule)) return origin.local;
    const auto& remote = std::get<RemoteOrigin>(rule);
    return !origin.local && origin.url && url_pattern_matches(remote.pattern, *origin.url);
}

bool any_glob_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
    for (const LabelPattern& pattern : patterns) {
        if (glob_matches(pattern, label)) return true;
    }
    return false;
}

bool labels_match(const AccessEntry& entry, const CallerInfo& caller) {
    return any_glob_matches(entry.webview_patterns, caller.webview_label) ||
           any_glob_matches(entry.window_patterns, caller.window_label);
}

}  // namespace

AccessDecision check_access(const CommandAccessTable& table, std::string_view key, const CallerInfo& caller) {
    AccessDecision decision;
    if (!key.starts_with(plugin_prefix) && !table.check_app_commands) {
        decision.outcome = AccessDecision::Outcome::AppCommand;
        return decision;
    }
    const Origin& origin = origin_of(caller.page_url);

    if (const auto denied = table.denied.find(key); denied != table.denied.end()) {
        for (const AccessEntry& entry : denied->second) {
            if (origin_matches(entry.origin, origin)) return decision;
        }
    }
    const auto allowed = table.allowed.find(key);
    if (allowed == table.allowed.end()) return decision;
    for (const AccessEntry& entry : allowed->second) {
        if (origin_matches(entry.origin, origin) && labels_match(entry, caller)) decision.entries.push_back(&entry);
    }
    if (!decision.entries.empty()) {
        decision.outcome = key.starts_with(plugin_prefix) ? AccessDecision::Outcome::Admitted
                                                          : AccessDecision::Outcome::AppCommand;
    }
    return decision;
}

std::string refusal_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

}  // namespace shell::detail
