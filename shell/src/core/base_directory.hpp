#pragma once
// The numbered folders of the page API's path module, on Linux: the XDG base folders, the XDG user
// folders (user-dirs.dirs) and the program's own folders of the platform mapping.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shell/error.hpp"
#include "shell/paths.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

enum class BaseDirectory : std::uint8_t {
    Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video, Resource, Temp,
    AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font, Home, Runtime, Template,
};

// The folder's absolute path; "unknown path" for a number that names none, or a folder this system does
// not have (no resource folder; a user folder that user-dirs.dirs does not name; an unset base).
[[nodiscard]] sirm::Result<std::filesystem::path, Error> resolve_base_directory(std::uint64_t directory,
                                                                              std::string_view identifier,
                                                                              const EnvLookup& env);

}  // namespace shell::detail
