#pragma once
// The mounted bundles: for each application the one zip archive it is served from, opened once, with the
// set of its entry names, so that a missing file is answered without touching the archive.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "support/zip/archive.hpp"
#include "window_manager_plugin/app_cache/models.hpp"

namespace window_manager_plugin::app_cache {

struct AppArchive {
    CachedVersion cached_version;
    sirm::zip::Archive archive;
    // Entry names without their leading "/"; directory entries keep their trailing "/".
    std::unordered_set<std::string> entry_names;
};

// Held by shared pointer so that an answer being written keeps its bundle open even if the application is
// mounted anew meanwhile.
using ArchiveMap = std::unordered_map<std::string, std::shared_ptr<const AppArchive>>;

// The map and its lock. Mounting and every lookup in the map take `mutex` (the map functions below expect it
// held).
struct MountedArchives {
    std::mutex mutex;
    ArchiveMap archives;
};

// Why a mount failed: `bundle_corrupt` when the file opened but is no usable archive (it will not get
// better by trying again; a fresh download may).
struct MountFailure {
    AppCacheError error;
    bool bundle_corrupt = false;
};

// Replaces the application's mount with `cached_version`'s bundle. The old mount is dropped first, so a
// failure leaves the application unmounted. Only a file that does not open as an archive fails: entries
// that cannot be read (an unsupported method, encryption, a bad local header) stay listed and fail when
// they are read, like a corrupt entry. Returns the reader's text for each such entry.
sirm::Result<std::vector<std::string>, MountFailure> mount_archive(ArchiveMap& archives, CachedVersion cached_version);
void unmount_archive(ArchiveMap& archives, std::string_view app);

// One file's complete content; `bytes` stays valid for as long as the AppFile lives.
struct AppFile {
    std::shared_ptr<const void> owner;
    std::span<const char> bytes;
    // Bytes held in memory for this file alone: 0 for a stored entry, which is a view into the bundle's mapping.
    std::size_t held_bytes = 0;
};

// Looks `path` (leading "/" ignored; otherwise exactly as given) up in the application's bundle and reads it,
// checking its CRC-32.
CacheResult<AppFile> get_app_file(const ArchiveMap& archives, std::string_view app, std::string_view path);

// The same read on one mounted bundle. It needs no lock: the bundle is immutable once mounted and the shared
// pointer keeps it open, so callers take it out of the map under the lock and inflate after releasing it.
CacheResult<AppFile> read_app_file(const std::shared_ptr<const AppArchive>& mounted, std::string_view path);

// The two steps of read_app_file, with its errors: the index of the entry `path` names, and that entry's
// content (a view into the mapping for a stored entry, which lives as long as the bundle).
CacheResult<std::size_t> find_app_entry(const AppArchive& mounted, std::string_view path);
CacheResult<sirm::zip::EntryBytes> read_app_entry(const AppArchive& mounted, std::size_t index);

std::string_view strip_leading_slashes(std::string_view text);

}  // namespace window_manager_plugin::app_cache
