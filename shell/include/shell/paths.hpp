#pragma once
// Per-user folders for a bundle identifier on Linux:
//   roaming data = $XDG_DATA_HOME (default ~/.local/share) / identifier
//   local data   = $XDG_STATE_HOME (default ~/.local/state) / identifier
//   log folder   = local data / "logs"
// A base that is not absolute counts as unset; with no absolute base the folder cannot be resolved.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell {

// Looks up an environment variable; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
[[nodiscard]] EnvLookup process_env();

[[nodiscard]] sirm::Result<std::filesystem::path, Error> resolve_app_data_dir(std::string_view identifier,
                                                                              const EnvLookup& env);
[[nodiscard]] sirm::Result<std::filesystem::path, Error> resolve_app_local_data_dir(
    std::string_view identifier, const EnvLookup& env);
[[nodiscard]] sirm::Result<std::filesystem::path, Error> resolve_app_log_dir(std::string_view identifier,
                                                                             const EnvLookup& env);

}  // namespace shell
