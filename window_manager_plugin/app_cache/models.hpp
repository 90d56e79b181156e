#pragma once
// Records the web-app cache passes between its pieces, its one error type, and the two JSON forms it reads
// or writes: the cache state file ("app-state.json") and the bundle manifest of a manifest endpoint.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>
#include <vector>

#include "support/result/result.hpp"

namespace window_manager_plugin::app_cache {

// Application name -> version text. Unordered on purpose: nothing may rely on its iteration order.
using VersionsMap = std::unordered_map<std::string, std::string>;

// Content of "app-state.json".
struct AppState {
    VersionsMap versions;
    std::optional<std::uint16_t> http_port;
};

// The bundle manifest answered by a manifest endpoint.
struct VersionInfo {
    std::vector<std::string> asset_base_urls;
    VersionsMap versions;
};

// One bundle in the cache folder: <cache root>/<app>/<version>.zip.
struct CachedVersion {
    std::string app;
    std::string version;
    std::filesystem::path path;

    bool operator==(const CachedVersion&) const = default;
};

// A file-system or socket failure. `message` is what users see; `code` tells its kind.
struct IoError {
    std::error_code code;
    std::string message;

    // The error's own system text, e.g. "No such file or directory".
    static IoError from(std::error_code code);
    static IoError invalid_data(std::string message);
    static IoError other(std::string message);
};

// A failure of an HTTP transfer: sending, a status outside 2xx, reading or decoding the body.
struct HttpError {
    enum class Kind { Request, Status, Body, Decode };
    Kind kind = Kind::Request;
    std::string message;
    std::optional<long> status;  // set for Kind::Status
    std::string cause;           // the underlying error's text, when there is one (e.g. the JSON error)
};

// A failure of the JSON reader or writer; the text names the problem and, for the reader, line and column.
struct JsonError {
    std::string message;
};

// The error of the web-app cache. The wrapping kinds (Io, Http, Json, Shell) show the wrapped error's text;
// the others a fixed phrase followed by their value.
class [[nodiscard]] AppCacheError {
public:
    enum class Kind {
        Io,
        Http,
        Json,
        Shell,
        VersionNotFound,
        AppNotFound,
        CacheEmpty,
        DownloadFailed,
        MountFailed,
        InvalidVersion,
        ProtocolError,
    };

    // Wrapped errors convert implicitly wherever an operation passes one on.
    AppCacheError(IoError error) : kind_(Kind::Io), payload_(std::move(error)) {}
    AppCacheError(HttpError error) : kind_(Kind::Http), payload_(std::move(error)) {}
    AppCacheError(JsonError error) : kind_(Kind::Json), payload_(std::move(error)) {}

    static AppCacheError shell(std::string text) { return {Kind::Shell, std::move(text)}; }
    static AppCacheError version_not_found(std::string text) { return {Kind::VersionNotFound, std::move(text)}; }
    static AppCacheError app_not_found(std::string app) { return {Kind::AppNotFound, std::move(app)}; }
    static AppCacheError cache_empty() { return {Kind::CacheEmpty, std::string{}}; }
    static AppCacheError download_failed(std::string text) { return {Kind::DownloadFailed, std::move(text)}; }
    static AppCacheError mount_failed(std::string text) { return {Kind::MountFailed, std::move(text)}; }
    static AppCacheError invalid_version(std::string text) { return {Kind::InvalidVersion, std::move(text)}; }
    static AppCacheError protocol_error(std::string text) { return {Kind::ProtocolError, std::move(text)}; }

    Kind kind() const { return kind_; }
    // The value of a text-carrying kind (empty for the wrapping kinds and CacheEmpty).
    const std::string& value() const;
    const IoError* io() const { return std::get_if<IoError>(&payload_); }
    const HttpError* http() const { return std::get_if<HttpError>(&payload_); }

    // What users and the log see, e.g. "Version not found: a/1".
    std::string display() const;
    std::string text() const { return display(); }
    // The developer's form, e.g. VersionNotFound("a/1").
    std::string debug() const;
    // The wrapped error's own cause; the non-wrapping kinds have none.
    std::optional<std::string> cause() const;

private:
    AppCacheError(Kind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}

    Kind kind_;
    std::variant<std::string, IoError, HttpError, JsonError> payload_;
};

template <class T>
using CacheResult = sirm::Result<T, AppCacheError>;

// Text in double quotes with quote, backslash and control characters escaped by backslashes.
std::string debug_quoted(std::string_view text);
// {"a": "1", "b": "2"} in the map's iteration order.
std::string fmt_versions_map(const VersionsMap& versions);
// VersionInfo { asset_base_urls: ["..."], versions: {"a": "1"} }
std::string fmt_version_info(const VersionInfo& info);

sirm::Result<AppState, JsonError> deserialize_app_state(std::string_view text);
sirm::Result<std::string, JsonError> serialize_app_state(const AppState& state);
sirm::Result<VersionInfo, JsonError> deserialize_version_info(std::string_view body);

}  // namespace window_manager_plugin::app_cache
