#pragma once
// Replacing a file so that readers (and the next start after a crash or power loss) see either the old
// content or all of the new one, never a mix or an empty file: the new content goes into a temporary file
// beside the target, reaches the device, and is renamed over the target; then the folder reaches the device,
// so the rename itself lasts.
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result/result.hpp"

namespace sirm::fs {

class ReplacementFile {
public:
    // A fresh private file (mode 0600) in the target's folder, named by `name_template` (a file name ending
    // in "XXXXXX"; by default the target's name + ".XXXXXX"). Removed again unless committed.
    [[nodiscard]] static sirm::Result<ReplacementFile, std::error_code> create(std::filesystem::path target);
    [[nodiscard]] static sirm::Result<ReplacementFile, std::error_code> create(std::filesystem::path target,
                                                                              std::string_view name_template);
    // A file of a fixed name (mode 0644), created or emptied, that its owner checks once finished and then
    // puts in place with move_into_place. A partial file of this kind is left behind on failure, for its
    // owner to overwrite or clean up; commit() refuses it.
    [[nodiscard]] static sirm::Result<ReplacementFile, std::error_code> create_at(std::filesystem::path temporary);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    [[nodiscard]] const std::filesystem::path& temporary_path() const { return temporary_; }
    [[nodiscard]] const std::filesystem::path& target_path() const { return target_; }

    [[nodiscard]] sirm::Result<void, std::error_code> write(std::string_view bytes);
    [[nodiscard]] sirm::Result<void, std::error_code> set_permissions(mode_t mode);
    // The content on the device and the file closed; nothing can be written after it.
    [[nodiscard]] sirm::Result<void, std::error_code> finish();
    // finish() when not done yet, then the rename over the target (see move_into_place).
    [[nodiscard]] sirm::Result<void, std::error_code> commit();

private:
    ReplacementFile(int fd, std::filesystem::path temporary, std::filesystem::path target, bool remove_on_failure);
    int fd_;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    bool remove_on_failure_;
    bool committed_ = false;
};

// Renames a finished temporary file over `target`, then flushes the folder. A failure of the folder flush
// is not reported: the new content is already in place.
[[nodiscard]] sirm::Result<void, std::error_code> move_into_place(const std::filesystem::path& temporary,
                                                                  const std::filesystem::path& target);

// Creates the folder when it is missing and replaces `path` with `content` as above. On failure the old
// file is untouched and the temporary file removed.
[[nodiscard]] sirm::Result<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                                          std::string_view content);

// The temporary files that replace_file_atomically(path, ...) left behind when it was interrupted (by a
// crash or a power loss); removes them and returns what it removed.
std::vector<std::filesystem::path> remove_interrupted_replacements(const std::filesystem::path& path);

}  // namespace sirm::fs
