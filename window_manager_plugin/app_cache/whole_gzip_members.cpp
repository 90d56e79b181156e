#include "window_manager_plugin/app_cache/whole_gzip_members.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "support/fs/write_all.hpp"

namespace window_manager_plugin::app_cache {
namespace {

// An unnamed file beside the bundle's, so nothing is left behind. On a disk's file system the kernel keeps
// its pages in large blocks, which it sends from noticeably faster than the small pages of a file in memory
// (a tenth and more of the whole answer's cost); a file in memory where the folder takes no unnamed file.
int new_member_file(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) return descriptor;
    return ::memfd_create("sirm-gzip-member", MFD_CLOEXEC);
}

// The member written into a new file and mapped; null on any failure.
std::shared_ptr<const WholeGzipMember> make_whole(const GzipMember& member, const std::filesystem::path& folder) {
    const int descriptor = new_member_file(folder);
    if (descriptor < 0) return nullptr;
    const auto write = [descriptor](std::span<const char> bytes) {
        return sirm::fs::write_all(descriptor, {bytes.data(), bytes.size()}).has_value();
    };
    if (!write(member.frame.head) || !write(member.deflate) || !write(member.frame.tail)) {
        ::close(descriptor);
        return nullptr;
    }
    const std::size_t size = member.size();
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_shared<const WholeGzipMember>(descriptor,
                                                   std::span<const char>(static_cast<const char*>(mapped), size));
}

}  // namespace

WholeGzipMember::~WholeGzipMember() {
    ::munmap(const_cast<char*>(bytes_.data()), bytes_.size());
    ::close(descriptor_);
}

struct WholeGzipMembers::State {
    explicit State(std::size_t limit) : limit(limit) {}

    // A bundle is known by its address while it lives; the weak pointer tells a bundle mounted later at the
    // same address from the one a file was made of.
    using Key = std::pair<const AppArchive*, std::size_t>;
    struct Kept {
        std::weak_ptr<const AppArchive> bundle;
        std::shared_ptr<const WholeGzipMember> file;
        std::list<Key>::iterator age;
    };

    void drop(std::map<Key, Kept>::iterator found) {
        bytes -= found->second.file->bytes().size();
        ages.erase(found->second.age);
        files.erase(found);
    }

    const std::size_t limit;
    mutable std::mutex mutex;
    std::map<Key, Kept> files;
    std::list<Key> ages;  // the most recently asked for first
    std::size_t bytes = 0;
};

WholeGzipMembers::WholeGzipMembers(std::size_t limit) : state_(std::make_unique<State>(limit)) {}

WholeGzipMembers::~WholeGzipMembers() = default;

std::shared_ptr<const WholeGzipMember> WholeGzipMembers::get(const std::shared_ptr<const AppArchive>& mounted,
                                                             const GzipMember& member) {
    State& state = *state_;
    const State::Key key{mounted.get(), member.index};
    const auto find = [&]() -> std::shared_ptr<const WholeGzipMember> {
        const auto found = state.files.find(key);
        if (found == state.files.end()) return nullptr;
        if (found->second.bundle.lock() != mounted) {
            state.drop(found);
            return nullptr;
        }
        state.ages.splice(state.ages.begin(), state.ages, found->second.age);
        return found->second.file;
    };
    const std::size_t size = member.size();
    {
        std::lock_guard lock(state.mutex);
        if (auto kept = find()) return kept;
        if (size > state.limit) return nullptr;
    }
    // Made without the lock: writing a large member takes a while, and other answers need not wait for it.
    auto made = make_whole(member, mounted->cached_version.path.parent_path());
    if (!made) return nullptr;
    std::lock_guard lock(state.mutex);
    if (auto kept = find()) return kept;  // another request made it meanwhile
    // Files of bundles no longer mounted by anyone go first.
    for (auto it = state.files.begin(); it != state.files.end();) {
        auto next = std::next(it);
        if (it->second.bundle.expired()) state.drop(it);
        it = next;
    }
    while (state.bytes + size > state.limit && !state.ages.empty()) state.drop(state.files.find(state.ages.back()));
    state.ages.push_front(key);
    state.files.emplace(key, State::Kept{mounted, made, state.ages.begin()});
    state.bytes += size;
    return made;
}

std::size_t WholeGzipMembers::kept() const {
    std::lock_guard lock(state_->mutex);
    return state_->bytes;
}

}  // namespace window_manager_plugin::app_cache
