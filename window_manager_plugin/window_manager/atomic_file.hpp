#pragma once
// Replacing a file so that readers (and the next start after a crash or power loss) see either the old
// content or the new one, never a mix or an empty file.
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result/result.hpp"

namespace window_manager_plugin::window_manager {

// Creates the folder when it is missing, writes `content` to a fresh temporary file beside `path`, flushes
// it to the device and renames it over `path`. On failure the old file is untouched and the temporary file
// removed.
[[nodiscard]] sirm::Result<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                                          std::string_view content);

// Deletes the temporary files that replacements of `path` left behind when the process ended during one
// (names "<file name>.XXXXXX"); returns the paths deleted. Run it before any replacement of `path` starts.
std::vector<std::filesystem::path> remove_interrupted_replacements(const std::filesystem::path& path);

}  // namespace window_manager_plugin::window_manager
