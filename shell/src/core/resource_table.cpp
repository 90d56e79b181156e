/*
 * Gives resources their ids and ends their stay in the table. Removal has two steps: the resource
 * is taken out under the lock, then released after unlocking, because the mutex is not recursive
 * and a release may call back into the table.
 */
#include "resource_table.hpp"

#include <vector>

namespace shell::detail {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    // Closing a resource does not free its id for the next one, so a stale rid does not reach a
    // newer resource.
    const ResourceId rid = next_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
    std::lock_guard lock(mutex_);
    const auto it = resources_.find(rid);
    return it == resources_.end() ? nullptr : it->second;
}

sirm::Result<void, Error> ResourceTable::close(ResourceId rid) {
    std::shared_ptr<Resource> closed;
    {
        std::lock_guard lock(mutex_);
        const auto it = resources_.find(rid);
        if (it == resources_.end()) return sirm::fail(not_found(rid));
        closed = std::move(it->second);
        resources_.erase(it);
    }
    // Outside the lock: releasing may close what the resource holds in the same table.
    closed->release();
    return {};
}

void ResourceTable::clear() {
    std::vector<std::shared_ptr<Resource>> taken;
    {
        std::lock_guard lock(mutex_);
        // Ids grow with each add, so walking the map backwards gives newest first.
        for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) taken.push_back(std::move(it->second));
        resources_.clear();
    }
    // The table is already empty here, so a release that closes another rid gets "not found"
    // instead of releasing it twice.
    for (const auto& resource : taken) resource->release();
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(mutex_);
    return resources_.size();
}

Error ResourceTable::not_found(std::uint64_t rid) {
    return Error(ErrorKind::InvalidArgument, "resource not found: " + std::to_string(rid));
}

}  // namespace shell::detail
