/*
 * Replaces an executable by writing the new one to a temporary file beside it and moving that into
 * place at the end. The order is create, any number of writes, then install, which runs finish
 * itself if the caller has not. Each step returns an error text, and the target keeps its old
 * content until the final commit.
 */
#include "shell/plugins/updater/install.hpp"

#include <sys/stat.h>

namespace shell::updater {
namespace {

std::string failure_text(const std::string& what, std::error_code error) { return what + ": " + error.message(); }

}  // namespace

// Linux adds " (deleted)" to this link once the running file is removed or replaced, so the path
// has to be read before an install.
sirm::Result<std::filesystem::path, std::string> running_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return sirm::fail("cannot find the running executable: " + error.message());
    return path;
}

sirm::Result<StagedExecutable, std::string> StagedExecutable::create(const std::filesystem::path& target) {
    // For a target "app" the pattern is ".app.update-XXXXXX". Staying in the target's folder keeps
    // both files on one file system, which a rename needs.
    auto created = sirm::fs::ReplacementFile::create(target, "." + target.filename().string() + ".update-XXXXXX");
    if (!created) {
        return sirm::fail(failure_text("cannot create a temporary file beside " + target.string(), created.error()));
    }
    return StagedExecutable(std::move(*created));
}

sirm::Result<void, std::string> StagedExecutable::write(std::string_view bytes) {
    if (auto written = file_.write(bytes); !written) {
        return sirm::fail(failure_text("cannot write " + path().string(), written.error()));
    }
    size_ += bytes.size();
    return {};
}

// Can be called again after success without effect. The flag is set last, so a failed attempt is
// not taken for a finished one.
sirm::Result<void, std::string> StagedExecutable::finish() {
    if (finished_) return {};
    // Keep the old file's permissions, and make sure its owner can run it.
    mode_t mode = 0755;
    struct stat old {};
    // The mask drops the file type bits and keeps the permissions: an old mode of 0640 becomes
    // 0740. If the target does not exist, 0755 stays.
    if (::stat(file_.target_path().c_str(), &old) == 0) mode = (old.st_mode & 07777) | S_IRUSR | S_IXUSR;
    if (auto made = file_.set_permissions(mode); !made)
        return sirm::fail(failure_text("cannot make " + path().string() + " executable", made.error()));
    if (auto flushed = file_.finish(); !flushed) {
        return sirm::fail(failure_text("cannot flush " + path().string(), flushed.error()));
    }
    finished_ = true;
    return {};
}

sirm::Result<void, std::string> StagedExecutable::install() {
    SIRM_TRY_VOID(finish());
    if (auto moved = file_.commit(); !moved) {
        return sirm::fail(failure_text("cannot move the new executable to " + file_.target_path().string(), moved.error()));
    }
    return {};
}

// Does all the steps for bytes already in memory. An error in creating or writing returns before
// install, so the target is left as it was.
sirm::Result<void, std::string> replace_executable(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
    SIRM_TRY(StagedExecutable staged, StagedExecutable::create(target));
    SIRM_TRY_VOID(staged.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return staged.install();
}

}  // namespace shell::updater
