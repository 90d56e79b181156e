#pragma once
// Putting a new executable in place of the running one without ever leaving a partial file at its path.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "support/result/result.hpp"

namespace shell::updater {

// The running program's executable (the target of /proc/self/exe).
[[nodiscard]] sirm::Result<std::filesystem::path, std::string> running_executable();

// Writes `bytes` to a private temporary file in the target's folder, flushes it, makes it executable and
// renames it over `target` in one step. On failure the temporary file is removed and the target is as
// it was.
[[nodiscard]] sirm::Result<void, std::string> replace_executable(const std::filesystem::path& target,
                                                                 std::span<const std::uint8_t> bytes);

}  // namespace shell::updater
