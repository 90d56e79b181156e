#pragma once
// Putting a new executable in place of the running one without ever leaving a partial file at its path:
// the new file is received into a private temporary file in the same folder and renamed over the old one.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/fs/replacement_file.hpp"
#include "support/result/result.hpp"

namespace shell::updater {

// The running program's executable (the target of /proc/self/exe).
[[nodiscard]] sirm::Result<std::filesystem::path, std::string> running_executable();

// A private temporary file beside `target` (mode 0600, created exclusively, so nobody else can have it open
// or swap it). It is removed when dropped, unless it was installed.
class StagedExecutable {
public:
    [[nodiscard]] static sirm::Result<StagedExecutable, std::string> create(const std::filesystem::path& target);
    StagedExecutable(StagedExecutable&& other) noexcept = default;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    StagedExecutable(const StagedExecutable&) = delete;

    [[nodiscard]] sirm::Result<void, std::string> write(std::string_view bytes);
    // Flushes the content to the device; nothing may be written after it.
    [[nodiscard]] sirm::Result<void, std::string> finish();
    // Gives it the old file's permissions (executable by its owner) and renames it over the target.
    [[nodiscard]] sirm::Result<void, std::string> install();

    [[nodiscard]] const std::filesystem::path& path() const { return file_.temporary_path(); }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    explicit StagedExecutable(sirm::fs::ReplacementFile file) : file_(std::move(file)) {}

    sirm::fs::ReplacementFile file_;
    std::uint64_t size_ = 0;
    bool finished_ = false;
};

// Stages `bytes` and installs them over `target` in one go. On failure the target is as it was.
[[nodiscard]] sirm::Result<void, std::string> replace_executable(const std::filesystem::path& target,
                                                                 std::span<const std::uint8_t> bytes);

}  // namespace shell::updater
