/*
 * Opens bundles, keeps one per application in the map, and reads single files out of them.
 * Mounting builds the complete AppArchive before it enters the map, so a lookup never meets a
 * half-filled one. A read goes from path to entry index to bytes, and the result carries a share
 * of the bundle, which lets it outlast a later unmount.
 */
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {

std::string_view strip_leading_slashes(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    // "//css/a.css" becomes "css/a.css", and a text of slashes alone becomes empty. The result
    // points into the caller's text and must not outlive it.
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

sirm::Result<std::vector<std::string>, MountFailure> mount_archive(ArchiveMap& archives,
                                                                  CachedVersion cached_version) {
    unmount_archive(archives, cached_version.app);
    auto archive = sirm::zip::Archive::open(cached_version.path);
    if (!archive) {
        // An I/O error says nothing about the bundle's content, so only the other kinds mark it as
        // corrupt.
        const bool unreadable = archive.error().kind() == sirm::zip::ErrorKind::io;
        const std::string prefix = unreadable ? "Failed to open archive: " : "Failed to read zip archive: ";
        return sirm::fail(MountFailure{AppCacheError::mount_failed(prefix + archive.error().text()), !unreadable});
    }
    auto mounted = std::make_shared<AppArchive>(AppArchive{std::move(cached_version), std::move(*archive), {}});
    const auto& zip = mounted->archive;
    mounted->entry_names.reserve(zip.size());
    std::vector<std::string> unreadable;
    for (std::size_t i = 0; i < zip.size(); ++i) {
        // A failed check is only reported; the name is still added below, so a request for it
        // fails on reading and not as a missing file.
        if (auto checked = zip.check(i); !checked) unreadable.push_back(checked.error().text());
        mounted->entry_names.emplace(strip_leading_slashes(zip.entry(i).name));
    }
    // The key is copied out because the bundle that holds it is handed over in the next statement.
    const std::string app = mounted->cached_version.app;
    archives[app] = std::move(mounted);
    return unreadable;
}

// An application that is not mounted is no error. Erasing drops only the map's share, so answers
// still using the bundle are unaffected.
void unmount_archive(ArchiveMap& archives, std::string_view app) { archives.erase(std::string(app)); }

CacheResult<AppFile> get_app_file(const ArchiveMap& archives, std::string_view app, std::string_view path) {
    const auto found = archives.find(std::string(app));
    if (found == archives.end()) return sirm::fail(AppCacheError::app_not_found(std::string(app)));
    return read_app_file(found->second, path);
}

CacheResult<std::size_t> find_app_entry(const AppArchive& mounted, std::string_view path) {
    const std::string name(strip_leading_slashes(path));
    // The set settles whether the name exists, and the archive then supplies its index. Both
    // messages quote the path as it was asked for, slashes included.
    if (!mounted.entry_names.contains(name)) {
        return sirm::fail(AppCacheError::protocol_error("File not found: " + std::string(path)));
    }
    const auto index = mounted.archive.find(name);
    if (!index) return sirm::fail(AppCacheError::protocol_error("File not found in archive: " + std::string(path)));
    return *index;
}

CacheResult<sirm::zip::EntryBytes> read_app_entry(const AppArchive& mounted, std::size_t index) {
    auto content = mounted.archive.read_shared(index);
    if (!content) return sirm::fail(AppCacheError::protocol_error("Failed to read file: " + content.error().text()));
    return std::move(*content);
}

CacheResult<AppFile> read_app_file(const std::shared_ptr<const AppArchive>& mounted, std::string_view path) {
    SIRM_TRY(const std::size_t index, find_app_entry(*mounted, path));
    SIRM_TRY(auto content, read_app_entry(*mounted, index));

    // A stored entry is a view into the bundle's mapping, which the archive keeps; anything else owns its bytes.
    struct Holder {
        std::shared_ptr<const AppArchive> archive;
        sirm::zip::EntryBytes bytes;
    };
    auto holder = std::make_shared<Holder>(Holder{mounted, std::move(content)});
    // The view is taken from the holder's bytes after the move, since those are the ones the
    // returned owner keeps alive.
    const auto view = holder->bytes.bytes();
    const std::size_t held = holder->bytes.is_borrowed() ? 0 : view.size();
    return AppFile{holder, {reinterpret_cast<const char*>(view.data()), view.size()}, held};
}

}  // namespace window_manager_plugin::app_cache
