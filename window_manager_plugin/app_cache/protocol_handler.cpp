/*
 * Turns a request target into a complete response. The target is split into application and path,
 * the bundle is taken from the map under the lock, and the file is then read without it, either as
 * a gzip member or through the reader the overload passes in. When that fails for any reason but
 * full memory, index.html is tried once in its place. The body is a view, so each response either
 * carries the owner of its bytes or points at static text.
 */
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "window_manager_plugin/app_cache/file_memory.hpp"
#include "window_manager_plugin/app_cache/gzip_member.hpp"
#include "window_manager_plugin/app_cache/whole_gzip_members.hpp"

namespace window_manager_plugin::app_cache {

namespace {

// Keys are lower-case and without the dot, because content_type_for lower-cases the extension and
// compares exactly. The size has to match the rows: a surplus slot would hold an empty key, which
// matches names without an extension and gives them an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kContentTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "application/javascript; charset=utf-8"},
    {"mjs", "application/javascript; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"xml", "application/xml; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"eot", "application/vnd.ms-fontobject"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"wasm", "application/wasm"},
}};

Response text_response(unsigned status, std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain; charset=UTF-8"}};
    // The view is taken before the owner is moved, as the pointer is null afterwards. The
    // characters stay where they are because the string itself lives on the heap.
    response.body = {owned->data(), owned->size()};
    response.owner = std::move(owned);
    return response;
}

}  // namespace

std::string_view content_type_for(std::string_view name) {
    // Only the last dot counts, so "app.min.JS" gives "js". A dot in a folder name, as in
    // "v1.2/readme", gives "2/readme", which matches no row and ends at the octet-stream default.
    const auto dot = name.rfind('.');
    std::string extension(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1));
    // Every extension in the table is ASCII, and no other character lower-cases to an ASCII letter of one,
    // so ASCII lower-casing finds exactly what full lower-casing would.
    std::ranges::transform(extension, extension.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const auto& [known, type] : kContentTypes) {
        if (known == extension) return type;
    }
    return "application/octet-stream";
}

namespace {

Response busy_response() {
    // The text is static, so the response can view it with a null owner and nothing is allocated
    // for the body when memory is short.
    static const std::string text = "Server busy";
    return Response{503, {{"Content-Type", "text/plain; charset=UTF-8"}, {"Retry-After", "1"}}, nullptr,
                    {text.data(), text.size()}};
}

// `read` (mounted bundle, name) gives the file or why there is none.
template <class Read>
Response answer(std::string_view target, MountedArchives& archives, bool gzip_accepted, Read read,
                WholeGzipMembers* members = nullptr) {
    // For "//mail//css/a.css" the application is "mail" and the path "css/a.css". For "/mail"
    // there is no second slash, so all of it is the application and the path is empty.
    const std::string_view rest = strip_leading_slashes(target);
    const auto slash = rest.find('/');
    const std::string_view app = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view{}
                                                                  : strip_leading_slashes(rest.substr(slash + 1));
    if (app.empty()) return text_response(400, "Missing app name in URL path");

    std::string_view served = path.empty() ? std::string_view("index.html") : path;
    // The lock covers only the lookup: inflating a large entry under it would make every other request,
    // and every mount, wait for this one.
    std::shared_ptr<const AppArchive> mounted;
    {
        std::lock_guard lock(archives.mutex);
        const auto found = archives.archives.find(std::string(app));
        if (found == archives.archives.end()) return text_response(404, "App not found: " + std::string(app));
        // Copying the shared pointer keeps this bundle open for the rest of the request, even if
        // another thread mounts a new version once the lock is released.
        mounted = found->second;
    }
    // Set when the file goes out as a gzip member: `frame` when it is sent in its parts, `gzip` either way.
    bool gzip = false;
    std::optional<GzipFrame> frame;
    std::optional<sirm::zip::Archive::FileRange> body_file;
    // Reads one name and notes in the variables above how it is to be sent. They are set only on
    // the ways that return a file, so a failed first attempt leaves nothing behind for the second.
    const auto read_file = [&](std::string_view name) -> sirm::Result<AppFile, FileRefusal> {
        if (gzip_accepted) {
            if (auto member = gzip_member(mounted, name)) {
                gzip = true;
                // A short member skips the whole-member store and goes out in its parts; so does a
                // long one for which the store has nothing to give.
                if (members != nullptr && member->size() >= kSendFromFileAt) {
                    if (auto whole = members->get(mounted, *member)) {
                        body_file = sirm::zip::Archive::FileRange{whole->descriptor(), 0};
                        // The bytes are taken first because the pointer is moved into the
                        // AppFile's first member, before the second is initialised.
                        const std::span<const char> bytes = whole->bytes();
                        return AppFile{std::move(whole), bytes, 0};
                    }
                }
                // The member is sent as header, deflate data and trailer. The data is a view kept
                // alive by the moved owner, so no bytes count as held.
                frame = member->frame;
                body_file = member->file;
                return AppFile{std::move(member->owner), member->deflate, 0};
            }
        }
        return read(mounted, name);
    };
    sirm::Result<AppFile, FileRefusal> file = read_file(served);
    // A path that names no readable file gets the start page with status 200, which lets an
    // application handle its own routes in the browser. Full memory is excluded, since the file
    // may well exist and the client should try again. The served name changes too, so that the
    // content type is that of the page.
    if (!file && std::holds_alternative<AppCacheError>(file.error())) {
        served = "index.html";
        file = read_file(served);
    }
    if (!file) {
        if (std::holds_alternative<MemoryFull>(file.error())) return busy_response();
        return text_response(404, "File not found: " + std::get<AppCacheError>(file.error()).display());
    }
    Response response;
    response.status = 200;
    // The URL names no version, so a new mount can change what it stands for; the cache header
    // makes a browser ask again before it reuses a copy.
    response.headers = {
        {"Content-Type", std::string(content_type_for(served))},
        {"Cache-Control", "public, max-age=0, must-revalidate"},
        {"Access-Control-Allow-Origin", "*"},
        {"X-Content-Type-Options", "nosniff"},
    };
    if (gzip) {
        response.headers.emplace_back("Content-Encoding", "gzip");
        // The same URL has a plain and a compressed form, so caches must keep the two apart by
        // what the client accepts.
        response.headers.emplace_back("Vary", "Accept-Encoding");
        // A whole member from the store already contains its header and trailer and leaves the
        // frame unset; adding them again would spoil the stream.
        if (frame) {
            response.before_body.assign(frame->head.begin(), frame->head.end());
            response.after_body.assign(frame->tail.begin(), frame->tail.end());
        }
        response.body_file = body_file;
    }
    response.owner = std::move(file->owner);
    response.body = file->bytes;
    response.held_bytes = file->held_bytes;
    return response;
}

}  // namespace

Response handle_request(std::string_view target, MountedArchives& archives, bool gzip_accepted) {
    // This overload has no memory limit: as_refusable only fits the plain read's result to the
    // type answer expects.
    return answer(target, archives, gzip_accepted, [](const std::shared_ptr<const AppArchive>& mounted, std::string_view name) {
        return as_refusable(read_app_file(mounted, name));
    });
}

Response handle_request(std::string_view target, MountedArchives& archives, FileMemory& files,
                        bool gzip_accepted, WholeGzipMembers* members) {
    return answer(
        target, archives, gzip_accepted,
        [&files](const std::shared_ptr<const AppArchive>& mounted, std::string_view name) {
            return files.read(mounted, name);
        },
        members);
}

}  // namespace window_manager_plugin::app_cache
