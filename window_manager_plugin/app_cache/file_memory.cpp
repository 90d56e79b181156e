#include "window_manager_plugin/app_cache/file_memory.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace window_manager_plugin::app_cache {

namespace {

// The bytes decompressed files hold, against their limit. Shared with every file, which may outlive the
// FileMemory that made it (an answer still being written).
class BytePool {
public:
    explicit BytePool(std::size_t limit) : limit_(limit) {}

    // Takes `bytes` when they fit beside what is held; false leaves everything as it was.
    bool try_take(std::size_t bytes) {
        std::size_t held = held_.load(std::memory_order_relaxed);
        do {
            if (bytes > limit_ - std::min(held, limit_)) return false;
        } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
        return true;
    }
    void give_back(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
    std::size_t held() const { return held_.load(std::memory_order_relaxed); }
    std::size_t limit() const { return limit_; }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> held_ = 0;
};

// One decompressed file, holding its share until the last answer and the keep let it go.
struct Decompressed {
    Decompressed(std::shared_ptr<BytePool> pool, std::size_t share, sirm::zip::EntryBytes bytes)
        : pool(std::move(pool)), share(share), bytes(std::move(bytes)) {}
    Decompressed(const Decompressed&) = delete;
    Decompressed& operator=(const Decompressed&) = delete;
    ~Decompressed() { pool->give_back(share); }

    std::shared_ptr<BytePool> pool;
    std::size_t share;
    sirm::zip::EntryBytes bytes;
};

AppFile file_of(std::shared_ptr<const Decompressed> file) {
    const auto view = file->bytes.bytes();
    const std::size_t size = view.size();
    return AppFile{std::move(file), {reinterpret_cast<const char*>(view.data()), size}, size};
}

struct Key {
    const AppArchive* archive;
    std::size_t index;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
        return std::hash<const void*>{}(key.archive) ^ (std::hash<std::size_t>{}(key.index) * 0x9e3779b97f4a7c15ull);
    }
};

}  // namespace

struct FileMemory::State {
    struct Kept {
        Key key;
        // The address in the key names this bundle only while it is alive; a kept file of a bundle that has
        // gone is never handed out.
        std::weak_ptr<const AppArchive> archive;
        std::shared_ptr<const Decompressed> file;
    };

    State(std::size_t limit, std::size_t keep_limit) : pool(std::make_shared<BytePool>(limit)), keep_limit(keep_limit) {}

    std::shared_ptr<const Decompressed> find(const std::shared_ptr<const AppArchive>& mounted, std::size_t index) {
        std::lock_guard lock(mutex);
        const auto found = by_key.find(Key{mounted.get(), index});
        if (found == by_key.end()) return nullptr;
        if (found->second->archive.expired()) {
            drop(found->second);
            return nullptr;
        }
        order.splice(order.begin(), order, found->second);
        return found->second->file;
    }

    // Takes a share for a file about to be decompressed, letting kept files go (least recently used first)
    // until it fits.
    bool take(std::size_t bytes) {
        if (pool->try_take(bytes)) return true;
        if (bytes > pool->limit()) return false;
        std::lock_guard lock(mutex);
        while (!order.empty()) {
            drop(std::prev(order.end()));
            if (pool->try_take(bytes)) return true;
        }
        return pool->try_take(bytes);
    }

    void keep(const std::shared_ptr<const AppArchive>& mounted, std::size_t index,
              std::shared_ptr<const Decompressed> file) {
        if (file->share > keep_limit / 4) return;
        std::lock_guard lock(mutex);
        const Key key{mounted.get(), index};
        if (const auto found = by_key.find(key); found != by_key.end()) drop(found->second);
        kept_bytes += file->share;
        order.push_front(Kept{key, mounted, std::move(file)});
        by_key.emplace(key, order.begin());
        while (kept_bytes > keep_limit) drop(std::prev(order.end()));
    }

    // With `mutex` held.
    void drop(std::list<Kept>::iterator kept) {
        kept_bytes -= kept->file->share;
        by_key.erase(kept->key);
        order.erase(kept);
    }

    std::shared_ptr<BytePool> pool;
    const std::size_t keep_limit;
    mutable std::mutex mutex;
    std::list<Kept> order;  // most recently used first
    std::unordered_map<Key, std::list<Kept>::iterator, KeyHash> by_key;
    std::size_t kept_bytes = 0;
};

FileMemory::FileMemory(std::size_t limit, std::size_t keep_limit)
    : state_(std::make_unique<State>(limit, keep_limit)) {}

FileMemory::~FileMemory() = default;

sirm::Result<AppFile, FileRefusal> FileMemory::read(const std::shared_ptr<const AppArchive>& mounted,
                                                    std::string_view path) {
    SIRM_TRY(const std::size_t index, find_app_entry(*mounted, path));
    const sirm::zip::Entry& entry = mounted->archive.entry(index);
    // A stored entry is read from the mapping as it is; an oversized one fails its read without a share.
    if (entry.method == static_cast<std::uint16_t>(sirm::zip::Method::stored) ||
        entry.uncompressed_size > sirm::zip::Archive::max_entry_size) {
        return as_refusable(read_app_file(mounted, path));
    }
    if (auto kept = state_->find(mounted, index)) return file_of(std::move(kept));

    // The declared size is what decompression yields (or it fails), so the share is taken before it runs.
    const auto size = static_cast<std::size_t>(entry.uncompressed_size);
    if (!state_->take(size)) return sirm::fail(MemoryFull{size, state_->pool->held()});
    auto content = read_app_entry(*mounted, index);
    if (!content) {
        state_->pool->give_back(size);
        return sirm::fail(std::move(content).error());
    }
    auto file = std::make_shared<const Decompressed>(state_->pool, size, std::move(*content));
    state_->keep(mounted, index, file);
    return file_of(std::move(file));
}

std::size_t FileMemory::held() const { return state_->pool->held(); }

std::size_t FileMemory::kept() const {
    std::lock_guard lock(state_->mutex);
    return state_->kept_bytes;
}

}  // namespace window_manager_plugin::app_cache
