/*
 * Replaces files by filling a temporary file in the target's folder and renaming it over the
 * target. A ReplacementFile holds the open descriptor and the two paths; write and set_permissions
 * need that descriptor, finish syncs and closes it, and commit finishes and then renames.
 * Destroying an uncommitted file from create unlinks the temporary, while one from create_at has
 * no target and stays on disk for its owner to pass to move_into_place. replace_file_atomically
 * runs the whole sequence, and remove_interrupted_replacements finds leftovers by their names.
 */
#include "support/fs/replacement_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "support/fs/write_all.hpp"

namespace sirm::fs {
namespace {

// mkostemp's suffix: six letters or digits in place of "XXXXXX".
constexpr std::string_view kTemplateSuffix = ".XXXXXX";

// Call it straight after the failed system call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

bool is_temporary_of(std::string_view name, std::string_view target) {
    // For the target "a.json" a match has 6 + 7 = 13 characters, such as "a.json.k3Xz9Q";
    // "a.json.bak" is too short.
    if (name.size() != target.size() + kTemplateSuffix.size() || !name.starts_with(target)) return false;
    const std::string_view suffix = name.substr(target.size());
    if (suffix.front() != '.') return false;
    return std::all_of(suffix.begin() + 1, suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    // A bare file name has an empty parent path, which cannot be opened or listed as a folder, so
    // "." stands in for it.
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

sirm::Result<ReplacementFile, std::error_code> ReplacementFile::create(std::filesystem::path target) {
    // Built before target is moved from on the next line.
    const std::string name = target.filename().string() + std::string(kTemplateSuffix);
    return create(std::move(target), name);
}

sirm::Result<ReplacementFile, std::error_code> ReplacementFile::create(std::filesystem::path target,
                                                                       std::string_view name_template) {
    // Sharing the target's folder keeps the later rename within one directory. The string must be
    // writable: mkostemp puts the real name over the X's, and that result becomes the path to
    // rename or unlink.
    std::string temporary = (folder_of(target) / std::string(name_template)).string();
    // mkostemp creates the file with mode 0600 and O_EXCL: nobody else can have it open or swap it.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return sirm::fail(last_error());
    return ReplacementFile(fd, std::move(temporary), std::move(target), true);
}

sirm::Result<ReplacementFile, std::error_code> ReplacementFile::create_at(std::filesystem::path temporary) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return sirm::fail(last_error());
    // The empty target is what makes commit() refuse this file, and false keeps the destructor
    // from unlinking it.
    return ReplacementFile(fd, std::move(temporary), {}, false);
}

ReplacementFile::ReplacementFile(int fd, std::filesystem::path temporary, std::filesystem::path target,
                                 bool remove_on_failure)
    : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)), remove_on_failure_(remove_on_failure) {}

// The source is left with fd_ at -1 and committed_ true, so its destructor neither closes the
// descriptor nor unlinks the file that now belongs to the new object.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      remove_on_failure_(other.remove_on_failure_),
      committed_(std::exchange(other.committed_, true)) {}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && remove_on_failure_) ::unlink(temporary_.c_str());
}

sirm::Result<void, std::error_code> ReplacementFile::write(std::string_view bytes) {
    if (fd_ < 0) return sirm::fail(std::make_error_code(std::errc::bad_file_descriptor));
    return write_all(fd_, bytes);
}

// Works on the open descriptor, so it has to come before finish(). fchmod applies the mode without
// the umask; without this call a file from create stays at 0600 after the rename.
sirm::Result<void, std::error_code> ReplacementFile::set_permissions(mode_t mode) {
    if (fd_ < 0) return sirm::fail(std::make_error_code(std::errc::bad_file_descriptor));
    if (::fchmod(fd_, mode) != 0) return sirm::fail(last_error());
    return {};
}

sirm::Result<void, std::error_code> ReplacementFile::finish() {
    // Lets commit() follow an explicit finish().
    if (fd_ < 0) return {};
    if (::fsync(fd_) != 0) return sirm::fail(last_error());
    // close() reports late write errors on some file systems, so its result counts.
    const int fd = std::exchange(fd_, -1);
    // fd_ is already -1 here, so the destructor will not close the same number again, which
    // another open may have been given by then.
    if (::close(fd) != 0) return sirm::fail(last_error());
    return {};
}

sirm::Result<void, std::error_code> ReplacementFile::commit() {
    if (target_.empty()) return sirm::fail(std::make_error_code(std::errc::invalid_argument));
    SIRM_TRY_VOID(finish());
    SIRM_TRY_VOID(move_into_place(temporary_, target_));
    // Set only once the rename has succeeded: after a failed sync or rename the destructor still
    // has a temporary file to unlink.
    committed_ = true;
    return {};
}

sirm::Result<void, std::error_code> move_into_place(const std::filesystem::path& temporary,
                                                    const std::filesystem::path& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return sirm::fail(last_error());
    if (const int dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

sirm::Result<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                            std::string_view content) {
    if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return sirm::fail(error);
    }
    // Each failure from here on returns early and destroys file, which takes the temporary with
    // it.
    SIRM_TRY(ReplacementFile file, ReplacementFile::create(path));
    SIRM_TRY_VOID(file.write(content));
    return file.commit();
}

// Finds only names of the default template, not those made from a caller's own. Don't call it
// while the same path is being replaced, since the temporary in use matches too. A folder that
// cannot be listed gives an empty result.
std::vector<std::filesystem::path> remove_interrupted_replacements(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> removed;
    const std::string target = path.filename().string();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_of(path), error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path found = it->path();
        std::error_code type_error;
        if (!is_temporary_of(found.filename().string(), target) || !it->is_regular_file(type_error)) continue;
        // Listed only if this call deleted it; a file that has vanished meanwhile or cannot be
        // removed is passed over and the scan goes on.
        if (std::filesystem::remove(found, type_error)) removed.push_back(found);
    }
    return removed;
}

}  // namespace sirm::fs
