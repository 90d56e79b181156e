/*
 * Works out an application's own folders from environment variables. A base folder comes from an
 * XDG variable or from HOME, and the bundle identifier is then added as one folder name. The
 * environment is read through a passed-in lookup, so callers can supply their own. The folders are
 * only named here, not created.
 */
#include "shell/paths.hpp"

#include <cstdlib>

namespace shell {

namespace {

// Unset, empty and relative values all count as absent; the XDG rules also call for relative paths
// to be ignored.
std::optional<std::filesystem::path> absolute_base(const EnvLookup& env, const char* name) {
    std::optional<std::string> value = env(name);
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// $<variable>, else $HOME/<fallback>, each only when absolute.
sirm::Result<std::filesystem::path, Error> base_dir(const EnvLookup& env, const char* variable,
                                                    const char* fallback) {
    // With XDG_DATA_HOME set to the relative "data" and HOME to "/home/u", the base is
    // "/home/u/.local/share".
    if (auto base = absolute_base(env, variable)) return *base;
    if (auto home = absolute_base(env, "HOME")) return *home / fallback;
    return sirm::fail(Error(ErrorKind::PathUnavailable,
                            std::string("no absolute ") + variable + " or HOME to resolve the folder"));
}

sirm::Result<std::filesystem::path, Error> under(sirm::Result<std::filesystem::path, Error> base,
                                                 std::string_view identifier) {
    // A failed base is passed on as it is, so its error wins over a bad identifier.
    if (!base) return base;
    // The identifier must add exactly one level. An empty one or "." would name the shared base
    // itself, and ".." or a slash could lead elsewhere.
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find('/') != std::string_view::npos) {
        return sirm::fail(Error(ErrorKind::PathUnavailable, "the bundle identifier is not a folder name"));
    }
    return *base / identifier;
}

}  // namespace

EnvLookup process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        // Copied at once, since a later change to the environment may invalidate the pointer from
        // getenv.
        return std::string(value);
    };
}

sirm::Result<std::filesystem::path, Error> resolve_app_data_dir(std::string_view identifier, const EnvLookup& env) {
    return under(base_dir(env, "XDG_DATA_HOME", ".local/share"), identifier);
}

sirm::Result<std::filesystem::path, Error> resolve_app_local_data_dir(std::string_view identifier,
                                                                      const EnvLookup& env) {
    return under(base_dir(env, "XDG_STATE_HOME", ".local/state"), identifier);
}

// Logs sit inside the local data folder, for example "/home/u/.local/state/<identifier>/logs".
sirm::Result<std::filesystem::path, Error> resolve_app_log_dir(std::string_view identifier, const EnvLookup& env) {
    SIRM_TRY(std::filesystem::path local, resolve_app_local_data_dir(identifier, env));
    return local / "logs";
}

}  // namespace shell
