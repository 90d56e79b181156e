#pragma once
// Where the local server's decompressed files live. Each decompressed file holds its share of one byte limit
// for as long as an answer being written or the keep of recently read files holds it, so that neither many
// slow clients asking for large compressed files nor the keep can take more memory than the limit. Kept files
// spare the next request for them the decompression; they make way for answers when the limit is reached.
// Stored entries are views into their bundle's mapping and take no share.
#include <cstddef>
#include <memory>
#include <string_view>
#include <variant>

#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {

// A file that would not fit beside what is held: its size and what was held when it was refused.
struct MemoryFull {
    std::size_t wanted = 0;
    std::size_t held = 0;
};

// Why read() handed out no file: it cannot be read (with read_app_file's errors), or it does not fit.
using FileRefusal = std::variant<AppCacheError, MemoryFull>;

// A read_app_file result as read() gives it.
inline sirm::Result<AppFile, FileRefusal> as_refusable(CacheResult<AppFile> file) {
    if (!file) return sirm::fail(FileRefusal(std::move(file).error()));
    return std::move(*file);
}

class FileMemory {
public:
    // `limit`: the bytes all decompressed files together may hold. `keep_limit`: of those, the bytes kept for
    // later requests (0 keeps nothing); a file larger than a quarter of it is not kept.
    FileMemory(std::size_t limit, std::size_t keep_limit);
    ~FileMemory();
    FileMemory(const FileMemory&) = delete;
    FileMemory& operator=(const FileMemory&) = delete;

    // The content of `path` in `mounted`, as read_app_file gives it, but a compressed entry's bytes come from
    // the keep when they are there, and otherwise take their share before they are decompressed. Kept files
    // are by bundle and entry, so a bundle mounted anew is never answered from the old one's files.
    sirm::Result<AppFile, FileRefusal> read(const std::shared_ptr<const AppArchive>& mounted, std::string_view path);

    // Bytes held now: by answers being written and by the keep (a file held by both counts once).
    std::size_t held() const;
    std::size_t kept() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace window_manager_plugin::app_cache
