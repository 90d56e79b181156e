#pragma once
// The in-memory index of the cache folder: one folder per application, one "<version>.zip" per bundle,
// "<version>.tmp" while a download runs. Built once at start; later changed only by downloads and clean-up.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "window_manager_plugin/app_cache/models.hpp"

namespace window_manager_plugin::app_cache {

using CacheIndex = std::unordered_map<std::string, std::vector<CachedVersion>>;

class CacheManager {
public:
    // Indexes the bundles under `cache_dir`. A missing root gives an empty index; a root or folder entry that
    // cannot be read, or an application folder whose name is not UTF-8, fails.
    static CacheResult<std::shared_ptr<CacheManager>> scan_cache_dir(std::filesystem::path cache_dir);

    // Records a bundle; a version already listed for the application is kept as it is.
    CacheResult<void> add_cached_version(CachedVersion entry);
    CacheResult<CachedVersion> get_cached_version(std::string_view app, std::string_view version) const;
    // Consults the index only, not the disk.
    bool has_cached_version(std::string_view app, std::string_view version) const;
    // Forgets a bundle (its file is the caller's business).
    void remove_cached_version(std::string_view app, std::string_view version);
    // Deletes every indexed bundle that is not the current version of its application, and drops it from
    // the index. Deletion failures are ignored.
    void cleanup_old_versions(const VersionsMap& current);
    // Deletes "*.tmp" directly inside each application folder (partial downloads of an earlier run).
    CacheResult<void> remove_temp_files() const;

    const std::filesystem::path& cache_dir() const { return cache_dir_; }
    CacheIndex index() const;

private:
    explicit CacheManager(std::filesystem::path cache_dir) : cache_dir_(std::move(cache_dir)) {}

    const std::filesystem::path cache_dir_;
    mutable std::mutex mutex_;
    CacheIndex versions_;
};

// The clean-up's test: true when `entry` is to be removed along with `removed_version`.
bool remove_version_entries(const CachedVersion& entry, std::string_view removed_version);

// Splits a file name at its last dot; a name with no dot, or whose only dot leads, has no extension.
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};
NameParts split_extension(std::string_view file_name);

bool is_valid_utf8(std::string_view text);

}  // namespace window_manager_plugin::app_cache
