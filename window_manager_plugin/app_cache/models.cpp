/*
 * Maps the cache's records to and from JSON and renders records and errors as text. Each
 * json_record lists a record's keys once, and both reading and writing follow that list; failures
 * of the JSON library leave here as JsonError, so callers see only this module's error types.
 * AppCacheError keeps a kind beside a variant payload, and display and debug choose the variant's
 * alternative by the kind, which works because every constructor sets the two together. Both forms
 * then draw on the small name and prefix switches at the top.
 */
#include "window_manager_plugin/app_cache/models.hpp"

#include "support/json/json.hpp"

namespace window_manager_plugin::app_cache {

namespace {

// Gives the word that opens the debug form. The switch has no default, so a compiler can warn when
// a new kind is not listed; the return after it covers a value outside the enumeration.
const char* kind_name(AppCacheError::Kind kind) {
    using K = AppCacheError::Kind;
    switch (kind) {
        case K::Io: return "Io";
        case K::Http: return "Http";
        case K::Json: return "Json";
        case K::Shell: return "Shell";
        case K::VersionNotFound: return "VersionNotFound";
        case K::AppNotFound: return "AppNotFound";
        case K::CacheEmpty: return "CacheEmpty";
        case K::DownloadFailed: return "DownloadFailed";
        case K::MountFailed: return "MountFailed";
        case K::InvalidVersion: return "InvalidVersion";
        case K::ProtocolError: return "ProtocolError";
    }
    return "Unknown";
}

// Kinds without a fixed phrase fall to the empty default. A new text-carrying kind left out here
// would still be displayed, but as its bare value.
const char* display_prefix(AppCacheError::Kind kind) {
    using K = AppCacheError::Kind;
    switch (kind) {
        case K::VersionNotFound: return "Version not found: ";
        case K::AppNotFound: return "App not found: ";
        case K::DownloadFailed: return "Failed to download: ";
        case K::MountFailed: return "Failed to mount cache: ";
        case K::InvalidVersion: return "Invalid version format: ";
        case K::ProtocolError: return "Protocol handler error: ";
        default: return "";
    }
}

const char* http_kind_name(HttpError::Kind kind) {
    switch (kind) {
        case HttpError::Kind::Request: return "Request";
        case HttpError::Kind::Status: return "Status";
        case HttpError::Kind::Body: return "Body";
        case HttpError::Kind::Decode: return "Decode";
    }
    return "Unknown";
}

}  // namespace

// The JSON forms. Found by argument-dependent lookup where the records are read and written.
constexpr auto json_record(sirm::json::tag<AppState>) {
    using sirm::json::field;
    // Each field pairs the key in the file with the member, so the two may differ, as httpPort and
    // http_port do. Renaming a member is harmless, while changing a key changes the file format.
    return sirm::json::record("AppState", field("versions", &AppState::versions),
                              field("httpPort", &AppState::http_port));
}

constexpr auto json_record(sirm::json::tag<VersionInfo>) {
    using sirm::json::field;
    return sirm::json::record("VersionInfo", field("assetBaseUrls", &VersionInfo::asset_base_urls),
                              field("versions", &VersionInfo::versions));
}

namespace {

template <class T>
sirm::Result<T, JsonError> read_record(std::string_view text) {
    auto value = sirm::json::read<T>(text);
    if (!value) return sirm::fail(JsonError{value.error().text()});
    // The dereferenced value is an lvalue of another type than the result, so without the move its
    // map and strings would be copied.
    return std::move(*value);
}

}  // namespace

sirm::Result<AppState, JsonError> deserialize_app_state(std::string_view text) { return read_record<AppState>(text); }

sirm::Result<VersionInfo, JsonError> deserialize_version_info(std::string_view body) {
    return read_record<VersionInfo>(body);
}

sirm::Result<std::string, JsonError> serialize_app_state(const AppState& state) {
    auto text = sirm::json::write_pretty(state);
    if (!text) return sirm::fail(JsonError{text.error().text()});
    return std::move(*text);
}

// The message is taken from the code right away, so later readers of the error need not consult
// its category.
IoError IoError::from(std::error_code code) { return {code, code.message()}; }

IoError IoError::invalid_data(std::string message) {
    // The code only classifies the failure; the message is the caller's own and not the code's
    // system text.
    return {std::make_error_code(std::errc::illegal_byte_sequence), std::move(message)};
}

IoError IoError::other(std::string message) {
    return {std::make_error_code(std::errc::io_error), std::move(message)};
}

const std::string& AppCacheError::value() const {
    // A reference is returned, so the empty answer for the wrapping kinds needs an object that
    // outlives the call.
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&payload_);
    return text ? *text : empty;
}

std::string AppCacheError::display() const {
    switch (kind_) {
        // std::get throws if the payload holds another alternative, so a kind must never be paired
        // with a foreign payload.
        case Kind::Io: return std::get<IoError>(payload_).message;
        case Kind::Http: return std::get<HttpError>(payload_).message;
        case Kind::Json: return std::get<JsonError>(payload_).message;
        case Kind::Shell: return value();
        case Kind::CacheEmpty: return "Cache is empty";
        // For AppNotFound with the value "mail" this gives "App not found: mail".
        default: return display_prefix(kind_) + value();
    }
}

std::string AppCacheError::debug() const {
    std::string out = kind_name(kind_);
    switch (kind_) {
        case Kind::CacheEmpty: return out;
        case Kind::Io: {
            const auto& io = std::get<IoError>(payload_);
            // The number alone is ambiguous between categories, so the category's name goes before
            // it. Where EIO is 5, IoError::other("x") comes out as Io(IoError { code: generic:5,
            // message: "x" }).
            out += "(IoError { code: " + std::string(io.code.category().name()) + ":" +
                   std::to_string(io.code.value()) + ", message: " + debug_quoted(io.message) + " })";
            return out;
        }
        case Kind::Http: {
            const auto& http = std::get<HttpError>(payload_);
            out += "(HttpError { kind: " + std::string(http_kind_name(http.kind));
            // A transfer that failed before any answer has no status, and the field is then left
            // out instead of being shown as zero.
            if (http.status) out += ", status: " + std::to_string(*http.status);
            out += ", message: " + debug_quoted(http.message) + " })";
            return out;
        }
        case Kind::Json:
            out += "(JsonError { message: " + debug_quoted(std::get<JsonError>(payload_).message) + " })";
            return out;
        default: out += "(" + debug_quoted(value()) + ")"; return out;
    }
}

std::optional<std::string> AppCacheError::cause() const {
    // An empty cause string counts as no cause, so callers never get an empty text to print.
    if (const auto* http = std::get_if<HttpError>(&payload_); http && !http->cause.empty()) return http->cause;
    return std::nullopt;
}

std::string debug_quoted(std::string_view text) {
    // The JSON reader's quoting without its "string " prefix, so both describe a text alike.
    constexpr std::string_view prefix = "string ";
    // This cuts off the first seven characters without comparing them, so it depends on the
    // reader's description starting with exactly that prefix.
    return sirm::json::Reader::describe_string(text).substr(prefix.size());
}

std::string fmt_versions_map(const VersionsMap& versions) {
    std::string out = "{";
    bool first = true;
    for (const auto& [app, version] : versions) {
        // The separator goes before every pair but the first, so an empty map gives {} and there
        // is no trailing comma.
        if (!first) out += ", ";
        first = false;
        out += debug_quoted(app) + ": " + debug_quoted(version);
    }
    out += "}";
    return out;
}

std::string fmt_version_info(const VersionInfo& info) {
    std::string out = "VersionInfo { asset_base_urls: [";
    for (std::size_t i = 0; i < info.asset_base_urls.size(); ++i) {
        if (i) out += ", ";
        out += debug_quoted(info.asset_base_urls[i]);
    }
    // Both parts are written even when empty: VersionInfo { asset_base_urls: [], versions: {} }.
    out += "], versions: " + fmt_versions_map(info.versions) + " }";
    return out;
}

}  // namespace window_manager_plugin::app_cache
