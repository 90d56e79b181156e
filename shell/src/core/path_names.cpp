/*
 * Works on path text alone. The normalizing functions cut a path into parts, drop or cancel the
 * dot parts and build the text again; joining and resolving first glue their input together and
 * then take that same route. The functions that give a folder, last part or extension cut the text
 * directly, so they leave "." and ".." unresolved.
 */
#include "path_names.hpp"

namespace shell::detail::path_names {
namespace {

// Empty parts are skipped, so "//a/b/" gives "a" and "b". A failed find is clamped to the size,
// which puts `pos` past the end and stops the loop.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find(separator, pos), path.size());
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// The last part's text, without trailing separators.
std::string_view last_part(std::string_view path) {
    while (path.size() > 1 && path.back() == separator) path.remove_suffix(1);
    // The root has no last part, so its base name and extension are empty.
    if (path == "/") return {};
    const std::size_t slash = path.rfind(separator);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == separator; }

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = is_absolute(path);
    const bool trailing = path.back() == separator;
    std::vector<std::string_view> kept;
    for (std::string_view part : split(path)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." cancels the part before it unless that is itself a kept "..". So "a/../../b"
            // drops "a", keeps the second ".." and becomes "../b".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);  // above a relative start: kept; above the root: the root
            }
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += separator;
        out += kept[i];
    }
    // Everything cancelled out: "/.." gives "/", "a/../" gives "./" and "a/.." gives ".".
    if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
    if (trailing && out != "/") out += separator;
    return out;
}

// An absolute part does not start over as it does in resolve(): "/a" and "/b" give "/a/b".
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view current_folder) {
    std::string resolved;
    bool absolute = false;
    // From the right, "/x", "/a", "b" builds "b", then "/a/b", and stops there; "/x" is not read.
    for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
        if (it->empty()) continue;
        resolved = resolved.empty() ? *it : *it + separator + resolved;
        absolute = is_absolute(*it);
    }
    // No part was absolute, so the current folder goes in front. The result is only as absolute as
    // that folder.
    if (!absolute) resolved = resolved.empty() ? std::string(current_folder) : std::string(current_folder) + separator + resolved;
    std::string out = normalize(resolved);
    while (out.size() > 1 && out.back() == separator) out.pop_back();
    return out;
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    while (path.size() > 1 && path.back() == separator) path.remove_suffix(1);
    const std::size_t slash = path.rfind(separator);
    if (slash == std::string_view::npos) return ".";
    std::string_view head = path.substr(0, slash);
    while (head.size() > 1 && head.back() == separator) head.remove_suffix(1);
    // An empty head means the only slash was the leading one: "/a" gives "/", while "/a/b/" gives
    // "/a".
    return head.empty() ? "/" : std::string(head);
}

std::string basename(std::string_view path, std::string_view ext) {
    std::string_view part = last_part(path);
    // The strict size test keeps a name that is nothing but the extension: ".txt" without ".txt"
    // stays ".txt".
    if (!ext.empty() && part.size() > ext.size() && part.ends_with(ext)) part.remove_suffix(ext.size());
    return std::string(part);
}

std::string extname(std::string_view path) {
    const std::string_view part = last_part(path);
    const std::size_t dot = part.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".profile" has none. ".." needs its
    // own test because its last dot is at 1. "a.tar.gz" gives ".gz".
    if (dot == std::string_view::npos || dot == 0 || part == "..") return "";
    return std::string(part.substr(dot));
}

}  // namespace shell::detail::path_names
