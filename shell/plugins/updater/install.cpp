#include "shell/plugins/updater/install.hpp"

#include <sys/stat.h>

#include "support/fs/replacement_file.hpp"

namespace shell::updater {
namespace {

std::string failure_text(const std::string& what, std::error_code error) { return what + ": " + error.message(); }

}  // namespace

sirm::Result<std::filesystem::path, std::string> running_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return sirm::fail("cannot find the running executable: " + error.message());
    return path;
}

sirm::Result<void, std::string> replace_executable(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
    auto created = sirm::fs::ReplacementFile::create(target, "." + target.filename().string() + ".update-XXXXXX");
    if (!created) {
        return sirm::fail(failure_text("cannot create a temporary file beside " + target.string(), created.error()));
    }
    sirm::fs::ReplacementFile& file = *created;
    const std::string temporary = file.temporary_path().string();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = file.write(text); !written) {
        return sirm::fail(failure_text("cannot write " + temporary, written.error()));
    }
    // Keep the old file's permissions, and make sure its owner can run it.
    mode_t mode = 0755;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) mode = (old.st_mode & 07777) | S_IRUSR | S_IXUSR;
    if (auto made = file.set_permissions(mode); !made)
        return sirm::fail(failure_text("cannot make " + temporary + " executable", made.error()));
    if (auto flushed = file.finish(); !flushed) {
        return sirm::fail(failure_text("cannot flush " + temporary, flushed.error()));
    }
    if (auto moved = file.commit(); !moved)
        return sirm::fail(failure_text("cannot move the new executable to " + target.string(), moved.error()));
    return {};
}

}  // namespace shell::updater
