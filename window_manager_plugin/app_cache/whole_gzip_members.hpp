#pragma once
// Large deflated bundle entries answered as gzip members, each written once and whole (header, deflate data,
// trailer) into an unnamed file of its own beside its bundle's. Such an answer goes out as its head and one
// sendfile from the file's first byte: nothing is left to write after the body, so the socket need not hold
// back partial segments for it.
// Kept by bundle and entry within a byte limit, the least recently asked for making way; an answer being
// written keeps its file alive, kept or not.
#include <cstddef>
#include <memory>
#include <span>

#include "window_manager_plugin/app_cache/gzip_member.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {

// One member in a file of its own: `descriptor` holds exactly `bytes`, from offset 0.
class WholeGzipMember {
public:
    WholeGzipMember(int descriptor, std::span<const char> bytes) : descriptor_(descriptor), bytes_(bytes) {}
    ~WholeGzipMember();  // unmaps and closes
    WholeGzipMember(const WholeGzipMember&) = delete;
    WholeGzipMember& operator=(const WholeGzipMember&) = delete;

    [[nodiscard]] int descriptor() const { return descriptor_; }
    [[nodiscard]] std::span<const char> bytes() const { return bytes_; }

private:
    int descriptor_;
    std::span<const char> bytes_;  // mapped read-only
};

class WholeGzipMembers {
public:
    explicit WholeGzipMembers(std::size_t limit);
    ~WholeGzipMembers();
    WholeGzipMembers(const WholeGzipMembers&) = delete;
    WholeGzipMembers& operator=(const WholeGzipMembers&) = delete;

    // The whole file of `member` (entry `member.index` of `mounted`): the kept one, or one made now and kept.
    // Null when none can be made (larger than the limit, no file to be had): the caller then sends the member
    // in its parts.
    std::shared_ptr<const WholeGzipMember> get(const std::shared_ptr<const AppArchive>& mounted,
                                               const GzipMember& member);

    // Bytes of the kept files.
    [[nodiscard]] std::size_t kept() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace window_manager_plugin::app_cache
