#pragma once
// The resolved command-access table: which page may call which command key. The shell's call check
// consumes it; this header only describes the data, already compiled into the parts a matcher needs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/permissions.hpp"

namespace shell {

// One piece of a compiled window or web-view label glob.
struct GlobPart {
    enum class Kind : std::uint8_t {
        Literal,    // `text` must appear exactly (case-sensitive)
        AnyRun,     // "*": any run of characters, possibly empty
        AnyChar,    // "?": exactly one character
        CharClass,  // "[...]": one character in (or, when `negated`, not in) the ranges
    };
    struct Range {
        char first;
        char last;  // inclusive
    };
    Kind kind = Kind::Literal;
    std::string text;           // Literal only
    std::vector<Range> ranges;  // CharClass only
    bool negated = false;       // CharClass only
};

// A label glob, kept as written and compiled into parts ("*" is one AnyRun part, "main" one Literal).
struct LabelPattern {
    std::string text;
    std::vector<GlobPart> parts;
};

// One compiled component of a URL pattern: a sequence of fixed texts and full wildcards. Built-in and
// configured origin patterns use no named groups or regular expressions, so these two kinds suffice.
struct UrlPatternPart {
    enum class Kind : std::uint8_t {
        Fixed,         // `value` must appear exactly; hosts and schemes are stored lower-case
        FullWildcard,  // "*": any run of characters, possibly empty
    };
    Kind kind = Kind::Fixed;
    std::string value;
};

using UrlPatternComponent = std::vector<UrlPatternPart>;

// A URL pattern compiled per component. An empty component (no parts) matches only the empty text.
// Username, password and port that the pattern does not give are empty: no credentials, and only the
// scheme's default port, which a URL serializes as an empty port (80 for http, 443 for https). A path that
// is absent, empty or "/" and an absent or empty query or fragment are a single FullWildcard.
struct UrlPattern {
    std::string text;
    UrlPatternComponent protocol;  // without ":"
    UrlPatternComponent username;
    UrlPatternComponent password;
    UrlPatternComponent hostname;
    UrlPatternComponent port;
    UrlPatternComponent pathname;
    UrlPatternComponent search;  // without "?"
    UrlPatternComponent hash;    // without "#"
};

// A page the shell serves itself from the built-in frontend.
struct LocalOrigin {
    friend bool operator==(const LocalOrigin&, const LocalOrigin&) = default;
};

// A page whose full URL matches `pattern`.
struct RemoteOrigin {
    UrlPattern pattern;
};

using OriginRule = std::variant<LocalOrigin, RemoteOrigin>;

using ScopeRef = std::uint64_t;

// An entry passes when its origin rule matches the caller and the web view's label matches one of
// `webview_patterns` or, failing that, the window's label matches one of `window_patterns`.
struct AccessEntry {
    OriginRule origin;
    std::vector<LabelPattern> window_patterns;
    std::vector<LabelPattern> webview_patterns;
    std::optional<ScopeRef> scope_ref;
};

struct ScopeValues {
    std::vector<JsonValue> allow;
    std::vector<JsonValue> deny;
};

// Values the owning plugin reads and interprets itself (the opener: {"url": glob} objects).
struct GlobalScope {
    std::vector<JsonValue> allow;
    std::vector<JsonValue> deny;
};

// Command key: "plugin:" + plugin name + "|" + command name, compared byte for byte.
using AccessEntries = std::vector<AccessEntry>;

struct CommandAccessTable {
    std::map<std::string, AccessEntries, std::less<>> allowed;
    std::map<std::string, AccessEntries, std::less<>> denied;
    std::map<ScopeRef, ScopeValues> command_scopes;
    std::map<std::string, GlobalScope, std::less<>> global_scopes;  // plugin name to scope
    // Whether keys without "plugin:" (the application's own commands) are checked.
    bool check_app_commands = false;
};

// A cache the shell fills at run time while serving scope values to plugins, keyed by the kind of value
// asked for. Guarded by its own lock; callers that also hold the authority's lock take that one first.
struct ScopeCache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> entries;
};

// The manifests with the table resolved from them. The caches sit behind pointers so the authority stays
// movable while each keeps a lock of its own; the shell guards the authority itself with its own lock.
struct AccessAuthority {
    PermissionManifests permission_manifests;
    CommandAccessTable access_table;
    std::map<ScopeRef, std::unique_ptr<ScopeCache>> command_scope_caches;
    std::unique_ptr<ScopeCache> global_scope_cache = std::make_unique<ScopeCache>();
};

}  // namespace shell
