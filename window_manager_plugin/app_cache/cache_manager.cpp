/*
 * Keeps the list of downloaded bundles in step with the cache folder. scan_cache_dir walks two
 * levels, application folders and the files in them, and fills the index that the other methods
 * then look up, extend or prune under one mutex. Both folder walks go through for_each_entry,
 * which separates a folder that cannot be listed from a failure halfway through. Only the scan,
 * the clean-up and the removal of partial files touch the disk; the lookups trust the index.
 */
#include "window_manager_plugin/app_cache/cache_manager.hpp"

#include <algorithm>

namespace window_manager_plugin::app_cache {

namespace fs = std::filesystem;

namespace {

// Visits the entries of `dir`. Answers the error of a listing that cannot start (empty when it ran); an
// entry that cannot be read fails the walk with an Io error.
template <class Visit>
CacheResult<std::error_code> for_each_entry(const fs::path& dir, Visit&& visit) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // Handed back as a value and not as a failure, so the caller chooses: an unlistable root ends
    // the scan, an unlistable application folder is passed over.
    if (ec) return ec;
    for (const fs::directory_iterator end; it != end;) {
        SIRM_TRY_VOID(visit(*it));
        it.increment(ec);
        // A failed increment turns the iterator into the end one, so without this check a broken
        // walk would pass for a complete one.
        if (ec) return sirm::fail(AppCacheError(IoError::from(ec)));
    }
    return std::error_code{};
}

bool is_directory(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);  // follows links; unreadable metadata counts as no directory
}

// "Exists" as in: its metadata can be read.
bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    [[maybe_unused]] const auto status = fs::status(path, ec);
    return !ec;
}

}  // namespace

// Decodes each sequence to its code point and then judges the number. E2 82 AC starts with 2 from
// the lead byte, becomes 0x82 and then 0x20AC, which needs three bytes and is accepted. Empty text
// is valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A code point must use its shortest form: C0 AF decodes to 0x2F, which fits in one byte,
        // so it is refused. Surrogates and values above 0x10FFFF are refused too.
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// "1.2.3.zip" gives the stem "1.2.3" and the extension "zip", so versions may contain dots. A
// trailing dot gives an empty extension, not a missing one. Both parts are views into the
// argument.
NameParts split_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {file_name, std::nullopt};
    return {file_name.substr(0, dot), file_name.substr(dot + 1)};
}

bool remove_version_entries(const CachedVersion& entry, std::string_view removed_version) {
    return entry.version == removed_version;
}

CacheResult<std::shared_ptr<CacheManager>> CacheManager::scan_cache_dir(fs::path cache_dir) {
    std::shared_ptr<CacheManager> manager(new CacheManager(std::move(cache_dir)));
    const fs::path& root = manager->cache_dir_;
    std::lock_guard lock(manager->mutex_);
    if (!metadata_readable(root)) return manager;

    // Filled apart and moved into the manager only after the whole walk succeeds.
    CacheIndex index;
    const auto index_app = [&](const fs::directory_entry& app_dir) -> CacheResult<void> {
        if (!is_directory(app_dir)) return {};
        const std::string app = app_dir.path().filename().string();
        if (!is_valid_utf8(app)) return sirm::fail(AppCacheError(IoError::invalid_data("Invalid app directory name")));
        std::vector<CachedVersion> found;
        const auto add_bundle = [&](const fs::directory_entry& file) -> CacheResult<void> {
            const std::string name = file.path().filename().string();
            const NameParts parts = split_extension(name);
            // A bundle whose version is not UTF-8 is skipped, whereas such an application name
            // fails the whole scan.
            if (parts.extension == "zip" && is_valid_utf8(parts.stem)) {
                found.push_back({app, std::string(parts.stem), file.path()});
            }
            return {};
        };
        SIRM_TRY(const auto app_list_error, for_each_entry(app_dir.path(), add_bundle));
        // A folder without bundles gets no key, which keeps the rule that an indexed application
        // has at least one version.
        if (!app_list_error && !found.empty()) index.emplace(app, std::move(found));
        return {};
    };
    SIRM_TRY(const auto list_error, for_each_entry(root, index_app));
    if (list_error) return sirm::fail(AppCacheError(IoError::from(list_error)));
    manager->versions_ = std::move(index);
    return manager;
}

CacheResult<void> CacheManager::add_cached_version(CachedVersion entry) {
    std::lock_guard lock(mutex_);
    // This may create an empty list, but then the version is not known and the push below fills it
    // under the same lock.
    auto& list = versions_[entry.app];
    const bool known = std::ranges::any_of(list, [&](const CachedVersion& v) { return v.version == entry.version; });
    if (!known) list.push_back(std::move(entry));
    return {};
}

// Returns a copy, so the result stays usable after the lock is released and the index changes. The
// path in it may still point to a file that has since gone.
CacheResult<CachedVersion> CacheManager::get_cached_version(std::string_view app, std::string_view version) const {
    std::lock_guard lock(mutex_);
    if (const auto it = versions_.find(std::string(app)); it != versions_.end()) {
        for (const auto& entry : it->second) {
            if (entry.version == version) return entry;
        }
    }
    return sirm::fail(AppCacheError::version_not_found(std::string(app) + "/" + std::string(version)));
}

bool CacheManager::has_cached_version(std::string_view app, std::string_view version) const {
    return get_cached_version(app, version).has_value();
}

void CacheManager::remove_cached_version(std::string_view app, std::string_view version) {
    std::lock_guard lock(mutex_);
    const auto it = versions_.find(std::string(app));
    if (it == versions_.end()) return;
    std::erase_if(it->second, [&](const CachedVersion& v) { return remove_version_entries(v, version); });
    // Drops the application with its last version, so no empty list stays behind.
    if (it->second.empty()) versions_.erase(it);
}

// An application absent from `current` loses all its bundles. With versions 1 and 2 indexed and 2
// current, only 1 goes. The mutex is held during the deletions, so lookups wait for the disk.
void CacheManager::cleanup_old_versions(const VersionsMap& current) {
    std::lock_guard lock(mutex_);
    for (auto it = versions_.begin(); it != versions_.end();) {
        auto& [app, list] = *it;
        const auto found = current.find(app);
        // Copies, because the erasing below shifts the list's elements and would spoil references
        // into it.
        std::vector<CachedVersion> stale;
        for (const auto& entry : list) {
            if (found == current.end() || entry.version != found->second) stale.push_back(entry);
        }
        for (const auto& entry : stale) {
            if (metadata_readable(entry.path)) {
                std::error_code ignored;
                fs::remove(entry.path, ignored);
            }
            // Runs even when the file could not be deleted; such a file is indexed again by the
            // next scan.
            std::erase_if(list, [&](const CachedVersion& v) { return remove_version_entries(v, entry.version); });
        }
        it = list.empty() ? versions_.erase(it) : std::next(it);
    }
}

// Takes no lock, since it reads only the constant folder path. It must not run during a download,
// because it would delete the ".tmp" file being written.
CacheResult<void> CacheManager::remove_temp_files() const {
    if (!metadata_readable(cache_dir_)) return {};
    const auto remove_partial = [](const fs::directory_entry& file) -> CacheResult<void> {
        // The extension is a view into a temporary string, which lives just until this condition
        // has been evaluated, so it must not be kept for later.
        if (split_extension(file.path().filename().string()).extension == "tmp") {
            std::error_code ignored;
            fs::remove(file.path(), ignored);
        }
        return {};
    };
    const auto visit_app = [&](const fs::directory_entry& app_dir) -> CacheResult<void> {
        if (!is_directory(app_dir)) return {};
        // An application folder that cannot be listed keeps its partial files.
        SIRM_TRY([[maybe_unused]] const auto app_list_error, for_each_entry(app_dir.path(), remove_partial));
        return {};
    };
    SIRM_TRY(const auto list_error, for_each_entry(cache_dir_, visit_app));
    if (list_error) return sirm::fail(AppCacheError(IoError::from(list_error)));
    return {};
}

CacheIndex CacheManager::index() const {
    std::lock_guard lock(mutex_);
    return versions_;
}

}  // namespace window_manager_plugin::app_cache
