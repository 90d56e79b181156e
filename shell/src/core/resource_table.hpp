#pragma once
// The native things a page made and names by a resource id (rid): images, menus and their items, tray
// icons. Each web view has its own table, so a rid means nothing in another view; everything left in a
// table is released when its view is closed.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

using ResourceId = std::uint32_t;  // positive; 0 is never given out

class Resource {
public:
    virtual ~Resource() = default;
    // Runs once when the resource leaves its table (closed by the page, or with its view), on the thread
    // that removes it: the main thread for the page's calls and for a view's end. Undo what the resource
    // shows here (a menu item leaves its menus, a tray icon leaves the panel); the object itself lives on
    // while someone still holds it.
    virtual void release() {}
};

class ResourceTable {
public:
    ResourceTable() = default;
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;
    ~ResourceTable() { clear(); }

    ResourceId add(std::shared_ptr<Resource> resource);

    // The resource `rid` when it is a T; "resource not found: N" otherwise.
    template <class T>
    [[nodiscard]] sirm::Result<std::shared_ptr<T>, Error> get(ResourceId rid) const {
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(find(rid));
        if (!typed) return sirm::fail(not_found(rid));
        return typed;
    }

    // Removes and releases `rid`; "resource not found: N" when the table has none.
    sirm::Result<void, Error> close(ResourceId rid);
    // Removes and releases everything, newest first.
    void clear();
    [[nodiscard]] std::size_t size() const;

    [[nodiscard]] static Error not_found(std::uint64_t rid);

private:
    [[nodiscard]] std::shared_ptr<Resource> find(ResourceId rid) const;

    mutable std::mutex mutex_;
    ResourceId next_ = 1;
    std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace shell::detail
