/*
 * Maps a folder number to an absolute path using environment variables and the user-dirs.dirs
 * file. The entry point checks the number and passes it to one switch, which picks a base folder,
 * a user folder or a folder named after the program's identifier. The helpers pass "no such
 * folder" along as an empty optional, and only the entry point turns that into the error. Nothing
 * is cached, so each call reads the environment, and where needed the file, again.
 */
#include "base_directory.hpp"

#include <fstream>
#include <optional>
#include <string>

namespace shell::detail {
namespace {

using Path = std::filesystem::path;
using Found = std::optional<Path>;

Error unknown_path() { return Error(ErrorKind::PathUnavailable, "unknown path"); }

// Unset, empty and relative values all count as absent, so callers move on to their fallback and
// never build a path that depends on the working directory.
Found absolute_env(const EnvLookup& env, const char* name) {
    std::optional<std::string> value = env(name);
    if (!value || value->empty() || !Path(*value).is_absolute()) return std::nullopt;
    return Path(*value);
}

// $variable, else $HOME/fallback.
Found xdg_base(const EnvLookup& env, const char* variable, const char* fallback) {
    if (Found base = absolute_env(env, variable)) return base;
    if (Found home = absolute_env(env, "HOME")) return *home / fallback;
    return std::nullopt;
}

// XDG_<NAME>_DIR of $XDG_CONFIG_HOME/user-dirs.dirs: "$HOME/Music" or an absolute path, in quotes.
Found user_dir(const EnvLookup& env, std::string_view name) {
    // The two are looked up separately because the config folder can come from XDG_CONFIG_HOME
    // while HOME is unset. Entries with an absolute path still work then.
    const Found config = xdg_base(env, "XDG_CONFIG_HOME", ".config");
    const Found home = absolute_env(env, "HOME");
    if (!config) return std::nullopt;
    std::ifstream file(*config / "user-dirs.dirs");
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::string line;
    // If the file cannot be opened, the first getline fails and the folder counts as not named.
    // The first line that starts with the key decides: a malformed value there ends the search.
    while (std::getline(file, line)) {
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        // The size test matters for a value that is a single quote character, which is both front
        // and back; without it, size() - 2 would wrap around.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) {
            if (!home) return std::nullopt;
            // Five is the length of "$HOME": with HOME=/home/u, "$HOME/Music" becomes
            // "/home/u/Music".
            value = home->string() + value.substr(5);
        }
        if (!Path(value).is_absolute()) return std::nullopt;
        return Path(value);
    }
    return std::nullopt;
}

// The identifier must be a single path component. "." would give the base itself, ".." its parent,
// and a leading "/" would make operator/ drop the base altogether.
Found under_identifier(Found base, std::string_view identifier) {
    if (!base || identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return *base / identifier;
}

// Drops the error's details, since resolve_base_directory reports every failure with the same
// text.
Found from_result(const sirm::Result<Path, Error>& result) {
    if (!result) return std::nullopt;
    return *result;
}

Found find(BaseDirectory directory, std::string_view identifier, const EnvLookup& env) {
    switch (directory) {
        case BaseDirectory::Audio: return user_dir(env, "MUSIC");
        case BaseDirectory::Cache: return xdg_base(env, "XDG_CACHE_HOME", ".cache");
        case BaseDirectory::Config: return xdg_base(env, "XDG_CONFIG_HOME", ".config");
        case BaseDirectory::Data: return xdg_base(env, "XDG_DATA_HOME", ".local/share");
        // The local folders follow the program's mapping: its local data lives under the state home.
        case BaseDirectory::LocalData: return xdg_base(env, "XDG_STATE_HOME", ".local/state");
        case BaseDirectory::Document: return user_dir(env, "DOCUMENTS");
        case BaseDirectory::Download: return user_dir(env, "DOWNLOAD");
        case BaseDirectory::Picture: return user_dir(env, "PICTURES");
        case BaseDirectory::Public: return user_dir(env, "PUBLICSHARE");
        case BaseDirectory::Video: return user_dir(env, "VIDEOS");
        case BaseDirectory::Resource: return std::nullopt;  // the program carries its resources inside
        case BaseDirectory::Temp: {
            Found temp = absolute_env(env, "TMPDIR");
            return temp ? temp : Found(Path("/tmp"));
        }
        case BaseDirectory::AppConfig: return under_identifier(xdg_base(env, "XDG_CONFIG_HOME", ".config"), identifier);
        case BaseDirectory::AppData: return from_result(resolve_app_data_dir(identifier, env));
        case BaseDirectory::AppLocalData: return from_result(resolve_app_local_data_dir(identifier, env));
        case BaseDirectory::AppCache: return under_identifier(xdg_base(env, "XDG_CACHE_HOME", ".cache"), identifier);
        case BaseDirectory::AppLog: return from_result(resolve_app_log_dir(identifier, env));
        // Unlike the other user folders, the desktop has a fallback: $HOME/Desktop when
        // user-dirs.dirs gives no usable entry.
        case BaseDirectory::Desktop: {
            Found desktop = user_dir(env, "DESKTOP");
            if (desktop) return desktop;
            Found home = absolute_env(env, "HOME");
            return home ? Found(*home / "Desktop") : std::nullopt;
        }
        case BaseDirectory::Executable: return xdg_base(env, "XDG_BIN_HOME", ".local/bin");
        case BaseDirectory::Font: {
            Found data = xdg_base(env, "XDG_DATA_HOME", ".local/share");
            return data ? Found(*data / "fonts") : std::nullopt;
        }
        case BaseDirectory::Home: return absolute_env(env, "HOME");
        // There is no fallback here: without an absolute XDG_RUNTIME_DIR the folder is unknown.
        case BaseDirectory::Runtime: return absolute_env(env, "XDG_RUNTIME_DIR");
        case BaseDirectory::Template: return user_dir(env, "TEMPLATES");
    }
    return std::nullopt;
}

}  // namespace

sirm::Result<std::filesystem::path, Error> resolve_base_directory(std::uint64_t directory,
                                                                std::string_view identifier,
                                                                const EnvLookup& env) {
    // The range test must come before the cast. The enum is eight bits wide, so 257 would
    // otherwise wrap to 1 and name Audio. Valid numbers run from 1 to 23, and the bounds rely on
    // Audio staying first and Template last in the enum.
    if (directory < static_cast<std::uint64_t>(BaseDirectory::Audio) ||
        directory > static_cast<std::uint64_t>(BaseDirectory::Template)) {
        return sirm::fail(unknown_path());
    }
    Found found = find(static_cast<BaseDirectory>(directory), identifier, env);
    if (!found) return sirm::fail(unknown_path());
    return *found;
}

}  // namespace shell::detail
